// Building and recognising expressions, and the builtin traversals.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Data/Code/ToyVocabulary.hpp"

namespace quorlan::test {
namespace {

// Builtins shared by the tests below. Of these, forallRat is the one that the callback in
// BinderView treats as binding a variable.
const Builtin nil = Builtin(syntax::Nil{});
const Builtin cons = Builtin(syntax::Cons{});
const Builtin notB = Builtin(syntax::Not{});
const Builtin addNat = Builtin(syntax::Add{syntax::AddDomain::AddNat});
const Builtin mulNat = Builtin(syntax::Mul{syntax::MulDomain::MulNat});
const Builtin forallRat = Builtin(syntax::QuantifyRatTensor{syntax::Quantifier::Forall});

// Two applications can describe the same term with different nesting, so the builder has to merge
// them. The checks use sameNode where node identity matters and equality where structure is
// enough.
TEST(Expr, ApplicationBuilderKeepsApplicationsFlat) {
  E f = fv("f"), a = bv(0), b = bv(1), c = bv(2);
  E fa = app(f, {a});
  // fa already is f applied to a, so adding b and c must extend its argument list: the result has
  // the function f and the arguments a, b, c, not fa as its function.
  E merged = normApp(fa, {ex(b), ex(c)});
  ASSERT_NE(merged.asApp(), nullptr);
  EXPECT_TRUE(merged.asApp()->fun.sameNode(f));
  EXPECT_EQ(merged, E::UnsafeApp(f, {ex(a), ex(b), ex(c)}));

  // A lambda is not an application, so there is nothing to merge with. The builder does not reduce
  // it either: the lambda stays the function and keeps both arguments.
  E l = lam(bv(0));
  E onLam = normApp(l, {ex(b), ex(c)});
  EXPECT_TRUE(onLam.asApp()->fun.sameNode(l));
  EXPECT_EQ(onLam.asApp()->args.size(), 2u);

  // No arguments: the very same expression, no node built.
  EXPECT_TRUE(normAppList(fa, {}).sameNode(fa));
  // UnsafeApp rejects an empty argument list, while normAppList above accepts one and hands back
  // its function. Code that may end up with no arguments has to go through the latter.
  EXPECT_EQ(developerErrorText([&] { (void)E::UnsafeApp(f, {}); }), "application without arguments");
}

// The flag must travel from a child to its parent for every kind of child, so the rows put the
// same meta in a different position each time: function, argument, binder type, body, bound
// expression, record field, accessed record. The meta-free rows guard against a flag that is
// simply set.
TEST(Expr, NodesKnowWhetherAMetaOccursInThem) {
  const E m = meta(4);
  const struct {
    const char* name;
    E expr;
    bool hasMeta;
  } cases[] = {
      {"meta", m, true},
      {"bound variable", bv(0), false},
      {"universe", type0(), false},
      {"application of a meta", app(m, {bv(0)}), true},
      {"meta as an argument", app(fv("f"), {bv(0), m}), true},
      {"meta-free application", app(fv("f"), {bv(0), type0()}), false},
      {"meta in a binder's type", E::Pi(noProvenance, binder("x", m), bv(0)), true},
      {"meta under a lambda", lam(app(fv("f"), {m})), true},
      {"meta-free lambda", lam(bv(0)), false},
      {"meta bound by a let", E::Let(noProvenance, m, binder("x"), bv(0)), true},
      {"meta in a record field", E::Record(noProvenance, syntax::stdlibIdentifier("R"), {{FieldName{noProvenance, "a"}, m}}), true},
      {"meta under a field access", E::RecordAcc(noProvenance, m, syntax::stdlibIdentifier("R"), FieldName{noProvenance, "a"}), true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expr.hasMeta(), c.hasMeta) << c.name;
}

// matchBuiltinExpr wants an application whose function is a builtin, so a bare builtin and an
// applied free variable both give no match. getBuiltinApp, tested next, is the looser variant that
// accepts the bare one.
TEST(Expr, MatchersOfBuiltinApplicationsAndUniverses) {
  E bare = builtin(notB, prov(1));
  EXPECT_FALSE(matchBuiltinExpr(bare).has_value());
  EXPECT_FALSE(matchBuiltinExpr(app(fv("f"), {bv(0)})).has_value());
  auto m = matchBuiltinExpr(app(builtin(notB, prov(2)), {bv(0)}));
  ASSERT_TRUE(m.has_value());
  // The match reports the provenance given to the builtin at the head, here prov(2).
  EXPECT_EQ(m->provenance, prov(2));
  EXPECT_EQ(m->builtin, notB);
  EXPECT_EQ(m->args.size(), 1u);
  // The two sides differ in the provenance of the builtin, and still compare equal because
  // equality ignores provenances.
  EXPECT_EQ(BuiltinExpr(prov(2), notB, {ex(bv(0))}), app(builtin(notB), {bv(0)}));

  EXPECT_NE(matchTypeUniverse(type0()), nullptr);
  EXPECT_EQ(matchTypeUniverse(bv(0)), nullptr);
  EXPECT_EQ(TypeUniverse<Builtin>(prov(3), UniverseLevel(2)).asUniverse()->level, UniverseLevel(2));
}

// Covers the pair that takes a builtin application apart and puts it together again, then the
// matching view for declarations. In both views a bare head counts as an application to no
// arguments.
TEST(Expr, BuiltinAndDeclarationApplications) {
  // getBuiltinApp: bare builtin, applied builtin, and an application of something else.
  auto bare = getBuiltinApp(builtin(nil, prov(1)));
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->first, nil);
  EXPECT_TRUE(bare->second.empty());
  auto applied = getBuiltinApp(app(builtin(cons), {bv(0), bv(1)}));
  ASSERT_TRUE(applied.has_value());
  EXPECT_EQ(applied->second.size(), 2u);
  // The function here is a lambda, so there is no builtin to return even though the expression is
  // an application.
  EXPECT_FALSE(getBuiltinApp(app(lam(bv(0)), {bv(0)})).has_value());

  // The build half carries no provenance and builds no application for no arguments.
  E built = mkBuiltinApp(nil, {});
  ASSERT_NE(built.asBuiltin(), nullptr);
  EXPECT_TRUE(built.asBuiltin()->provenance.isEmpty());
  EXPECT_EQ(mkBuiltinApp(cons, {ex(bv(0))}), app(builtin(cons), {bv(0)}));
  EXPECT_EQ(getBuiltinApp(mkBuiltinApp(cons, {ex(bv(0))}))->first, cons);

  // getFreeVarApp returns the FreeVar node's provenance, not the application's.
  auto fa = getFreeVarApp(normApp(fv("f", prov(4)), {ex(bv(0), prov(9))}));
  // The argument carries prov(9), so a provenance computed for the whole application would not be
  // prov(4).
  ASSERT_TRUE(fa.has_value());
  EXPECT_EQ(fa->provenance, prov(4));
  EXPECT_EQ(fa->identifier, ident("f"));
  EXPECT_EQ(fa->args.size(), 1u);
  EXPECT_TRUE(getFreeVarApp(fv("g"))->args.empty());
  EXPECT_FALSE(getFreeVarApp(app(bv(0), {bv(1)})).has_value());
}

// UnsafeApp takes no provenance of its own, so the span is derived from the parts: it starts where
// the function starts, 1:1, and ends where the last argument ends, 1:9.
TEST(Expr, ProvenanceOfAnApplicationSpansFunctionToLastArgument) {
  E e = normApp(fv("f", syntax::mkProvenance({1, 1}, {1, 1})),
                {ex(bv(0), syntax::mkProvenance({1, 3}, {1, 4})), ex(bv(1), syntax::mkProvenance({1, 6}, {1, 9}))});
  EXPECT_EQ(provenanceOf(e), syntax::mkProvenance({1, 1}, {1, 9}));
  EXPECT_EQ(provenanceOf(bv(0, prov(7))), prov(7));
}

// mkHole puts an underscore in front without looking at the name, so a name that already has one
// gets a second, and the empty name becomes a lone underscore.
TEST(Expr, HolesAndTypeSynonyms) {
  EXPECT_EQ(mkHole<Builtin>(noProvenance, "x").asHole()->name, "_x");
  EXPECT_EQ(mkHole<Builtin>(noProvenance, "_x").asHole()->name, "__x");
  EXPECT_EQ(mkHole<Builtin>(noProvenance, "").asHole()->name, "_");

  // isTypeSynonym follows the results of nested pis down to the end and asks whether a universe
  // stands there. It does not look through a let, even one whose body is a universe. The helper pi
  // takes the body first and the binder's type second.
  struct Case {
    const char* name;
    E type;
    bool synonym;
  };
  const std::vector<Case> cases = {
      {"universe", type0(), true},
      {"pi to pi to universe", pi(pi(type0(), fv("B")), fv("A")), true},
      {"pi to a declaration", pi(fv("f"), fv("A")), false},
      {"let of a universe", let(bv(0), type0()), false},
      {"application", app(fv("F"), {type0()}), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTypeSynonym(c.type), c.synonym) << c.name;
}

TEST(Expr, BinderView) {
  // getBinder leaves it to this callback to say which builtins bind a variable. Returning nothing
  // makes an application of that builtin an ordinary expression, as the notB check below shows.
  auto getBuiltinBinder = [](const Builtin& b) -> std::optional<BinderType> {
    if (b == forallRat) return syntax::QuantifierBinder{syntax::Quantifier::Forall};
    return std::nullopt;
  };
  E body = bv(0);
  E l = lam(body, "x");
  // The lambda may be passed with any visibility.
  for (EArg last : {ex(l), im(l), inst(l)}) {
    // The implicit type argument comes first and the lambda last. It is the last argument that
    // supplies the binder and the body.
    auto view = getBinder<Builtin>(getBuiltinBinder, normApp(builtin(forallRat), {im(type0()), last}));
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->kind, BinderType(syntax::QuantifierBinder{syntax::Quantifier::Forall}));
    EXPECT_EQ(syntax::nameOf(view->binder), "x");
    EXPECT_TRUE(view->body.sameNode(body));
  }
  // The lambda is present but not in last place, where bv(3) stands, so this is no quantifier in
  // binder form.
  EXPECT_FALSE(getBinder<Builtin>(getBuiltinBinder, app(builtin(forallRat), {l, bv(3)})).has_value());
  EXPECT_FALSE(getBinder<Builtin>(getBuiltinBinder, app(builtin(notB), {l})).has_value());
  // Pi and lambda are recognised without the callback's help. A let is not reported here and has
  // its own view, getLetBinder.
  EXPECT_EQ(getBinder<Builtin>(getBuiltinBinder, pi(type0()))->kind, BinderType(syntax::PiBinder{}));
  EXPECT_EQ(getBinder<Builtin>(getBuiltinBinder, l)->kind, BinderType(syntax::LamBinder{}));
  EXPECT_FALSE(getBinder<Builtin>(getBuiltinBinder, let(bv(0), bv(0))).has_value());

  auto letView = getLetBinder(let(fv("v"), bv(0)));
  ASSERT_TRUE(letView.has_value());
  EXPECT_EQ(letView->bound, fv("v"));
  EXPECT_FALSE(getLetBinder(l).has_value());

  // Through the syntax library's binder folding: every leading lambda.
  auto folded = syntax::foldBinders(exprBinders<Builtin>(getBuiltinBinder), syntax::FoldTarget<E>(syntax::FunFold{}),
                                    lam(lam(bv(1), "y"), "x"));
  // Both lambdas are peeled off and the body comes back unshifted: bv(1) still counts from inside
  // them and so means the outer variable, x.
  EXPECT_EQ(folded.first.size(), 2u);
  EXPECT_EQ(folded.second, bv(1));
}

// ---- Builtin traversals ---------------------------------------------------------------------

struct RecordingUpdate {
  // Not owned. The vector must outlive the traversal; holding a pointer lets the const call
  // operator append to it, and copies of the functor record into the same list.
  std::vector<std::string>* calls;
  // When empty, no update fails.
  std::optional<Builtin> failAt;

