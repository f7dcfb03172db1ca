// The expression-building language: levels turned into indices, binder display forms, application
// merging, leaves, arrows and the failure of a variable used outside its binder.

#include "Data/Code/DSL.hpp"

#include <gtest/gtest.h>

#include "Data/Code/DSLFixtures.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using namespace dsl;
using dsltest::expectWellStamped;
using X = Expr<Builtin>;
using E = DSLExpr<Builtin>;
namespace s = syntax;

// Has to be defined before h, which copies it during initialization. Both have namespace scope, so
// the lambdas in the tests can use them with empty capture lists.
const Provenance p = dsltest::testProvenance();
const dsltest::Hand<Builtin> h{p};

// The tests pick these builtins to be told apart in the output, not to form well-typed terms;
// listT is applied to two arguments further down.
const Builtin natT = s::BuiltinType{s::NatType{}};
const Builtin boolT = s::BuiltinType{s::BoolType{}};
const Builtin listT = s::BuiltinType{s::ListType{}};

// A bound variable remembers the level of its binder, and its index is depth - level - 1 at the
// place where it is used. Here a has level 0: as the domain of x it sits under one binder, 1 - 0 -
// 1 = 0, and as the result it sits under two, 2 - 0 - 1 = 1.
TEST(BuildingLanguage, WorkedExampleTurnsLevelsIntoIndices) {
  // pi A (implicit) : Type. pi x (explicit) : A. A
  E e = pi<Builtin>("A", s::Implicit(false), s::Relevant, type0<Builtin>(), [](const E& a) {
    // Captures a by value, so the inner callback stays valid even if it runs after the outer
    // callback has returned and its reference parameter is gone.
    return pi<Builtin>("x", s::Explicit, s::Relevant, a, [a](const E&) { return a; });
  });
  X out = fromDSL(p, e);
  EXPECT_EXPR_EQ(out, h.impl("A", h.U(), h.arrow(h.bv(0), h.bv(1))));
  // Needed next to the comparison above, which leaves provenance out.
  expectWellStamped(out, p);

  // The inner variable instead of the outer one.
  E inner = pi<Builtin>("A", s::Implicit(false), s::Relevant, type0<Builtin>(), [](const E& a) {
    return pi<Builtin>("x", s::Explicit, s::Relevant, a, [](const E& x) { return x; });
  });
  // Both indices are 0 but name different binders: the domain is a at depth 1, the result is x,
  // level 1 at depth 2, so 2 - 1 - 1 = 0.
  EXPECT_EXPR_EQ(fromDSL(p, inner), h.impl("A", h.U(), h.arrow(h.bv(0), h.bv(0))));
}

TEST(BuildingLanguage, ArrowBinderCountsAsALevel) {
  // One builder, t, is used on both sides of the arrow. The result side lies under the arrow's
  // unnamed binder, so the same variable comes out as 0 on the left and 1 on the right.
  X out = fromDSL(p, forAllTypes<Builtin>([](const E& t) { return arrow(t, t); }));
  EXPECT_EXPR_EQ(out, h.impl("t", h.U(), h.arrow(h.bv(0), h.bv(1))));
}

TEST(BuildingLanguage, LeavesStampTheProvenanceAndIgnoreTheLevel) {
  struct Case {
    E builder;
    X expected;
  };
  std::vector<Case> cases{
      {type0<Builtin>(), h.U()},
      {builtin<Builtin>(natT), h.bi(natT)},
      {hole<Builtin>(), h.hole("_")},
      {tHole<Builtin>("goal"), h.hole("goal")},
  };
  for (const auto& c : cases) {
    X atZero = fromDSL(p, c.builder);
    EXPECT_EXPR_EQ(atZero, c.expected);
    EXPECT_TRUE(provenanceOf(atZero) == p);
    // Starting at level 5 instead of 0 must change nothing, because a leaf contains no variable
    // whose index could depend on the depth.
    EXPECT_EXPR_EQ(c.builder.unDSL(p, Lv(5)), c.expected);
  }
}

