// Import merging and the small expression utilities.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Prelude/Utils.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

// The name is the only thing that differs between these declarations, so a list of names is enough
// to identify them.
syntax::GenericDecl<E> decl(const std::string& name) {
  return syntax::DefFunction<E>{noProvenance, ident(name), {}, type0(), type0()};
}

std::vector<std::string> names(const syntax::GenericProg<E>& prog) {
  std::vector<std::string> out;
  for (const auto& d : prog) out.push_back(syntax::identifierOf(d).name);
  return out;
}

// Merging is plain concatenation, with the imports before the program. "shared" appears in both
// and is kept twice, so callers must not expect duplicates to be removed.
TEST(MergeImports, ImportsComeFirstInOrderAndNothingIsDropped) {
  syntax::GenericProg<E> prog{decl("p1"), decl("shared")};
  EXPECT_EQ(names(mergeImports<E>({}, prog)), (std::vector<std::string>{"p1", "shared"}));
  EXPECT_EQ(names(mergeImports<E>({{decl("a1"), decl("shared")}, {decl("b1")}}, prog)),
            (std::vector<std::string>{"a1", "shared", "b1", "p1", "shared"}));
}

TEST(ExprUtils, HeadsMetasAndUniverses) {
  E f = fv("f");
  E e = app(f, {bv(0), bv(1)});
  EXPECT_TRUE(isTypeUniverse(E::Universe(noProvenance, UniverseLevel(3))));
  EXPECT_FALSE(isTypeUniverse(meta(0)));
  // An application splits into its function and its arguments; anything else is its own head with
  // no arguments.
  auto [head, args] = toHead(e);
  EXPECT_TRUE(head.sameNode(f));
  EXPECT_EQ(args.size(), 2u);
  EXPECT_TRUE(toHead(f).second.empty());
  EXPECT_TRUE(exprHead(e).sameNode(f));
  EXPECT_TRUE(exprHead(f).sameNode(f));
  EXPECT_EQ(getMetaID(meta(4)), MetaID(4));
  // A meta is found through an application too, while an application headed by a free variable
  // yields nothing.
  EXPECT_EQ(getMetaID(app(meta(4), {bv(0)})), MetaID(4));
  EXPECT_FALSE(getMetaID(e).has_value());
}

// Names come out in the order of traversal and repeats stay, so f applied to x and f gives f, x,
// f. Bound variables contribute nothing.
TEST(ExprUtils, FreeNamesInOrderWithDuplicates) {
  E f = fv("f"), x = fv("x");
  EXPECT_EQ(freeNamesIn(app(f, {x, f})), (std::vector<Identifier>{ident("f"), ident("x"), ident("f")}));
  // Let: bound value, binder type, body; a record's own identifier and an accessed field's are
  // not collected.
  E let = E::Let(noProvenance, fv("v"), binder("y", fv("T")), fv("b"));
  EXPECT_EQ(freeNamesIn(let), (std::vector<Identifier>{ident("v"), ident("T"), ident("b")}));
  // R, S and the field labels are left out; the names a and b come from the field values.
  E rec = E::RecordAcc(noProvenance, E::Record(noProvenance, ident("R"), {{field("a"), fv("a")}, {field("b"), fv("b")}}),
                       ident("S"), field("a"));
  EXPECT_EQ(freeNamesIn(rec), (std::vector<Identifier>{ident("a"), ident("b")}));
  EXPECT_TRUE(freeNamesIn(lam(bv(0))).empty());
}

TEST(ExprUtils, ArgumentSelection) {
  E a = hole("a"), b = hole("b"), c = hole("c");
  // The instance argument and the irrelevant explicit one both hold c. Getting c once in the
  // results below shows that the instance argument was dropped and that irrelevance does not
  // exclude an explicit argument.
  std::vector<EArg> args{im(a), ex(b), inst(c), EArg{noProvenance, syntax::Explicit, Relevance::Irrelevant, c}};
  EXPECT_EQ(onlyExplicit(args), (std::vector<E>{b, c}));
  EXPECT_EQ(filterOutNonExplicitArgs(args), (std::vector<E>{b, c}));
  EXPECT_TRUE(onlyExplicit(std::vector<EArg>{im(a), im(b, true)}).empty());
  EXPECT_EQ(getExplicitArg(ex(a)), a);
  EXPECT_FALSE(getExplicitArg(im(a)).has_value());
  EXPECT_EQ(getImplicitArg(im(a, true)), a);
  EXPECT_FALSE(getImplicitArg(inst(a)).has_value());
  EXPECT_EQ(getRelevantArg(im(a)), a);
  EXPECT_FALSE(getRelevantArg(args[3]).has_value());
}

TEST(ExprUtils, BinderNames) {
  EXPECT_EQ(getBinderName(binder("x")), "x");
  EBinder nameAndType = binder("n");
  nameAndType.displayForm.namingForm = syntax::NameAndType{"n"};
  EXPECT_EQ(getBinderName(nameAndType), "n");
  // A nameless binder is a developer error, so callers must know that a name exists before asking.
  EXPECT_EQ(developerErrorText([] { (void)getBinderName(binder(std::nullopt)); }),
            "Binder unexpectedly does not appear to have a name");
}

}  // namespace
}  // namespace quorlan::test