  E operator()(const Provenance& p, const Builtin& b, std::vector<EArg> args) const {
    // Recorded before the failure check, so the call that throws is in the list too.
    calls->push_back(BuiltinTraits<Builtin>::show(b, 0) + " " + std::to_string(args.size()));
    if (failAt && b == *failAt) throw std::runtime_error("update failed");
    return noOpBuiltinUpdate(p, b, std::move(args));
  }
};

// Arguments are converted before the builtin applied to them, which gives the order Not, Nil,
// Cons. Cons appears once, with its 2 arguments: the head of an application does not get a
// separate call with none.
TEST(BuiltinTraversal, UpdateRunsOncePerBuiltinOnConvertedArguments) {
  std::vector<std::string> calls;
  // The update sees the inner application already converted, and replaces the whole outer one.
  E inner = app(builtin(notB), {bv(0)});
  E e = app(builtin(cons), {inner, builtin(nil)});
  E out = traverseBuiltinsM<Builtin, Builtin>(RecordingUpdate{&calls, std::nullopt}, e);
  EXPECT_EQ(calls, (std::vector<std::string>{"BuiltinFunction Not 1", "BuiltinConstructor Nil 0",
                                             "BuiltinConstructor Cons 2"}));
  EXPECT_EQ(out, e);
}

TEST(BuiltinTraversal, NestedApplicationAbsorbsOuterArguments) {
  // Only a source that bypasses App holds this nesting.
  E nested = E::UnsafeApp(app(builtin(notB), {bv(0)}), {ex(bv(1))});
  // The update for notB receives just its own argument, bv(0), and returns g applied to it. The
  // outer argument bv(1) is added afterwards, and merging keeps the result a single flat
  // application.
  std::vector<std::vector<EArg>> seen;
  E out = traverseBuiltinsM<Builtin, Builtin>(
      [&](const Provenance&, const Builtin&, std::vector<EArg> args) {
        seen.push_back(args);
        return normApp(fv("g"), std::move(args));
      },
      nested);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].size(), 1u);
  EXPECT_EQ(out, app(fv("g"), {bv(0), bv(1)}));
}

