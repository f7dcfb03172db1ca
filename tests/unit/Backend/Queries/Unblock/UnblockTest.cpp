// Unblocking of assertion operands and purification of assertions, over hand-built values of the
// standard vocabulary: what is rewritten and evaluated again, what the caller's actions see, the
// order of lifted conditionals, the rewriting of minimum and maximum, and the internal errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/Unblock/Purify.hpp"
#include "Backend/Queries/Unblock/Unblock.hpp"
#include "Compile/LiftIf.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"

namespace quorlan::unblocktest {
namespace {

using namespace quorlan::evaltest;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::RecordingLogger;
using syntax::ComparisonOp;
using unblock::Depth;

// Bound variables: x at level 0, y at level 1 (the names the printer uses).
NamedBoundCtx names() { return NamedBoundCtx().cons(std::string("x")).cons(std::string("y")); }
V bound(std::int64_t level) { return V::VBoundVar(Lv(level)); }
const V x = bound(0);
const V y = bound(1);

V ite(const V& type, V c, V a, V b) { return lift_if::mkIIf(lift_if::IIf{im(type), ex(std::move(c)), std::move(a), std::move(b)}); }
TensorOp2Args<V> scalar2(V a, V b) { return TensorOp2Args<V>{dims({}), std::move(a), std::move(b)}; }
V add(V a, V b) { return fromRatTensorValue(VAddRatTensor{scalar2(std::move(a), std::move(b))}); }
V minV(V a, V b) { return fromRatTensorValue(VMinRatTensor{scalar2(std::move(a), std::move(b))}); }
V maxV(V a, V b) { return fromRatTensorValue(VMaxRatTensor{scalar2(std::move(a), std::move(b))}); }
V net(const std::string& f, V input) { return fromRatTensorValue(VNetworkApp{syntax::userIdentifier(f), std::move(input)}); }
V cmp(ComparisonOp op, V a, V b) { return fromBoolValue(VCompareRatTensorPointwise{op, scalar2(std::move(a), std::move(b))}); }
V orV(V a, V b) { return fromBoolValue(VOr{scalar2(std::move(a), std::move(b))}); }
V andV(V a, V b) { return fromBoolValue(VAnd{scalar2(std::move(a), std::move(b))}); }

// Actions that record their calls: a bound variable stands for the literal 10 times its level plus
// one, and every network application for the variable y.
struct RecordingActions {
  std::vector<std::string> calls;
  unblock::UnblockingActions actions() {
    return unblock::UnblockingActions{
        [this](Lv lv) {
          calls.push_back("var " + std::to_string(lv.unLv));
          return rats({2}, {mpq_class(10 * lv.unLv + 1), mpq_class(10 * lv.unLv + 2)});
        },
        [this](const std::string& name, const V& input) {
          calls.push_back("net " + name + " " + showValue(input));
          return y;
        }};
  }
};

struct Fixture {
  RecordingLogger logger{LoggingLevel::MaxDetail};
  FreeEnv<Builtin> freeEnv;
  unblock::UnblockEnv env{logger, freeEnv, [] { return names(); }};
  RecordingActions recorder;
};

std::string unexpectedText(const std::function<void()>& f) { return developerErrorText(f); }

TEST(Unblock, BooleanAtomsAreRewrittenOrRejected) {
  Fixture fx;
  // A natural comparison on a conditional keeps the conditional and evaluates its leaves.
  V cond = var("c");
  V natCmp = fromBoolValue(VCompareNat{ComparisonOp::Le, Op2Args<V>{ite(natType(), cond, nat(1), nat(2)), nat(2)}});
  EXPECT_VALUE_EQ(unblock::unblockBoolExpr(fx.env, natCmp), ite(natType(), cond, boolean(true), boolean(true)));

  // An index variable as an operand of an index comparison cannot be unblocked.
  V idxCmp = fromBoolValue(VCompareIndex{ComparisonOp::Le, IndexComparisonArgs<V>{im(nat(3)), im(nat(3)), x, idx(1)}});
  std::string err = unexpectedText([&] { unblock::unblockBoolExpr(fx.env, idxCmp); });
  EXPECT_THAT(err, HasSubstr("unblocking"));
  EXPECT_THAT(err, HasSubstr("unexpected expression"));

  // Forms that are returned unchanged make no progress.
  struct Case {
    std::string name;
    V value;
  };
  std::vector<Case> stuck{
      {"literal", boolean(true)},
      {"negation", fromBoolValue(VNot{TensorOp1Args<V>{dims({}), var("b")}})},
      {"conjunction", andV(var("a"), var("b"))},
      {"rational comparison", cmp(ComparisonOp::Le, x, rat(1))},
  };
  for (const Case& c : stuck) {
    Fixture f;
    EXPECT_THAT(developerErrorText([&] { unblock::unblockBoolExpr(f.env, c.value); }),
                HasSubstr("Failed to unblock expression:"))
        << c.name;
  }
}

TEST(Unblock, DepthDecidesWhetherAVariableIsReplaced) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, x), x);
  EXPECT_TRUE(fx.recorder.calls.empty());

  // The tensor of a reduction is unblocked below the variable level, so the variable is replaced
  // and the sum evaluated again: 1 + 2.
  V sum = fromRatTensorValue(VReduceAddRatTensor{TensorOp2Args<V>{dims({2}), rat(0), x}});
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, sum), rat(3));
  EXPECT_EQ(fx.recorder.calls, std::vector<std::string>{"var 0"});
}