TEST(BuildingLanguage, ApplicationsMergeInsteadOfNesting) {
  E f = builtin<Builtin>(listT);
  E x = builtin<Builtin>(natT);
  E y = builtin<Builtin>(boolT);
  X chained = fromDSL(p, explicitApp(explicitApp(f, {x}), {y}));
  X direct = fromDSL(p, explicitApp(f, {x, y}));
  // Both arguments are given in a single list, so a nested application on the built side would not
  // match.
  X expected = h.app(h.bi(listT), {h.ex(h.bi(natT)), h.ex(h.bi(boolT))});
  EXPECT_EXPR_EQ(chained, expected);
  EXPECT_EXPR_EQ(direct, expected);
  ASSERT_NE(chained.asApp(), nullptr);
  // If the second application had wrapped the first, the head would be an application here rather
  // than the builtin.
  EXPECT_EQ(chained.asApp()->fun.kind(), ExprKind::Builtin);

  // Implicit then explicit: one application, the implicit argument flagged as inserted.
  X mixed = fromDSL(p, explicitApp(implicitApp(f, {x}), {y}));
  EXPECT_EXPR_EQ(mixed, h.app(h.bi(listT), {h.im(h.bi(natT)), h.ex(h.bi(boolT))}));
  expectWellStamped(mixed, p);
}

TEST(BuildingLanguage, ApplicationOperatorsSetVisibilityAndRelevance) {
  E f = builtin<Builtin>(listT);
  E x = builtin<Builtin>(natT);
  struct Case {
    E built;
    s::VisibilityKind visibility;
    Relevance relevance;
  };
  // One row for each pairing of three visibilities with two relevances.
  std::vector<Case> cases{
      {explicitApp(f, {x}), s::VisibilityKind::Explicit, s::Relevant},
      {explicitIrrelevantApp(f, {x}), s::VisibilityKind::Explicit, s::Irrelevant},
      {implicitApp(f, {x}), s::VisibilityKind::Implicit, s::Relevant},
      {implicitIrrelevantApp(f, {x}), s::VisibilityKind::Implicit, s::Irrelevant},
      {instanceApp(f, {x}), s::VisibilityKind::Instance, s::Relevant},
      {instanceIrrelevantApp(f, {x}), s::VisibilityKind::Instance, s::Irrelevant},
  };
  for (const auto& c : cases) {
    X out = fromDSL(p, c.built);
    // The assertions guard the dereference and the args[0] access below; a failure leaves the test
    // at once, so later rows are not run.
    ASSERT_NE(out.asApp(), nullptr);
    ASSERT_EQ(out.asApp()->args.size(), 1u);
    const auto& a = out.asApp()->args[0];
    EXPECT_EQ(a.visibility.kind, c.visibility);
    EXPECT_EQ(a.relevance, c.relevance);
    // Implicit and instance arguments come out flagged as inserted, explicit ones do not.
    EXPECT_EQ(a.visibility.inserted, c.visibility != s::VisibilityKind::Explicit);
    EXPECT_TRUE(a.provenance == p);
  }
}

TEST(BuildingLanguage, AppKeepsTheGivenVisibilityAndWrapsANonApplication) {
  E f = builtin<Builtin>(listT);
  // Unlike the named application helpers, app takes the visibility as it stands, so an implicit
  // argument can keep its inserted flag clear. expectWellStamped would reject that, hence the
  // direct checks below.
  X out = fromDSL(p, app(f, {DSLArg<Builtin>{s::Implicit(false), s::Irrelevant, type0<Builtin>()}}));
  ASSERT_NE(out.asApp(), nullptr);
  EXPECT_EXPR_EQ(out.asApp()->fun, h.bi(listT));
  EXPECT_FALSE(out.asApp()->args[0].visibility.inserted);
  EXPECT_EQ(out.asApp()->args[0].relevance, s::Irrelevant);
}