// Arguments are visited from left to right, so nil is recorded, notB is recorded and throws, and
// cons is not reached. The exception passes through the traversal to the caller.
TEST(BuiltinTraversal, FailingUpdateStopsTheTraversal) {
  std::vector<std::string> calls;
  E e = app(fv("f"), {builtin(nil), builtin(notB), builtin(cons)});
  auto run = [&] { return traverseBuiltinsM<Builtin, Builtin>(RecordingUpdate{&calls, notB}, e); };
  EXPECT_THROW((void)run(), std::runtime_error);
  EXPECT_EQ(calls, (std::vector<std::string>{"BuiltinConstructor Nil 0", "BuiltinFunction Not 0"}));
}

TEST(BuiltinTraversal, MapReplaceAndFold) {
  E e = E::Let(prov(1), builtin(nil), binder("y", builtin(notB)), app(builtin(cons, prov(2)), {bv(0)}));
  auto collect = [](std::vector<Builtin> acc, const Builtin& b) {
    acc.push_back(b);
    return acc;
  };
  // A Let visits its bound expression, the binder's type, then its body.
  EXPECT_EQ(foldBuiltins<Builtin>(collect, std::vector<Builtin>{}, e), (std::vector<Builtin>{nil, notB, cons}));
  EXPECT_TRUE(foldBuiltins<Builtin>(collect, std::vector<Builtin>{}, app(fv("f"), {bv(0), type0()})).empty());

  // Replacing keeps every node's shape and provenance.
  E replaced = replaceBuiltins<Builtin, Builtin>(addNat, e);
  // Equality ignores provenances, so this checks the shape alone; the two lines after it check
  // that the provenances survived.
  EXPECT_EQ(replaced, E::Let(noProvenance, builtin(addNat), binder("y", builtin(addNat)), app(builtin(addNat), {bv(0)})));
  EXPECT_EQ(replaced.asLet()->body.asApp()->fun.asBuiltin()->provenance, prov(2));
  EXPECT_EQ(replaced.asLet()->provenance, prov(1));
}

