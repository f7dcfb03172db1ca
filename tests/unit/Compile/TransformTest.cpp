// The rewrites over normalised standard values that query compilation uses: conditional lifting,
// negation lowering, min/max elimination, user variables; and the arity counts.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Arity.hpp"
#include "Compile/LiftIf.hpp"
#include "Compile/LiftMinMax.hpp"
#include "Compile/LowerNot.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Variable.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan {
namespace {

using namespace quorlan::evaltest;
using testing::HasSubstr;
using testing_support::RecordingLogger;

// Checks rewrites on normalised values: moving conditionals and minima outwards past a
// continuation, turning a conditional into connectives, and pushing a negation inwards. The
// helpers build values through the same typed views the rewrites use, and results are mostly
// compared as printed text. Where the number or order of calls matters, the continuation or
// fallback records what it receives. The last two tests cover the creation of user variables from
// quantifier binders and the counting of arities.
std::string shown(const V& v) { return showValue(v); }
// A semicolon follows every value, so `x, z` gives `x;z;` and an empty list gives the empty
// string.
std::string shownAll(const std::vector<V>& vs) {
  std::string out;
  for (const V& v : vs) out += showValue(v) + ";";
  return out;
}

// The provenance 9 is there to be recognised: a test can tell that the condition argument was
// carried over and not rebuilt.
VArg condArg(V c) { return VArg{test::prov(9), s::Explicit, s::Relevant, std::move(c)}; }
// `IIf` takes the type and condition as whole arguments but the branches as bare values, so there
// is no place for a branch's provenance.
V ite(V c, V x, V y) {
  return lift_if::mkIIf(lift_if::IIf{im(boolType()), condArg(std::move(c)), std::move(x), std::move(y)});
}
// A stand-in for the continuation: wraps its argument in "k".
V k(const V& v) { return V::VFreeVar(s::userIdentifier("k"), {ex(v)}); }

TEST(LiftIf, LiftsConditionalsOutAndAppliesTheContinuationToEveryLeaf) {
  V c = var("c"), d = var("d"), x = var("x"), y = var("y"), z = var("z");
  struct Case {
    std::string name;
    V input;
    V expected;
  };
  // In the nested case the inner `if d` gives the leaves `x` and `y` and the outer else-branch
  // gives `z`, so `k` is applied three times while both conditions stay in place. A conditional
  // has exactly four arguments: type, condition and two branches. With any other number the whole
  // value is one leaf.
  std::vector<Case> cases{
      {"no conditional", x, k(x)},
      {"nested in the then-branch", ite(c, ite(d, x, y), z), ite(c, ite(d, k(x), k(y)), k(z))},
      {"three arguments are no conditional", app(s::BuiltinFunction{s::If{}}, {im(boolType()), ex(c), ex(x)}),
       k(app(s::BuiltinFunction{s::If{}}, {im(boolType()), ex(c), ex(x)}))},
      {"five arguments are no conditional", app(s::BuiltinFunction{s::If{}}, {im(boolType()), ex(c), ex(x), ex(y), ex(z)}),
       k(app(s::BuiltinFunction{s::If{}}, {im(boolType()), ex(c), ex(x), ex(y), ex(z)}))},
      {"condition left alone", ite(ite(c, x, y), x, y), ite(ite(c, x, y), k(x), k(y))},
  };
  for (const auto& cs : cases) EXPECT_EQ(shown(lift_if::liftIf(cs.input, k)), shown(cs.expected)) << cs.name;

  // The rebuilt branches carry no provenance; the type and condition arguments stay.
  V withProvenance = V::VBuiltin(s::BuiltinFunction{s::If{}},
                                 {im(boolType()), condArg(c), VArg{test::prov(3), s::Explicit, s::Relevant, x}, ex(y)});
  V lifted = lift_if::liftIf(withProvenance, k);
  const auto* spine = &lifted.asVBuiltin()->spine;
  // The spine holds type, condition, then-branch and else-branch, so index 1 is the condition.
  EXPECT_EQ((*spine)[1].provenance, test::prov(9));
  // The then-branch went in with provenance 3 and comes out without it.
  EXPECT_EQ((*spine)[2].provenance, noProvenance);
}

TEST(LiftIf, ValuesAreLiftedOncePerCombinationInOrder) {
  V c = var("c"), d = var("d"), x = var("x"), y = var("y"), z = var("z"), u = var("u"), w = var("v");
  std::vector<std::string> calls;
  // Records each combination it is given and returns a constant, since this part of the test only
  // looks at the calls.
  auto collect = [&](const std::vector<V>& vs) {
    calls.push_back(shownAll(vs));
    return V::VFreeVar(s::userIdentifier("k"), {});
  };
  (void)lift_if::liftIfValues({ite(c, x, y), z, ite(d, u, w)}, collect);
  // Two conditionals with two branches each give four combinations; `z` is the same in all of
  // them. The first conditional changes slowest: both branches of `d` are visited under `x` before
  // `y` is reached.
  EXPECT_EQ(calls, (std::vector<std::string>{shownAll({x, z, u}), shownAll({x, z, w}), shownAll({y, z, u}), shownAll({y, z, w})}));

  calls.clear();
  (void)lift_if::liftIfValues({}, collect);
  // With no values there is still one combination, the empty one, so the continuation runs once
  // and records an empty string.
  EXPECT_EQ(calls, std::vector<std::string>{""});

  // Unlike `collect`, this keeps the values in its result, so the shape of the rebuilt tree can be
  // checked.
  auto kList = [](const std::vector<V>& vs) {
    std::vector<VArg> args;
    for (const V& v : vs) args.push_back(ex(v));
    return V::VFreeVar(s::userIdentifier("k"), args);
  };
  auto kOf = [&](std::vector<V> vs) { return kList(vs); };
  EXPECT_EQ(shown(lift_if::liftIfValues({ite(c, x, y), z}, kList)), shown(ite(c, kOf({x, z}), kOf({y, z}))));
}

// The empty dimension list comes first, so these are operations on rank-zero tensors, that is, on
// single numbers.
V tensorOp2(const Builtin& b, V x, V y) { return app(b, {dims({}), ex(std::move(x)), ex(std::move(y))}); }
// Goes through the typed view and `fromBoolValue`, so the expected values are put together by the
// shared conversion code and not by hand.
V andV(V x, V y) { return fromBoolValue(VAnd{TensorOp2Args<V>{lift_if::detail::rankZeroDims(), std::move(x), std::move(y)}}); }
V orV(V x, V y) { return fromBoolValue(VOr{TensorOp2Args<V>{lift_if::detail::rankZeroDims(), std::move(x), std::move(y)}}); }
V notV(V x) { return fromBoolValue(VNot{TensorOp1Args<V>{lift_if::detail::rankZeroDims(), std::move(x)}}); }

TEST(LiftIf, UnfoldIfBuildsTheConnectivesAndLogsOneLineAtMaxDetail) {
  V c = var("c"), x = var("x"), y = var("y");
  IfArgs<V> args{im(boolType()), c, x, y};
  // `if c then x else y` becomes `(c and x) or (not c and y)`.
  V expected = orV(andV(c, x), andV(notV(c), y));
  // The result must not depend on the logging level; only the number of messages may. Both
  // versions of `unfoldIf` are held to the same result and differ in the prefix of their line.
  for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::MidDetail}) {
    RecordingLogger logger(level);
    EXPECT_EQ(shown(lift_if::unfoldIf(logger, NamedBoundCtx(), args)), shown(expected));
    RecordingLogger elim(level);
    EXPECT_EQ(shown(lift_min_max::unfoldIf(elim, NamedBoundCtx(), args)), shown(expected));
    if (level == LoggingLevel::MaxDetail) {
      ASSERT_EQ(logger.messages.size(), 1u);
      EXPECT_THAT(logger.messages[0], testing::StartsWith("unfold-if "));
      ASSERT_EQ(elim.messages.size(), 1u);
      EXPECT_THAT(elim.messages[0], testing::StartsWith("elim-if "));
    } else {
      EXPECT_TRUE(logger.messages.empty());
      EXPECT_TRUE(elim.messages.empty());
    }
  }
  // The line is built only when it is written: a variable outside the (empty) context cannot be
  // printed by name, and below MaxDetail nothing tries.
  IfArgs<V> outside{im(boolType()), V::VBoundVar(Lv(5)), x, y};
  RecordingLogger quiet(LoggingLevel::MidDetail);
  (void)lift_if::unfoldIf(quiet, NamedBoundCtx(), outside);
  RecordingLogger loud(LoggingLevel::MaxDetail);
  // An error has to occur here, because printing level 5 in an empty context fails. The quiet call
  // above, with the same arguments, gets through since it never builds the line.
  EXPECT_NE(test::developerErrorText([&] { lift_if::unfoldIf(loud, NamedBoundCtx(), outside); }), "<no developer error>");
  // Known conditions reduce.
  RecordingLogger logger(LoggingLevel::NoDetail);
  // With the condition `true`, `(true and x) or (not true and y)` reduces to `x`, so no connective
  // is left.
  EXPECT_EQ(shown(lift_if::unfoldIf(logger, NamedBoundCtx(), IfArgs<V>{im(boolType()), boolean(true), x, y})), shown(x));
}

