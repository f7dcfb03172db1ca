// Equality, hashing and debug display of expressions.

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

// Keeps the fields in the order given, which the pair with swapped fields relies on. The vector is
// taken by value so that its expressions can be moved out.
E record(std::vector<std::pair<std::string, E>> fields, Provenance p = noProvenance) {
  ExprFields<Builtin> fs;
  for (auto& [name, e] : fields) fs.emplace_back(field(name), std::move(e));
  return E::Record(std::move(p), ident("R"), std::move(fs));
}

// Two binders made here differ in the foldable flag and in nothing else, so an unequal result can
// only come from that flag.
EBinder withFlag(bool foldable) {
  EBinder b = binder("x");
  b.displayForm.foldable = foldable;
  return b;
}

// Two expressions and the answer == must give for them; name labels a failure.
struct Pair {
  const char* name;
  E a;
  E b;
  bool equal;
};

// Pairs marked equal differ only in provenances or in the flag inside Implicit. The others differ
// in something that counts: a binder's name, relevance, visibility kind or display flag, the order
// of fields, or a constructor's own data. Some are chosen to catch a shortcut: type0() and meta(0)
// both carry the number 0, and the shorter application is a prefix of the longer one, so comparing
// only the arguments they share would find them equal.
std::vector<Pair> pairs() {
  EBinder relevant = binder("x");
  EBinder irrelevant = binder("x", type0(), syntax::Explicit, Relevance::Irrelevant);
  return {
      {"bound variables at different provenances", bv(3, prov(1)), bv(3, prov(2)), true},
      {"bound variables with different indices", bv(3), bv(4), false},
      {"lambdas whose binders differ in provenance",
       E::Lam(prov(1), binder("x", type0(prov(5)), syntax::Explicit, Relevance::Relevant, prov(2)), bv(0, prov(3))),
       E::Lam(prov(4), binder("x", type0(), syntax::Explicit, Relevance::Relevant, prov(6)), bv(0)), true},
      {"lambdas whose binders differ in relevance", E::Lam(noProvenance, relevant, bv(0)),
       E::Lam(noProvenance, irrelevant, bv(0)), false},
      {"lambdas whose binders differ in name", lam(bv(0), "x"), lam(bv(0), "y"), false},
      {"binders that differ in the display flag",
       E::Pi(noProvenance, withFlag(true), bv(0)), E::Pi(noProvenance, withFlag(false), bv(0)),
       false},
      {"binders that differ in visibility kind", E::Pi(noProvenance, binder("x", type0(), syntax::Implicit(true)), bv(0)),
       E::Pi(noProvenance, binder("x", type0(), syntax::Instance(true)), bv(0)), false},
      {"implicit binders that differ in their flag", E::Pi(noProvenance, binder("x", type0(), syntax::Implicit(true)), bv(0)),
       E::Pi(noProvenance, binder("x", type0(), syntax::Implicit(false)), bv(0)), true},
      {"first argument implicit against explicit", normApp(fv("f"), {im(bv(0))}), normApp(fv("f"), {ex(bv(0))}), false},
      {"implicit arguments that differ in their flag", normApp(fv("f"), {im(bv(0), true)}),
       normApp(fv("f"), {im(bv(0), false)}), true},
      {"arguments that differ in provenance", normApp(fv("f", prov(1)), {ex(bv(0), prov(2))}),
       normApp(fv("f"), {ex(bv(0), prov(3))}), true},
      {"applications of different lengths", app(fv("f"), {bv(0)}), app(fv("f"), {bv(0), bv(0)}), false},
      {"records with fields in another order", record({{"a", bv(0)}, {"b", bv(1)}}), record({{"b", bv(1)}, {"a", bv(0)}}),
       false},
      {"records at different provenances", record({{"a", bv(0)}}, prov(1)), record({{"a", bv(0)}}, prov(2)), true},
      {"universe against meta", type0(), meta(0), false},
      {"universes of different levels", type0(), E::Universe(noProvenance, UniverseLevel(1)), false},
      {"different builtins", builtin(Builtin(syntax::Nil{})), builtin(Builtin(syntax::Cons{})), false},
      {"declarations in different modules", fv("f"), E::FreeVar(noProvenance, syntax::stdlibIdentifier("f")), false},
      {"holes with different names", hole("a"), hole("b"), false},
      {"metas with different numbers", meta(1), meta(2), false},
      {"lets that differ only in provenances", E::Let(prov(1), bv(0, prov(2)), binder("y"), bv(0, prov(3))),
       let(bv(0), bv(0)), true},
      {"record accesses of different fields", E::RecordAcc(noProvenance, fv("r"), ident("R"), field("a")),
       E::RecordAcc(noProvenance, fv("r"), ident("R"), field("b")), false},
  };
}

TEST(ExprEquality, IgnoresProvenancesAndComparesEverythingElse) {
  for (const auto& p : pairs()) {
    EXPECT_EQ(p.a == p.b, p.equal) << p.name;
    // Checked both ways round, since a comparison led by the left side alone could miss the extra
    // argument of a longer application on the right.
    EXPECT_EQ(p.b == p.a, p.equal) << p.name;
    // Equal expressions hash alike.
    if (p.equal) {
      // Nothing is expected of the hashes of unequal pairs, because they may coincide: lambdas
      // that differ only in the binder's name are unequal but hash alike.
      EXPECT_EQ(p.a.hash(), p.b.hash()) << p.name;
    }
  }
}