// ---- Another vocabulary ---------------------------------------------------------------------

TEST(BuiltinTraversal, ConvertsToyVocabularyToStandard) {
  // Plus becomes addition; Twice becomes an application of multiplication to 2; Id becomes a lambda.
  auto toStandard = [](const Provenance& p, const Toy& b, std::vector<EArg> args) -> E {
    // The arguments arrive already converted to the standard vocabulary, so each branch only has
    // to build the replacement for its own builtin.
    switch (b) {
      case Toy::Plus:
        return noOpBuiltinUpdate(p, addNat, std::move(args));
      case Toy::Twice: {
        // The literal goes in front of the original arguments, so Twice applied to x becomes
        // multiplication applied to 2 and x.
        std::vector<EArg> all{ex(builtin(Builtin(syntax::NatLiteral{2})))};
        for (auto& a : args) all.push_back(std::move(a));
        return normApp(E::Builtin(p, mulNat), std::move(all));
      }
      case Toy::Id:
        // Id occurs below as a binder's type with no arguments, which normAppList turns into the
        // bare lambda.
        return normAppList(lam(bv(0)), std::move(args));
    }
    // Needed because the compiler cannot assume that the switch covers every value an enum
    // variable may hold.
    return hole("unreachable");
  };
  // Index 0 is the variable of the lambda n built around it; both uses of x stand directly under
  // that one binder.
  T x = T::BoundVar(noProvenance, Ix(0));
  T toy = T::Lam(noProvenance, ExprBinder<Toy>{noProvenance, syntax::mkDefaultBinderDisplayForm("n"), syntax::Explicit,
                                               Relevance::Relevant, T::Builtin(noProvenance, Toy::Id)},
                 normApp(T::Builtin(noProvenance, Toy::Plus),
                         {syntax::explicitArg(normApp(T::Builtin(noProvenance, Toy::Twice), {syntax::explicitArg(x)})),
                          syntax::explicitArg(x)}));
  E converted = mapBuiltins<Toy, Builtin>(toStandard, toy);
  E expected = E::Lam(noProvenance, binder("n", lam(bv(0))),
                      app(builtin(addNat), {app(builtin(mulNat), {builtin(Builtin(syntax::NatLiteral{2})), bv(0)}), bv(0)}));
  EXPECT_EQ(converted, expected) << showExpr(converted);

  // Mapping builtin for builtin keeps the shape.
  Expr<Toy> back = transformBuiltins<Builtin, Toy>([](const Builtin&) { return Toy::Id; }, expected);
  // Addition, multiplication and the literal 2 all become Id, yet the nesting, the argument order
  // and the binder names stay. Comparing the printed text pins all of this down at once.
  EXPECT_EQ(showExpr(back),
            "Lam  (Binder  (BinderDisplayForm (OnlyName \"n\") True) Explicit Relevant (Lam  (Binder  "
            "(BinderDisplayForm (OnlyName \"x\") True) Explicit Relevant (Universe  (UniverseLevel 0))) (BoundVar  "
            "(InnerIx {unIx = 0})))) (UnsafeApp (Builtin  Id) (Arg  Explicit Relevant (UnsafeApp (Builtin  Id) (Arg  "
            "Explicit Relevant (Builtin  Id) :| [Arg  Explicit Relevant (BoundVar  (InnerIx {unIx = 0}))])) :| [Arg  "
            "Explicit Relevant (BoundVar  (InnerIx {unIx = 0}))]))");
}

// a and b differ in provenances alone, so they must be equal and therefore hash alike. a and c
// have the same provenances and differ in the builtin, which both equality and the hash have to
// notice.
TEST(BuiltinTraversal, ToyVocabularyEqualityAndHashing) {
  T a = normApp(T::Builtin(prov(1), Toy::Plus), {syntax::explicitArg(T::BoundVar(prov(2), Ix(0)))});
  T b = normApp(T::Builtin(prov(3), Toy::Plus), {syntax::explicitArg(T::BoundVar(noProvenance, Ix(0)))});
  T c = normApp(T::Builtin(prov(1), Toy::Twice), {syntax::explicitArg(T::BoundVar(prov(2), Ix(0)))});
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, c);
  EXPECT_NE(a.hash(), c.hash());
}

}  // namespace
}  // namespace quorlan::test