V compare(s::ComparisonOp op, V a, V b) {
  return fromBoolValue(VCompareRatTensorPointwise{op, TensorOp2Args<V>{dims({}), std::move(a), std::move(b)}});
}

TEST(LowerNot, PushesTheNegationDown) {
  V a = var("a"), b = var("b");
  // Negating swaps the operator and leaves the operands in place: `a <= b` turns into `a > b`, and
  // `b < a` into `b >= a`.
  V p = compare(s::ComparisonOp::Le, a, b), q = compare(s::ComparisonOp::Lt, b, a);
  V conj = andV(p, q);
  // One element of the boolean tensor variable `t`. Its value is unknown, so a negation can be
  // pushed no further.
  V element = fromBoolValue(VBoolAt{AtTensorArgs<V>{im(boolType()), im(nat(2)), im(dimsValue({})), var("t"), idx(0)}});
  std::vector<std::string> fellBack;
  // Records the value and wraps it in a visible name, so the test sees both that the fallback was
  // used and what it was given.
  std::function<V(const V&)> fallback = [&](const V& v) {
    fellBack.push_back(shown(v));
    return V::VFreeVar(s::userIdentifier("fallback"), {ex(v)});
  };
  struct Case {
    std::string name;
    V input;
    V expected;
  };
  // `input` is the operand, so each row shows the negation of its input. For `not conj` the result
  // is `conj` with its parts untouched. For `p and not q` the conjunction turns into a
  // disjunction, `p` becomes `a > b`, and the two negations on `q` cancel.
  std::vector<Case> cases{
      {"double negation removed without looking inside", notV(conj), conj},
      {"conjunction", andV(p, notV(q)), orV(compare(s::ComparisonOp::Gt, a, b), q)},
      {"disjunction", orV(p, q), andV(compare(s::ComparisonOp::Gt, a, b), compare(s::ComparisonOp::Ge, b, a))},
      {"true", boolean(true), boolean(false)},
      {"false", boolean(false), boolean(true)},
      {"comparison keeps its operands", p, compare(s::ComparisonOp::Gt, a, b)},
      {"conditional negates both branches",
       fromBoolValue(VBoolIf{IfArgs<V>{im(boolType()), var("c"), p, q}}),
       fromBoolValue(VBoolIf{IfArgs<V>{im(boolType()), var("c"), compare(s::ComparisonOp::Gt, a, b), compare(s::ComparisonOp::Ge, b, a)}})},
      {"element of a boolean tensor goes to the fallback whole", element, V::VFreeVar(s::userIdentifier("fallback"), {ex(element)})},
  };
  for (const auto& c : cases) {
    RecordingLogger logger;
    // The dimensions `{3}` differ from those inside the operands and occur in none of the expected
    // values.
    V out = lowerNot(logger, Lv(0), fallback, TensorOp1Args<V>{dims({3}), c.input});
    EXPECT_EQ(shown(out), shown(c.expected)) << c.name;
    // One message per call from outside, even when the negation goes on into two branches or
    // operands.
    EXPECT_EQ(logger.count("push-not"), 1u) << c.name;
  }
  // Checked after the loop over all cases: only the tensor element reached the fallback, and it
  // did so once.
  EXPECT_EQ(fellBack, std::vector<std::string>{shown(element)});

  RecordingLogger quiet(LoggingLevel::MidDetail);
  (void)lowerNot(quiet, Lv(0), fallback, TensorOp1Args<V>{dims({}), p});
  EXPECT_TRUE(quiet.messages.empty());
  // A number is not a boolean value, so the typed view refuses it before any rewrite.
  EXPECT_THAT(test::developerErrorText([&] { lowerNot(quiet, Lv(0), fallback, TensorOp1Args<V>{dims({}), nat(1)}); }),
              HasSubstr("ill-typed Bool expression:"));
}

