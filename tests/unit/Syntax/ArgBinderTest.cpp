/*
 * Checks which parts of an argument or binder count towards equality and hashing, how the builders
 * fill in defaults, and how runs of nested binders are folded. The Arg and Binder tests use a
 * small Leaf payload, hashed through argHash and binderHash, so only the wrapper's own behaviour
 * is in play. The folding tests use real expressions and look at both results of foldBinders: the
 * binders taken and the expression left over.
 */
#include <gtest/gtest.h>

#include "Syntax/Arg.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Hash.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::syntax {
namespace {

// A tiny payload standing for an expression type.
struct Leaf {
  int v = 0;
  bool operator==(const Leaf&) const = default;
};
// Handed to hashArg and hashBinder as the payload's hasher. It feeds in the same field that Leaf's
// equality compares, so equal leaves hash alike.
void hashLeaf(StructuralHasher& h, const Leaf& l) { h.integer(l.v); }

// Each call starts a fresh hasher, so two results can be compared without anything carried over
// from earlier input.
std::uint64_t argHash(const Arg<Leaf>& a) {
  StructuralHasher h;
  hashArg(h, a, hashLeaf);
  return h.value();
}
std::uint64_t binderHash(const Binder<Leaf>& b) {
  StructuralHasher h;
  hashBinder(h, b, hashLeaf);
  return h.value();
}

// a and b differ in provenance and in the flag inside Implicit, yet must be equal and hash alike.
// The later copies of b each change one thing that does count: relevance, or the kind of
// visibility.
TEST(Arg, EqualityAndHashSkipProvenanceAndInsertedFlag) {
  Arg<Leaf> a{mkProvenance({1, 1}, {1, 2}), Implicit(false), Relevant, Leaf{1}};
  Arg<Leaf> b{noProvenance, Implicit(true), Relevant, Leaf{1}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(argHash(a), argHash(b));
  Arg<Leaf> irrelevant = b;
  irrelevant.relevance = Irrelevant;
  EXPECT_NE(a, irrelevant);
  EXPECT_NE(argHash(a), argHash(irrelevant));
  Arg<Leaf> instance = b;
  instance.visibility = Instance(true);
  EXPECT_NE(a, instance);
  EXPECT_NE(a, explicitArg(Leaf{1}));
}

TEST(Arg, BuildersAndVisibilities) {
  Arg<Leaf> e = explicitArg(Leaf{2});
  EXPECT_TRUE(e.provenance.isEmpty());
  EXPECT_EQ(e.visibility, Explicit);
  EXPECT_EQ(e.relevance, Relevant);
  Arg<Leaf> i = implicit1(Leaf{2});
  EXPECT_EQ(i.visibility, implicitArgVisibility);
  EXPECT_TRUE(i.visibility.inserted);
  // Marking sets the flag on implicit and instance visibilities; Explicit comes back unchanged.
  EXPECT_EQ(markInserted(Implicit(false)), Implicit(true));
  EXPECT_EQ(markInserted(Instance(false)), Instance(true));
  EXPECT_EQ(markInserted(Explicit), Explicit);
  EXPECT_EQ(visibilityText(Explicit), "explicit");
  EXPECT_EQ(visibilityText(Implicit(true)), "implicit");
  EXPECT_EQ(layoutAsText(prettyVisibility(Instance(false))), "instance");
  EXPECT_EQ(showVisibility(Implicit(true), 11), "(Implicit True)");
  std::vector<Arg<Leaf>> args{e, i};
  // The function sees only the payload and may change its type, here from Leaf to int: 2 becomes
  // 4, while the visibility is carried across.
  auto doubled = traverseArgs([](const Leaf& l) { return l.v * 2; }, args);
  EXPECT_EQ(doubled[1].expr, 4);
  EXPECT_EQ(doubled[1].visibility, implicitArgVisibility);
}

// Binders that differ only in name are unequal but share a hash. That is sound, because equal
// values must hash alike but unequal ones may collide. The foldable flag counts in both, and
// OnlyName differs from NameAndType even for the same name.
TEST(Binder, NamesTakePartInEqualityButNotInHash) {
  Binder<Leaf> x{noProvenance, mkDefaultBinderDisplayForm("x"), Explicit, Relevant, Leaf{0}};
  Binder<Leaf> y = x;
  y.displayForm.namingForm = OnlyName{"y"};
  EXPECT_NE(x, y);
  EXPECT_EQ(binderHash(x), binderHash(y));
  Binder<Leaf> moved = x;
  moved.provenance = mkProvenance({4, 4}, {4, 5});
  EXPECT_EQ(x, moved);
  Binder<Leaf> unfoldable = x;
  unfoldable.displayForm.foldable = false;
  EXPECT_NE(x, unfoldable);
  EXPECT_NE(binderHash(x), binderHash(unfoldable));
  Binder<Leaf> typed = x;
  typed.displayForm.namingForm = NameAndType{"x"};
  EXPECT_NE(x, typed);
}

// A given name yields a foldable OnlyName form; no name yields OnlyType, which is not foldable and
// has no name to return.
TEST(Binder, DefaultDisplayFormsAndNames) {
  BinderDisplayForm named = mkDefaultBinderDisplayForm("n");
  EXPECT_EQ(named, (BinderDisplayForm{OnlyName{"n"}, true}));
  BinderDisplayForm unnamed = mkDefaultBinderDisplayForm(std::nullopt);
  EXPECT_EQ(unnamed, (BinderDisplayForm{OnlyType{}, false}));
  EXPECT_EQ(nameOf(named), "n");
  EXPECT_EQ(nameOf(BinderDisplayForm{NameAndType{"t"}, false}), "t");
  EXPECT_FALSE(nameOf(unnamed).has_value());
  Binder<std::monostate> entry{noProvenance, named, Explicit, Relevant, {}};
  EXPECT_EQ(nameOf(entry), "n");
  EXPECT_EQ(showBinderDisplayForm(named), "BinderDisplayForm (OnlyName \"n\") True");
}

// {A : Type} -> {B : Type} -> (A -> B): two named foldable binders, then an
// unnamed arrow.
Expr arrowExample() {
  auto type = mkUniverse(noProvenance);
  auto binderNamed = [&](const char* n) {
    return Binder<Expr>{noProvenance, mkDefaultBinderDisplayForm(std::string(n)), Implicit(false), Relevant, type};
  };
  Binder<Expr> unnamed{noProvenance, mkDefaultBinderDisplayForm(std::nullopt), Explicit, Relevant,
                       mkVar(noProvenance, "A")};
  // Built from the inside out, because each Pi takes its finished body.
  Expr arrow = mkPi(noProvenance, unnamed, mkVar(noProvenance, "B"));
  return mkPi(noProvenance, binderNamed("A"), mkPi(noProvenance, binderNamed("B"), arrow));
}

// The starting binder C is not returned; only A and B, found in the expression, are. The fold
// stops at the arrow, whose binder is unnamed, not foldable and explicit, and that whole Pi is
// handed back as the rest.
TEST(FoldBinders, FoldableBinderTakesNamedFlaggedBindersOfItsKind) {
  Expr e = arrowExample();
  Binder<Expr> first{noProvenance, mkDefaultBinderDisplayForm("C"), Implicit(false), Relevant,
                     mkUniverse(noProvenance)};
  auto [binders, rest] = foldBinders(namedExprBinders(), FoldTarget<Expr>{FoldableBinder<Expr>{PiBinder{}, first}}, e);
  ASSERT_EQ(binders.size(), 2u);
  EXPECT_EQ(nameOf(binders[0]), "A");
  EXPECT_EQ(nameOf(binders[1]), "B");
  ASSERT_TRUE(rest.is<named::Pi>());
  EXPECT_FALSE(nameOf(rest.as<named::Pi>()->binder).has_value());
  // Lambda binders are not of the Pi kind.
  auto lamFold = foldBinders(namedExprBinders(), FoldTarget<Expr>{FoldableBinder<Expr>{LamBinder{}, first}}, e);
  EXPECT_TRUE(lamFold.first.empty());
}

// Unlike the fold above, this one takes a lambda whatever its name or visibility: the explicit x
// and then the unnamed instance binder. It ends at the first node that is not a lambda, here a Pi.
TEST(FoldBinders, FunFoldTakesEveryLeadingLambda) {
  Binder<Expr> unnamedInstance{noProvenance, mkDefaultBinderDisplayForm(std::nullopt), Instance(true), Relevant,
                               mkUniverse(noProvenance)};
  Binder<Expr> x{noProvenance, mkDefaultBinderDisplayForm("x"), Explicit, Relevant, mkUniverse(noProvenance)};
  Expr body = mkVar(noProvenance, "x");
  Expr e = mkLam(noProvenance, x, mkLam(noProvenance, unnamedInstance, mkPi(noProvenance, x, body)));
  auto [binders, rest] = foldBinders(namedExprBinders(), FoldTarget<Expr>{FunFold{}}, e);
  EXPECT_EQ(binders.size(), 2u);
  EXPECT_TRUE(rest.is<named::Pi>());
}

}  // namespace
}  // namespace quorlan::syntax