TEST(Unblock, SharedOperationsAreWalkedOncePerCache) {
  // v(k+1) = v(k) + v(k): 40 levels, each reading its operand twice. Met anew at every occurrence
  // this would be 2^40 walks; with a cache every node is walked once, and the variable under the
  // sum is replaced once. The first walks go to the cache's short list, the later ones to its table.
  RecordingLogger quiet(LoggingLevel::NoDetail);
  FreeEnv<Builtin> freeEnv;
  unblock::UnblockEnv env{quiet, freeEnv, [] { return names(); }};
  RecordingActions recorder;
  unblock::UnblockCache cache;
  unblock::UnblockingActions actions = recorder.actions();
  actions.cache = &cache;
  V v = fromRatTensorValue(VReduceAddRatTensor{TensorOp2Args<V>{dims({2}), rat(0), x}});
  mpq_class expected(3);
  std::optional<V> early;  // a level walked before the cache outgrew its short list
  for (int k = 0; k < 40; ++k) {
    v = add(v, v);
    expected *= 2;
    if (k == 2) early = v;
  }
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(env, actions, Depth::VarLevel, v), rat(expected));
  EXPECT_EQ(recorder.calls, std::vector<std::string>{"var 0"});
  // Met again at the same depth, a side or any level of it is taken from the cache; at the other
  // depth it is a walk of its own.
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(env, actions, Depth::VarLevel, v), rat(expected));
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(env, actions, Depth::VarLevel, *early), rat(24));
  EXPECT_EQ(recorder.calls.size(), 1u);
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(env, actions, Depth::NonVarLevel, v), rat(expected));
  EXPECT_EQ(recorder.calls.size(), 2u);
}

TEST(Unblock, NetworkApplicationsGoToTheCallerWithTheirInputUnchanged) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  V input = add(x, rat(1));
  V result = unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, add(net("f", input), rat(2)));
  EXPECT_EQ(fx.recorder.calls, std::vector<std::string>{"net f " + showValue(input)});
  EXPECT_VALUE_EQ(result, evalAddRatTensor<Builtin>(fx.logger, scalar2(y, rat(2))));
}

TEST(Unblock, ConditionalsAreLiftedLeftOperandOutermost) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  V c = var("c"), d = var("d");
  V value = add(ite(ratType(), c, rat(1), rat(2)), ite(ratType(), d, rat(10), rat(20)));
  V expected = ite(ratType(), c, ite(ratType(), d, rat(11), rat(21)), ite(ratType(), d, rat(12), rat(22)));
  EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, value), expected);

  // Minimum and maximum are left to purification.
  for (const V& m : {minV(x, rat(1)), maxV(x, rat(1))}) {
    EXPECT_VALUE_EQ(unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, m), m);
  }
  EXPECT_TRUE(fx.recorder.calls.empty());
}

TEST(Unblock, AStackWhoseSizeIsAParameterIsUnexpected) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  V stack = accessStackTensor<V>().mkExpr(StackTensorArgs<V>{im(ratType()), var("n"), im(dimsValue({})), {rat(1)}});
  EXPECT_THAT(unexpectedText([&] { unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, stack); }),
              HasSubstr("unblocking"));
}

TEST(Unblock, EntryAndExitLinesStandAtTheSameIndentation) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  (void)unblock::unblockRatTensorValue(fx.env, actions, Depth::VarLevel, add(x, rat(1)));
  ASSERT_GE(fx.logger.messages.size(), 4u);
  const auto& m = fx.logger.messages;
  EXPECT_THAT(m.front(), StartsWith("unblock-entry "));
  EXPECT_THAT(m.back(), StartsWith("unblock-exit  "));
  // The nested calls on the operands stand one level deeper, between the outer pair.
  EXPECT_THAT(m[1], testing::Not(StartsWith("unblock-entry ")));
  EXPECT_THAT(m[1], HasSubstr("unblock-entry "));
  EXPECT_EQ(fx.logger.getCallDepth(), 0);
}

// ---- Purification ------------------------------------------------------------------------------

std::string purifyStatus(const RecordingLogger& logger) {
  for (const auto& t : logger.trimmed()) {
    if (t.rfind("status: ", 0) == 0) return t;
  }
  return "(no status)";
}