TEST(LowerNot, NegatedQuantifierFlipsAndNegatesItsPredicateLazily) {
  // forall x. x <= x, the predicate a closure over no environment.
  Expr<Builtin> body = normApp(test::builtin(s::BuiltinFunction{s::CompareRatTensorPointwise{s::ComparisonOp::Le}}),
                               {ExprArg<Builtin>{noProvenance, s::implicitArgVisibility, s::Irrelevant, test::builtin(s::BuiltinConstructor{s::Nil{}})},
                                test::ex(test::bv(0)), test::ex(test::bv(0))});
  ValueBinder<Builtin> binder{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant, ratType()};
  // The closure has an empty environment; both operands of the body are index 0, the variable the
  // quantifier binds.
  V forall = fromBoolValue(VQuantifyRatTensor{s::Quantifier::Forall, dims({}), binder, Closure<Builtin>{{}, body}});
  RecordingLogger logger;
  // The fallback returns its argument unchanged.
  V negated = lowerNot(logger, Lv(0), [](const V& v) { return v; }, TensorOp1Args<V>{dims({}), forall});
  BoolValue view = toBoolValue(negated);
  const auto* q = std::get_if<VQuantifyRatTensor>(&view);
  ASSERT_NE(q, nullptr);
  // `not (forall x. P x)` is `exists x. not (P x)`.
  EXPECT_EQ(q->quantifier, s::Quantifier::Exists);
  // The body is `Not` of the old body, unevaluated.
  const auto* app = q->closure.body.asApp();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(app->fun, test::builtin(s::BuiltinFunction{s::Not{}}));
  // `Not` takes the dimensions at index 0 and its operand at index 1. The operand must be the very
  // body the closure had before.
  EXPECT_EQ(app->args[1].expr, body);
  EXPECT_EQ(app->args[0].relevance, s::Irrelevant);
  // Applying the new predicate evaluates to the negated comparison.
  FreeCtx<Builtin> ctx;
  // Evaluation happens only now, with `a` for the bound variable.
  V applied = evalClosure<Builtin>(logger, FreeEnv<Builtin>(ctx), q->closure, EnvBinder{}, var("a"));
  V original = evalClosure<Builtin>(logger, FreeEnv<Builtin>(ctx), Closure<Builtin>{{}, body}, EnvBinder{}, var("a"));
  // The other route to the same value: evaluate the old predicate at `a` first, then negate the
  // result. Both orders have to agree.
  V expected = evalNot<Builtin>(logger, TensorOp1Args<V>{dims({}), original});
  EXPECT_EQ(shown(applied), shown(expected));
}