TEST(BuildingLanguage, BinderDisplayFormsFollowVisibility) {
  E nat = builtin<Builtin>(natT);
  // Returns the bound variable itself: level 0 at depth 1 gives index 0, the h.bv(0) in the
  // expected bodies.
  auto body = [](const E& v) { return v; };
  struct Case {
    E built;
    X expected;
  };
  auto binder = [](s::BinderDisplayForm f, Visibility v, Relevance r) {
    return X::Pi(p, h.binder(f, v, r, h.bi(natT)), h.bv(0));
  };
  auto lamB = [](s::BinderDisplayForm f, Visibility v) { return X::Lam(p, h.binder(f, v, s::Relevant, h.bi(natT)), h.bv(0)); };
  // An implicit pi without a name is still displayed by name, as "_", while explicit and instance
  // pis are displayed by type.
  std::vector<Case> cases{
      {forAll<Builtin>("n", nat, body), binder(h.named("n"), s::Implicit(false), s::Relevant)},
      {forAllIrrelevant<Builtin>("n", nat, body), binder(h.named("n"), s::Implicit(false), s::Irrelevant)},
      // Instance and explicit binders drop their name.
      {forAllInstance<Builtin>("n", nat, body), binder(h.byType(), s::Instance(false), s::Relevant)},
      {forAllExpl<Builtin>("n", nat, body), binder(h.byType(), s::Explicit, s::Relevant)},
      {pi<Builtin>(std::nullopt, s::Implicit(false), s::Relevant, nat, body),
       binder(h.named("_"), s::Implicit(false), s::Relevant)},
      // Lambdas are displayed by name whatever their visibility.
      {explLam<Builtin>("x", nat, body), lamB(h.named("x"), s::Explicit)},
      {implLam<Builtin>("x", nat, body), lamB(h.named("x"), s::Implicit(false))},
      {instLam<Builtin>("x", nat, body), lamB(h.named("x"), s::Instance(false))},
  };
  for (const auto& c : cases) {
    X out = fromDSL(p, c.built);
    EXPECT_EXPR_EQ(out, c.expected);
    expectWellStamped(out, p);
  }
  // The dropped name occurs nowhere.
  EXPECT_EQ(showExpr(fromDSL(p, forAllExpl<Builtin>("secret", nat, body))).find("secret"), std::string::npos);
  EXPECT_EQ(showExpr(fromDSL(p, forAllInstance<Builtin>("secret", nat, body))).find("secret"), std::string::npos);
}

TEST(BuildingLanguage, ArrowsSetVisibilityRelevanceAndDisplay) {
  E nat = builtin<Builtin>(natT);
  E u = type0<Builtin>();
  auto expected = [](s::BinderDisplayForm f, Visibility v, Relevance r) {
    return X::Pi(p, h.binder(f, v, r, h.bi(natT)), h.U());
  };
  struct Case {
    E built;
    X expected;
  };
  // The implicit arrow is the odd one out: it is displayed under the name "_", the others by type.
  std::vector<Case> cases{
      {arrow(nat, u), expected(h.byType(), s::Explicit, s::Relevant)},
      {irrelevantArrow(nat, u), expected(h.byType(), s::Explicit, s::Irrelevant)},
      {implicitArrow(nat, u), expected(h.named("_"), s::Implicit(false), s::Relevant)},
      {instanceArrow(nat, u), expected(h.byType(), s::Instance(false), s::Relevant)},
      {irrelevantInstanceArrow(nat, u), expected(h.byType(), s::Instance(false), s::Irrelevant)},
  };
  for (const auto& c : cases) {
    X out = fromDSL(p, c.built);
    EXPECT_EXPR_EQ(out, c.expected);
    expectWellStamped(out, p);
  }
  // `~~>` is exactly an unnamed implicit `pi`.
  EXPECT_EXPR_EQ(fromDSL(p, implicitArrow(nat, u)),
                 fromDSL(p, pi<Builtin>(std::nullopt, s::Implicit(false), s::Relevant, nat, [u](const E&) { return u; })));
}

TEST(BuildingLanguage, MultiBinderBuildersNameTheirTypeVariables) {
  X pairs = fromDSL(p, forAllTypePairs<Builtin>([](const E& t1, const E&) { return t1; }));
  // The result lies under both binders, so t1 is 2 - 0 - 1 = 1.
  EXPECT_EXPR_EQ(pairs, h.impl("t1", h.U(), h.impl("t2", h.U(), h.bv(1))));

  // Using the three variables in one body exposes the whole numbering: at depth 3, t1, t2 and t3
  // become 2, 1 and 0. The application is not well typed, which building does not check.
  X triples = fromDSL(p, forAllTypeTriples<Builtin>([](const E& t1, const E& t2, const E& t3) {
    return explicitApp(t1, {t2, t3});
  }));
  EXPECT_EXPR_EQ(triples, h.impl("t1", h.U(), h.impl("t2", h.U(), h.impl("t3", h.U(), h.app(h.bv(2), {h.ex(h.bv(1)), h.ex(h.bv(0))})))));

  // The flag is clear because these are binders; only arguments carry it set.
  auto implL = [](const std::string& n, X body) { return h.lam(n, h.U(), std::move(body), s::Implicit(false)); };
  X dbl = fromDSL(p, implTypeDoubleLam<Builtin>([](const E&, const E& t2) { return t2; }));
  EXPECT_EXPR_EQ(dbl, implL("t1", implL("t2", h.bv(0))));
  X tri = fromDSL(p, implTypeTripleLam<Builtin>([](const E& t1, const E&, const E&) { return t1; }));
  EXPECT_EXPR_EQ(tri, implL("t1", implL("t2", implL("t3", h.bv(2)))));
  expectWellStamped(tri, p);
}