TEST(Purify, PureComparisonsComeBackWithTheirUnblockedSides) {
  Fixture fx;
  auto actions = fx.recorder.actions();
  auto result = unblock::tryPurifyAssertion(fx.env, actions, ComparisonOp::Le, scalar2(net("f", x), rat(0)));
  ASSERT_EQ(result.index(), 1u);
  const auto& sides = std::get<1>(result);
  EXPECT_VALUE_EQ(sides.tensorOp2Arg1, y);
  EXPECT_VALUE_EQ(sides.tensorOp2Arg2, rat(0));
  EXPECT_EQ(purifyStatus(fx.logger), "status: pure");

  // A comparison that evaluates to a literal is returned as a formula to compile, not rejected.
  Fixture lit;
  auto litActions = lit.recorder.actions();
  auto decided = unblock::tryPurifyAssertion(lit.env, litActions, ComparisonOp::Le, scalar2(rat(1), rat(2)));
  ASSERT_EQ(decided.index(), 0u);
  EXPECT_VALUE_EQ(std::get<0>(decided), boolean(true));
}

TEST(Purify, ImpuritiesAreRewrittenOneAtATime) {
  V a = bound(0), b = bound(1), c = var("c"), k = rat(5);
  struct Case {
    std::string name;
    ComparisonOp op;
    V lhs, rhs;
    V expected;
  };
  std::vector<Case> cases{
      {"min below: either operand", ComparisonOp::Lt, minV(a, b), k, orV(cmp(ComparisonOp::Lt, a, k), cmp(ComparisonOp::Lt, b, k))},
      {"min on the right is flipped", ComparisonOp::Le, k, minV(a, b),
       andV(cmp(ComparisonOp::Ge, a, k), cmp(ComparisonOp::Ge, b, k))},
      {"max below: both operands", ComparisonOp::Le, maxV(a, b), k, andV(cmp(ComparisonOp::Le, a, k), cmp(ComparisonOp::Le, b, k))},
      {"max above: either operand", ComparisonOp::Gt, maxV(a, b), k, orV(cmp(ComparisonOp::Gt, a, k), cmp(ComparisonOp::Gt, b, k))},
      {"two minima: the left first, the right kept", ComparisonOp::Le, minV(a, k), minV(b, k),
       orV(cmp(ComparisonOp::Le, a, minV(b, k)), cmp(ComparisonOp::Le, k, minV(b, k)))},
      {"min left before max right", ComparisonOp::Le, minV(a, k), maxV(b, k),
       orV(cmp(ComparisonOp::Le, a, maxV(b, k)), cmp(ComparisonOp::Le, k, maxV(b, k)))},
  };
  for (const Case& cs : cases) {
    Fixture fx;
    auto actions = fx.recorder.actions();
    auto result = unblock::tryPurifyAssertion(fx.env, actions, cs.op, scalar2(cs.lhs, cs.rhs));
    ASSERT_EQ(result.index(), 0u) << cs.name;
    EXPECT_VALUE_EQ(std::get<0>(result), cs.expected) << cs.name;
    EXPECT_EQ(purifyStatus(fx.logger), "status: impure") << cs.name;
  }

  // A conditional side becomes the connective form of a conditional over the two comparisons.
  Fixture fx;
  auto actions = fx.recorder.actions();
  auto result = unblock::tryPurifyAssertion(fx.env, actions, ComparisonOp::Le, scalar2(ite(ratType(), c, a, k), b));
  ASSERT_EQ(result.index(), 0u);
  RecordingLogger quiet(LoggingLevel::NoDetail);
  V expected = lift_if::unfoldIf(quiet, NamedBoundCtx(),
                                 IfArgs<V>{im(ratType()), c, cmp(ComparisonOp::Le, a, b), cmp(ComparisonOp::Le, k, b)});
  EXPECT_VALUE_EQ(std::get<0>(result), expected);
}

TEST(Purify, MinMaxThatCannotBeSplitSoundlyStops) {
  // Equality and disequality have no split.
  for (ComparisonOp op : {ComparisonOp::Eq, ComparisonOp::Ne}) {
    Fixture fx;
    auto actions = fx.recorder.actions();
    std::string err = developerErrorText([&] { unblock::tryPurifyAssertion(fx.env, actions, op, scalar2(maxV(x, y), rat(1))); });
    EXPECT_THAT(err, HasSubstr("Support for min/max with "));
    EXPECT_THAT(err, HasSubstr(" not yet implemented"));
  }
  // Over tensors "all of a, or all of b" is weaker than the element-wise minimum: with a = [0, 5],
  // b = [5, 0] and c = [1, 1] every element's minimum is below c, yet neither tensor is. The split
  // is refused rather than giving a wrong verdict.
  Fixture fx;
  auto actions = fx.recorder.actions();
  TensorOp2Args<V> vecArgs{dims({2}), fromRatTensorValue(VMinRatTensor{TensorOp2Args<V>{dims({2}), x, y}}), rats({2}, {1, 1})};
  EXPECT_THAT(developerErrorText([&] { unblock::tryPurifyAssertion(fx.env, actions, ComparisonOp::Le, vecArgs); }),
              HasSubstr("Support for min/max over tensors not yet implemented"));
}

}  // namespace
}  // namespace quorlan::unblocktest