TEST(ExprEquality, ArgumentsAndBindersCompareLikeExpressions) {
  EXPECT_TRUE(equalArgs<Builtin>(im(bv(0), true), im(bv(0), false)));
  // Both flags are false here, so only the kinds, Implicit and Instance, differ.
  EXPECT_FALSE(equalArgs<Builtin>(im(bv(0)), inst(bv(0))));
  EXPECT_TRUE(im(bv(0), true) == im(bv(0), false));  // the syntax library's generic equality agrees
  EXPECT_TRUE(equalBinders<Builtin>(binder("x", type0(prov(1))), binder("x", type0(prov(2)))));
  EXPECT_FALSE(equalBinders<Builtin>(binder("x"), binder("y")));
}

// A lookup needs both the hash and == to ignore provenances: the hash selects the bucket, and ==
// then confirms the key.
TEST(ExprEquality, HashedContainersUseTheStructuralHash) {
  std::unordered_map<E, int, ExprHash<Builtin>> table;
  table[app(fv("f", prov(1)), {bv(0, prov(2))})] = 1;
  table[app(fv("f"), {bv(1)})] = 2;
  // The key was stored with provenances and is looked up without them. at() throws on a missing
  // key instead of inserting it, so the size below counts just the two stored entries.
  EXPECT_EQ(table.at(app(fv("f"), {bv(0)})), 1);
  EXPECT_EQ(table.size(), 2u);

  // ExprHash also accepts a whole argument list. The type of a lambda without captures can be
  // default-constructed since C++20, so the map needs no comparison object passed to it.
  std::unordered_map<std::vector<EArg>, int, ExprHash<Builtin>,
                     decltype([](const std::vector<EArg>& a, const std::vector<EArg>& b) { return a == b; })>
      byArgs;
  byArgs[{im(type0(), true), ex(bv(0))}] = 7;
  // The lookup key differs from the stored one in the Implicit flag and in a provenance, and must
  // still find 7.
  EXPECT_EQ(byArgs.at({im(type0(), false), ex(bv(0, prov(3)))}), 7);
}

TEST(ExprDisplay, ConstructorFormWithEmptyProvenances) {
  struct Case {
    E e;
    int prec;
    std::string text;
  };
  // An empty provenance prints as nothing, which leaves two spaces after the constructor's name;
  // UnsafeApp takes no provenance and has one. Precedence 11 puts parentheses around the whole
  // text, 0 does not. Negative numbers get their own parentheses, as in MetaID (-2). The arguments
  // of an application print as the first one, then :| and a list of the rest, which is present
  // even when empty.
  const std::vector<Case> cases = {
      {type0(), 11, "(Universe  (UniverseLevel 0))"},
      {hole("x"), 0, "Hole  \"x\""},
      {bv(3), 0, "BoundVar  (InnerIx {unIx = 3})"},
      {meta(-2), 0, "Meta  (MetaID (-2))"},
      {fv("f"), 0, "FreeVar  (Identifier [User] \"f\")"},
      {builtin(Builtin(syntax::Not{})), 0, "Builtin  (BuiltinFunction Not)"},
      {app(fv("f"), {bv(0), bv(1)}), 0,
       "UnsafeApp (FreeVar  (Identifier [User] \"f\")) (Arg  Explicit Relevant (BoundVar  (InnerIx {unIx = 0})) :| "
       "[Arg  Explicit Relevant (BoundVar  (InnerIx {unIx = 1}))])"},
      {pi(bv(0)), 0,
       "Pi  (Binder  (BinderDisplayForm OnlyType False) Explicit Relevant (Universe  (UniverseLevel 0))) (BoundVar  "
       "(InnerIx {unIx = 0}))"},
      {let(hole("v"), bv(0)), 11,
       "(Let  (Hole  \"v\") (Binder  (BinderDisplayForm (OnlyName \"y\") True) Explicit Relevant (Universe  "
       "(UniverseLevel 0))) (BoundVar  (InnerIx {unIx = 0})))"},
      {record({{"a", hole("x")}}), 0, "Record  (Identifier [User] \"R\") [(FieldName  \"a\",Hole  \"x\")]"},
      {E::RecordAcc(noProvenance, hole("r"), ident("R"), field("a")), 0,
       "RecordAcc  (Hole  \"r\") (Identifier [User] \"R\",FieldName  \"a\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(showExpr(c.e, c.prec), c.text);
  // List elements are shown without outer parentheses, as at precedence 0.
  EXPECT_EQ(showExprs<Builtin>({hole("a"), bv(0)}), "[Hole  \"a\",BoundVar  (InnerIx {unIx = 0})]");
  EXPECT_EQ(showArgExpr<Builtin>(im(hole("a"), true), 11), "(Arg  (Implicit True) Relevant (Hole  \"a\"))");
}

}  // namespace
}  // namespace quorlan::test