TEST(LiftMinMax, PushesTheContinuationThroughAMinimumOneLevelDeep) {
  V x = var("x"), y = var("y");
  auto ratOp = [&](const s::BuiltinFunction& f, V a, V b) {
    return tensorOp2(Builtin{f}, std::move(a), std::move(b));
  };
  V min = ratOp(s::Min{s::MinDomain::MinRatTensor}, x, y);
  V max = ratOp(s::Max{s::MaxDomain::MaxRatTensor}, x, y);
  std::vector<std::string> seen;
  // Notes every value handed to the continuation before applying `k`, so the test can count the
  // calls and see their order.
  auto kk = [&](const V& v) {
    seen.push_back(shown(v));
    return k(v);
  };
  // `min x y` becomes `min (k x) (k y)`, with the continuation run on the left operand first.
  EXPECT_EQ(shown(lift_min_max::liftMinMax(min, kk)), shown(ratOp(s::Min{s::MinDomain::MinRatTensor}, k(x), k(y))));
  EXPECT_EQ(seen, (std::vector<std::string>{shown(x), shown(y)}));
  // Any other form goes to the continuation whole and once. The maximum is among them: despite the
  // name, `liftMinMax` splits only minima.
  for (const V& other : {max, ratOp(s::Add{s::AddDomain::AddRatTensor}, x, y), rats({}, {1})}) {
    seen.clear();
    EXPECT_EQ(shown(lift_min_max::liftMinMax(other, kk)), shown(k(other)));
    EXPECT_EQ(seen.size(), 1u);
  }
  EXPECT_THAT(test::developerErrorText([&] { lift_min_max::liftMinMax(boolean(true), kk); }),
              HasSubstr("ill-typed RatTensor expression:"));
}