TEST(BuildingLanguage, NaryFuncBuildsExactlyNArrows) {
  E a = builtin<Builtin>(natT);
  E r = type0<Builtin>();
  EXPECT_EXPR_EQ(fromDSL(p, naryFunc<Builtin>(0, a, r)), h.U());
  // A negative count acts like zero and yields the bare result.
  EXPECT_EXPR_EQ(fromDSL(p, naryFunc<Builtin>(-1, a, r)), h.U());
  EXPECT_EXPR_EQ(fromDSL(p, naryFunc<Builtin>(2, a, r)), h.arrow(h.bi(natT), h.arrow(h.bi(natT), h.U())));

  // Each domain one level deeper than the one before, the result deeper still.
  X dependent = fromDSL(p, forAllTypes<Builtin>([](const E& t) { return naryFunc<Builtin>(2, t, t); }));
  // The level 0 variable t is used at depths 1, 2 and 3, giving indices 0, 1 and 2.
  EXPECT_EXPR_EQ(dependent, h.impl("t", h.U(), h.arrow(h.bv(0), h.arrow(h.bv(1), h.bv(2)))));
  EXPECT_EXPR_EQ(dependent, fromDSL(p, forAllTypes<Builtin>([](const E& t) { return arrow(t, arrow(t, t)); })));
}

TEST(BuildingLanguage, ToDSLLiftsOnlyFreeIndices) {
  // λ(y : Type). y x, where x is the free index 0 outside the lambda.
  X x = X::Lam(noProvenance, h.binder(h.named("y"), s::Explicit, s::Relevant, h.U()),
               X::UnsafeApp(X::BoundVar(noProvenance, Ix(0)), {h.ex(X::BoundVar(noProvenance, Ix(1)))}));
  X atZero = toDSL(x).unDSL(p, Lv(0));
  // Checks node identity, not mere equality: with nothing to lift, the original expression is
  // handed back.
  EXPECT_TRUE(atZero.sameNode(x));
  X atTwo = toDSL(x).unDSL(p, Lv(2));
  // Index 0 is bound by the lambda and stays. Index 1 points past it, so it is raised by the
  // starting level: 1 + 2 = 3.
  EXPECT_EXPR_EQ(atTwo, X::Lam(p, h.binder(h.named("y"), s::Explicit, s::Relevant, h.U()),
                               h.app(h.bv(0), {h.ex(h.bv(3))})));
  // The provenance of the run is not stamped on a converted expression.
  EXPECT_TRUE(provenanceOf(atTwo) == noProvenance);
}

TEST(BuildingLanguage, BuildersArePureAndShareable) {
  E shared = forAllTypes<Builtin>([](const E& t) { return arrow(t, t); });
  // Places shared at two depths, once outside any binder and once under two arrow binders.
  E twice = arrow(shared, arrow(builtin<Builtin>(natT), shared));
  X first = fromDSL(p, twice);
  X second = fromDSL(p, twice);
  EXPECT_EXPR_EQ(first, second);
  X sharedAlone = fromDSL(p, shared);
  // The same sharedAlone fits both places because shared is closed: its variable's level and the
  // depth grow together, leaving the indices unchanged.
  EXPECT_EXPR_EQ(first, h.arrow(sharedAlone, h.arrow(h.bi(natT), sharedAlone)));
}

TEST(BuildingLanguage, VariableUsedOutsideItsBinderIsMalformedIx) {
  std::optional<E> escaped;
  // Captures by reference so that running the builder can copy its variable out. That variable has
  // level 0, and running it alone at depth 0 gives 0 - 0 - 1 = -1, the index in the expected
  // message.
  E binder = forAllTypes<Builtin>([&escaped](const E& t) {
    escaped = t;
    return t;
  });
  (void)fromDSL(p, binder);
  // Shows that the callback really ran, and guards the dereference below.
  ASSERT_TRUE(escaped.has_value());
  try {
    (void)fromDSL(p, *escaped);
    // Reached only when no exception was thrown.
    FAIL() << "expected a developer error";
  } catch (const platform::DeveloperError& err) {
    EXPECT_NE(std::string(err.what()).find("malformed ix -1"), std::string::npos) << err.what();
  }
}

}  // namespace
}  // namespace quorlan