TEST(Variable, CreatesTheUserVariableOrRefusesItsName) {
  // Names the property that the duplicate-name error must report as its site.
  DeclarationSite property{s::userIdentifier("p"), noProvenance};
  V ratTensor = app(s::BuiltinType{s::TensorType{}}, {ex(ratType()), ex(dimsValue({2}))});
  V ratScalar = app(s::BuiltinType{s::TensorType{}}, {ex(ratType()), ex(dimsValue({}))});
  V neutralDims = app(s::BuiltinType{s::TensorType{}}, {ex(ratType()), ex(V::VBoundVar(Lv(0)))});
  auto binder = [](const std::string& name, V type) {
    return ValueBinder<Builtin>{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, std::move(type)};
  };
  // The second argument lists the names already in scope, and here it is empty. The result pairs
  // the variable's name with the dimensions of its tensor type.
  auto [name, ds] = createUserVar(property, {}, binder("x", ratTensor));
  EXPECT_EQ(name, "x");
  EXPECT_EQ(shown(ds), shown(dimsValue({2})));
  // An unnamed entry in the list cannot clash, and `y` differs from `x`, so the name is accepted.
  EXPECT_EQ(shown(createUserVar(property, {std::nullopt, "y"}, binder("x", ratScalar)).second), shown(dimsValue({})));
  // The dimensions need not be a literal list: a bound variable in their place is returned as it
  // stands.
  EXPECT_EQ(shown(createUserVar(property, {}, binder("x", neutralDims)).second), shown(V::VBoundVar(Lv(0))));

  // A repeated name is the user error, even when the type would be refused too.
  try {
    // Both the name and the type are wrong here, so the error that arrives shows that the name is
    // checked first.
    createUserVar(property, {"x"}, binder("x", natType()));
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    const auto* dup = e.as<errors::DuplicateQuantifierNames>();
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->name, "x");
    EXPECT_EQ(dup->site.identifier, s::userIdentifier("p"));
  }
  // With no clash, the same binder is refused for its type.
  EXPECT_THAT(test::developerErrorText([&] { createUserVar(property, {}, binder("x", natType())); }),
              HasSubstr("Unexpected quantifier type: Nat"));
  // The type is acceptable here, so the missing name is the only reason left to refuse the binder.
  ValueBinder<Builtin> unnamed{noProvenance, s::BinderDisplayForm{s::OnlyType{}, false}, s::Explicit, s::Relevant, ratTensor};
  EXPECT_THAT(test::developerErrorText([&] { createUserVar(property, {}, unnamed); }),
              HasSubstr("Binder unexpectedly does not appear to have a name"));
}

TEST(Arity, CountsSyntacticallyOnly) {
  using test::E;
  auto piOf = [](Visibility v, E body) {
    return E::Pi(noProvenance, test::binder("x", test::type0(), v), std::move(body));
  };
  // Four nested function types with implicit, explicit, instance and explicit binders.
  E chain = piOf(s::Implicit(false), piOf(s::Explicit, piOf(s::Instance(false), piOf(s::Explicit, test::type0()))));
  // Only the two explicit binders count, but the implicit and instance ones do not stop the count.
  EXPECT_EQ(explicitArityFromType(chain), 2);
  EXPECT_EQ(explicitArityFromType(test::type0()), 0);
  // The name `F` is not looked up, so whatever it might stand for adds nothing.
  EXPECT_EQ(explicitArityFromType(test::fv("F")), 0);
  // A Pi inside a binder's type does not count.
  EXPECT_EQ(explicitArityFromType(E::Pi(noProvenance, test::binder("f", chain), test::type0())), 1);
  EXPECT_EQ(lamArity(test::lam(test::lam(test::bv(0)))), 2);
  // The count stops at the `let`: the lambda in its body is not reached, which leaves 1.
  EXPECT_EQ(lamArity(test::lam(test::let(test::type0(), test::lam(test::bv(0))))), 1);
  EXPECT_EQ(lamArity(test::fv("f")), 0);
}

}  // namespace
}  // namespace quorlan
