// Evaluation of tensor operations: pointwise operations with their structural cases and
// short-cuts, reductions, constant tensors, lookups, the tensor foreach and stacking, and the
// scalar form their results keep.

#include "Data/Builtin/Interface/EvalTensor.hpp"

#include <gtest/gtest.h>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using namespace evaltest;
using s::ComparisonOp;

// One silent logger is shared by all tests here. It has namespace scope, so the lambdas below that
// capture nothing can still use it.
SilentLoggerT logger;

// These builtins head the expected neutral applications. When a rule cannot compute, its result is
// the builtin applied to the dimension argument and the operands, and the tests rebuild exactly
// that with `app`.
const Builtin notB = s::Not{};
const Builtin orB = s::Or{};
const Builtin addB = s::Add{s::AddDomain::AddRatTensor};
const Builtin subB = s::Sub{s::SubDomain::SubRatTensor};
const Builtin divB = s::Div{s::DivDomain::DivRatTensor};
const Builtin minB = s::Min{s::MinDomain::MinRatTensor};
const Builtin maxB = s::Max{s::MaxDomain::MaxRatTensor};
const Builtin negB = s::Neg{s::NegDomain::NegRatTensor};
const Builtin powB = s::PowRat{};
const Builtin reduceAddB = s::ReduceAddRatTensor{};

using Op2 = Value<Builtin> (*)(Logger&, const TensorOp2Args<V>&);
// The dimension argument is given apart from the operands, so a test can pair a literal or stack
// with dimensions that disagree with its own shape.
V run(Op2 op, const VArg& d, const V& x, const V& y) { return op(logger, TensorOp2Args<V>{d, x, y}); }

// D0 is the dimension list of a scalar and D2 that of a vector of two. Both come from `dims`, so
// they are implicit and irrelevant like the arguments the rules build; the display shows these
// flags, and an argument made with `im` would not be interchangeable.
const VArg D0 = dims({});
const VArg D2 = dims({2});
const V x = var("x");

// ---- Pointwise operations ---------------------------------------------------------------------

TEST(EvalTensor, PointwiseBinaryOperations) {
  // c0 is a constant tensor kept as an application, not a literal, with a known dimension list. cz
  // has the free variable `n` as its dimensions, so a sum of the two shows whose dimensions
  // survive.
  V c0 = constTensorOf(im(ratType()), rat(0), dimsValue({2}));
  V cz = constTensorOf(im(ratType()), var("z"), var("n"));
  V d = var("d"), e = var("e"), a = var("a"), b = var("b"), c = var("c");
  auto add = [](VArg dd, V l, V r) { return app(addB, {std::move(dd), ex(std::move(l)), ex(std::move(r))}); };
  // One row of the table: `op` is applied to `dims`, `left` and `right`, and the display of the
  // result must equal that of `expected`.
  struct Case {
    const char* name;
    Op2 op;
    VArg dims;
    V left, right, expected;
  };
  // The stack rows show how a literal is split along its first dimension to meet a stack. For [x,
  // 1] + [2, 3] the pairs are x + 2, which stays neutral with an empty dimension list, and 1 + 3 =
  // 4. With [1, 1] both sums are literals, so the result collapses into the literal [3, 4] instead
  // of a stack. For division of literals, 1/2 by 3/4 is 4/6, reduced to 2/3. Subtraction and
  // division drop a neutral element only on the right, because 0 - x and 1 / x are not x.
  std::vector<Case> cases{
      {"false and x", evalAnd<Builtin>, D0, boolean(false), x, boolean(false)},
      {"x and true", evalAnd<Builtin>, D0, x, boolean(true), x},
      {"true and false", evalAnd<Builtin>, D0, boolean(true), boolean(false), boolean(false)},
      {"x or true", evalOr<Builtin>, D0, x, boolean(true), boolean(true)},
      {"x or false", evalOr<Builtin>, D0, x, boolean(false), x},
      {"x + constant 0", evalAddRatTensor<Builtin>, D2, x, c0, x},
      {"constant 0 * x", evalMulRatTensor<Builtin>, D2, c0, x, c0},
      {"x - 0", evalSubRatTensor<Builtin>, D0, x, rat(0), x},
      {"0 - x", evalSubRatTensor<Builtin>, D0, rat(0), x, app(subB, {D0, ex(rat(0)), ex(x)})},
      {"x / 1", evalDivRatTensor<Builtin>, D0, x, rat(1), x},
      {"1 / x", evalDivRatTensor<Builtin>, D0, rat(1), x, app(divB, {D0, ex(rat(1)), ex(x)})},
      {"x / 3/4", evalDivRatTensor<Builtin>, D0, rat(mpq_class(1, 2)), rat(mpq_class(3, 4)), rat(mpq_class(2, 3))},
      {"min never short-cuts", evalMinRatTensor<Builtin>, D0, x, rat(0), app(minB, {D0, ex(x), ex(rat(0))})},
      {"max never short-cuts", evalMaxRatTensor<Builtin>, D0, rat(0), x, app(maxB, {D0, ex(rat(0)), ex(x)})},
      {"min of literals", evalMinRatTensor<Builtin>, D2, rats({2}, {1, 5}), rats({2}, {3, 2}), rats({2}, {1, 2})},
      {"max of literals", evalMaxRatTensor<Builtin>, D2, rats({2}, {1, 5}), rats({2}, {3, 2}), rats({2}, {3, 5})},
      // A dense literal of zeros has no constant element.
      {"dense zeros + x", evalAddRatTensor<Builtin>, D2, rats({2}, {0, 0}), x, add(D2, rats({2}, {0, 0}), x)},
      // Two constant tensors combine structurally, keeping the left one's type and dimensions.
      {"constant 0 + constant z", evalAddRatTensor<Builtin>, D2, c0, cz,
       constTensorOf(im(ratType()), var("z"), dimsValue({2}))},
      {"stack [x, 1] + [2, 3]", evalAddRatTensor<Builtin>, D2, stackOf(ratType(), 2, {}, {x, rat(1)}),
       rats({2}, {2, 3}), stackOf(ratType(), 2, {}, {add(dims({}), x, rat(2)), rat(4)})},
      {"stack [1, 1] + [2, 3]", evalAddRatTensor<Builtin>, D2, stackOf(ratType(), 2, {}, {rat(1), rat(1)}),
       rats({2}, {2, 3}), rats({2}, {3, 4})},
      {"[2, 3] + stack [x, 1]", evalAddRatTensor<Builtin>, D2, rats({2}, {2, 3}),
       stackOf(ratType(), 2, {}, {x, rat(1)}), stackOf(ratType(), 2, {}, {add(dims({}), rat(2), x), rat(4)})},
      // Pairing stops at the shorter stack; the result keeps the left stack's first dimension.
      {"stacks of 3 and 2", evalAddRatTensor<Builtin>, dims({3}), stackOf(ratType(), 3, {}, {a, b, c}),
       stackOf(ratType(), 2, {}, {d, e}), stackOf(ratType(), 3, {}, {add(dims({}), a, d), add(dims({}), b, e)})},
      {"false implies x", evalImplies<Builtin>, D0, boolean(false), x, boolean(true)},
      {"p implies q", evalImplies<Builtin>, D0, var("p"), var("q"),
       app(orB, {D0, ex(app(notB, {D0, ex(var("p"))})), ex(var("q"))})},
      {"x implies true", evalImplies<Builtin>, D0, x, boolean(true), boolean(true)},
      {"0 ^ 0", evalPowRat<Builtin>, D0, rat(0), nat(0), rat(1)},
      {"[2/3, -1] ^ 3", evalPowRat<Builtin>, D2, rats({2}, {mpq_class(2, 3), -1}), nat(3),
       rats({2}, {mpq_class(8, 27), -1})},
      {"2 ^ n", evalPowRat<Builtin>, D0, rat(2), var("n"), app(powB, {D0, ex(rat(2)), ex(var("n"))})},
      {"x ^ 2", evalPowRat<Builtin>, D0, x, nat(2), app(powB, {D0, ex(x), ex(nat(2))})},
  };
  for (const auto& c : cases) {
    // All rows fail at the same source line, so the trace is what tells which one it was.
    SCOPED_TRACE(c.name);
    EXPECT_VALUE_EQ(run(c.op, c.dims, c.left, c.right), c.expected);
  }
}

TEST(EvalTensor, PointwiseComparisonGivesBooleansAndNeverShortCuts) {
  // The comparison operator is an extra parameter of the evaluator, so its signature does not fit
  // `Op2` and `run` cannot be used.
  auto cmp = [](ComparisonOp op, V l, V r, VArg d) { return evalCompareRatTensor(logger, op, TensorOp2Args<V>{d, l, r}); };
  // The operands are rational and the result is boolean: 1 < 2 gives true and 2 < 2 gives false,
  // collected in one literal of the same shape.
  EXPECT_VALUE_EQ(cmp(ComparisonOp::Lt, rats({2}, {1, 2}), rats({2}, {2, 2}), D2), bools({2}, {true, false}));
  EXPECT_VALUE_EQ(cmp(ComparisonOp::Ge, rat(3), rat(3), D0), boolean(true));
  // The neutral form carries the operator inside its builtin, so a rule that lost or swapped it
  // would show here.
  EXPECT_VALUE_EQ(cmp(ComparisonOp::Le, x, rat(0), D0),
                  app(Builtin{s::CompareRatTensorPointwise{ComparisonOp::Le}}, {D0, ex(x), ex(rat(0))}));
}

TEST(EvalTensor, PointwiseUnaryOperationsPushIntoStructure) {
  auto notOf = [](VArg d, V v) { return evalNot(logger, TensorOp1Args<V>{std::move(d), std::move(v)}); };
  EXPECT_VALUE_EQ(notOf(D0, boolean(true)), boolean(false));
  // Negation works on each element of a dense literal: 1 becomes -1 and -2 becomes 2.
  EXPECT_VALUE_EQ(evalNegRatTensor(logger, TensorOp1Args<V>{D2, rats({2}, {1, -2})}), rats({2}, {-1, 2}));
  EXPECT_VALUE_EQ(notOf(D0, x), app(notB, {D0, ex(x)}));
  // A stack stays a stack, even when all its elements become literals.
  EXPECT_VALUE_EQ(notOf(D2, stackOf(boolType(), 2, {}, {x, boolean(true)})),
                  stackOf(boolType(), 2, {}, {app(notB, {dims({}), ex(x)}), boolean(false)}));
  // This differs from the binary case, where the stack [1, 1] plus the literal [2, 3] becomes a
  // literal. The unary rule rebuilds the stack around its new elements and does not try to merge
  // them.
  EXPECT_VALUE_EQ(notOf(D2, stackOf(boolType(), 2, {}, {boolean(true), boolean(false)})),
                  stackOf(boolType(), 2, {}, {boolean(false), boolean(true)}));
  // The operation goes to the single repeated value, and the type and dimension arguments are
  // carried over, so the tensor is not expanded.
  EXPECT_VALUE_EQ(notOf(D2, constTensorOf(im(boolType()), boolean(true), dimsValue({2}))),
                  constTensorOf(im(boolType()), boolean(false), dimsValue({2})));
  // Without a first dimension the structure is opaque.
  V stack = stackOf(boolType(), 2, {}, {x, boolean(true)});
  // The dimension argument decides whether the rule looks inside: with D0 the whole stack is kept
  // as the operand, although it has two elements.
  EXPECT_VALUE_EQ(notOf(D0, stack), app(notB, {D0, ex(stack)}));
}

TEST(EvalTensor, ArithmeticFailuresOfLiterals) {
  // A single zero divisor is enough: 1 / 3 is fine, but 2 / 0 in the second place fails the whole
  // operation.
  EXPECT_EQ(arithmeticErrorText([] { (void)run(evalDivRatTensor<Builtin>, D2, rats({2}, {1, 2}), rats({2}, {3, 0})); }),
            "Arithmetic error: division by zero");
  EXPECT_EQ(arithmeticErrorText([] { (void)run(evalDivRatTensor<Builtin>, D0, rat(1), rat(0)); }),
            "Arithmetic error: division by zero");
  // 2 to the power 2^40 would need more than 10^12 binary digits, so the rule has to refuse before
  // it starts to compute.
  EXPECT_EQ(arithmeticErrorText([] { (void)run(evalPowRat<Builtin>, D0, rat(2), nat(std::int64_t{1} << 40)); }),
            "Arithmetic error: power too large to compute exactly");
  // Bases 0, 1 and -1 never grow, whatever the exponent.
  const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
  // The exponent is 2^63 - 1, which is odd, so -1 stays -1 while 1 stays 1. An even exponent would
  // turn the first element into 1.
  EXPECT_VALUE_EQ(run(evalPowRat<Builtin>, D2, rats({2}, {-1, 1}), nat(huge)), rats({2}, {-1, 1}));
  EXPECT_VALUE_EQ(run(evalPowRat<Builtin>, D0, rat(0), nat(huge)), rat(0));
  // A negative exponent breaks the precondition of the rule and is reported as a developer error,
  // not as an arithmetic one. The helper returns the fixed text "no developer error" when nothing
  // is thrown, so comparing against it checks that an error came, whatever its message.
  EXPECT_NE(developerErrorText([] { (void)run(evalPowRat<Builtin>, D0, rat(2), nat(-1)); }), "no developer error");
}

TEST(EvalTensor, ShapesOutsideTheContractAreDeveloperErrors) {
  // Two literals are combined element by element, so shapes [2] and [3] have no valid pairing.
  EXPECT_NE(developerErrorText([] { (void)run(evalAddRatTensor<Builtin>, D2, rats({2}, {1, 2}), rats({3}, {1, 2, 3})); }),
            "no developer error");
  // A literal without a first dimension cannot be split against a stack.
  EXPECT_NE(developerErrorText([] { (void)run(evalAddRatTensor<Builtin>, D2, rat(1), stackOf(ratType(), 2, {}, {x, x})); }),
            "no developer error");
}

// ---- Reductions -------------------------------------------------------------------------------

TEST(EvalTensor, Reductions) {
  // The first variable is held in `s0` because `s` already names the syntax namespace.
  V y = var("y"), s0 = var("s"), t = var("t");
  // 0 + x is short-cut to x, leaving the neutral x + y with the element dimensions.
  EXPECT_VALUE_EQ(run(evalReduceAddRatTensor<Builtin>, D2, rat(0), stackOf(ratType(), 2, {}, {x, y})),
                  app(addB, {dims({}), ex(x), ex(y)}));
  // With no elements to combine, the start value itself comes back. `sameNode` is stricter than
  // the display comparison: it demands the very node that was passed in, not an equal copy.
  EXPECT_TRUE(run(evalReduceAddRatTensor<Builtin>, dims({0}), s0, stackOf(ratType(), 0, {}, {})).sameNode(s0));
  // A nil dimension list gives the tensor itself, unless both are literals.
  EXPECT_TRUE(run(evalReduceMulRatTensor<Builtin>, D0, s0, t).sameNode(t));
  // Both sides are scalar literals here, so the operation is carried out, 2 * 3 = 6, instead of
  // returning the tensor and losing the start value.
  EXPECT_VALUE_EQ(run(evalReduceMulRatTensor<Builtin>, D0, rat(2), rat(3)), rat(6));
  // A free variable of dimension [2] offers no elements to fold over, so the reduction stays
  // neutral and keeps its start value.
  EXPECT_VALUE_EQ(run(evalReduceMaxRatTensor<Builtin>, D2, rat(0), t), app(Builtin{s::ReduceMaxRatTensor{}}, {D2, ex(rat(0)), ex(t)}));
  // The start value takes part in the fold: the minimum of 10, 4, -1 and 7 is -1.
  EXPECT_VALUE_EQ(run(evalReduceMinRatTensor<Builtin>, dims({3}), rat(10), rats({3}, {4, -1, 7})), rat(-1));
  EXPECT_VALUE_EQ(run(evalReduceOrTensor<Builtin>, D2, boolean(false), bools({2}, {false, true})), boolean(true));

  // Reducing a stack of literal rows gives the same as reducing the whole literal.
  for (bool last : {true, false}) {
    // Three of the four entries are true, so the conjunction equals `last`. Running it with both
    // values shows that the final entry of the final row is really reached.
    V rows = stackOf(boolType(), 2, {2}, {bools({2}, {true, true}), bools({2}, {true, last})});
    V whole = bools({2, 2}, {true, true, true, last});
    EXPECT_VALUE_EQ(run(evalReduceAndTensor<Builtin>, dims({2, 2}), boolean(true), rows), boolean(last));
    EXPECT_VALUE_EQ(run(evalReduceAndTensor<Builtin>, dims({2, 2}), boolean(true), whole), boolean(last));
  }
}

// ---- Constant tensors, lookups and foreach ----------------------------------------------------

TEST(EvalTensor, ConstTensorBecomesAConstantLiteral) {
  // The type argument is rational in every call, even for the boolean value below. The kind of
  // literal that comes out follows the value, not the type argument.
  auto constant = [](V value, V ds) { return evalConstTensor(logger, ConstTensorArgs<V>{im(ratType()), value, ds}); };
  // The expected literal holds one shared value for the shape [2, 3]. A dense literal of six ones
  // would display differently, so this also checks that the compact form is kept.
  EXPECT_VALUE_EQ(constant(rat(1), dimsValue({2, 3})), IRatTensor<V>(s::ConstantTensor(s::TensorShape{2, 3}, mpq_class(1))));
  EXPECT_VALUE_EQ(constant(boolean(true), dimsValue({4})), IBoolTensorLiteral<V>(s::ConstantTensor(s::TensorShape{4}, true)));
  // Without a literal dimension list there is no shape to give the literal, so the application
  // stays as it was. The next check does the same for a value that is not a literal.
  EXPECT_VALUE_EQ(constant(rat(1), var("ds")), constTensorOf(im(ratType()), rat(1), var("ds")));
  EXPECT_VALUE_EQ(constant(x, dimsValue({2})), constTensorOf(im(ratType()), x, dimsValue({2})));
  // The value to repeat must be a scalar; one of shape [2] is rejected even though the dimension
  // list is a proper literal.
  std::string text = developerErrorText([&] { (void)constant(rats({2}, {1, 2}), dimsValue({3})); });
  EXPECT_NE(text.find("Non-zero dimensional tensor argument for ConstTensor"), std::string::npos) << text;
}

// The declared size is 3 and the remaining dimensions are empty whatever tensor is passed. Tests
// below use tensors of other shapes, and the results follow the tensor's own shape, not these
// arguments.
AtTensorArgs<V> lookup(V tensor, V index) {
  return AtTensorArgs<V>{im(ratType()), im(nat(3)), im(dimsValue({})), std::move(tensor), std::move(index)};
}

TEST(EvalTensor, AtTensorPushesIntoOperationsAndReadsStructure) {
  V z = var("z"), j = var("j"), a = var("a"), b = var("b");
  // Builds the lookup without evaluating it, for use in expected values.
  auto neutralAt = [](V t, V i) { return accessAtTensor<V>().mkExpr(lookup(std::move(t), std::move(i))); };
  // A pushed operation reuses the lookup's own argument for the remaining dimensions. That is why
  // this is made with `im` and not with `dims`, whose flags would display differently.
  VArg remaining = im(dimsValue({}));

  // Looking up a negation becomes the negation of a lookup: (-z) at 1 turns into -(z at 1).
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(app(negB, {dims({3}), ex(z)}), idx(1))),
                  app(negB, {remaining, ex(neutralAt(z, idx(1)))}));
  // Pushing does not need a literal index. Both operands get the same index `j`, and each lookup
  // then stays neutral by itself.
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(app(addB, {dims({3}), ex(a), ex(b)}), j)),
                  app(addB, {remaining, ex(neutralAt(a, j)), ex(neutralAt(b, j))}));
  // Pushed lookups that meet literals compute.
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(app(negB, {dims({3}), ex(rats({3}, {1, 2, 3}))}), idx(2))), rat(-3));

  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(rats({3}, {1, 2, 3}), idx(1))), rat(2));
  // Elements are stored row by row, so index 1 of the literal [[1, 2], [3, 4]] selects the second
  // row, [3, 4].
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(rats({2, 2}, {1, 2, 3, 4}), idx(1))), rats({2}, {3, 4}));
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(stackOf(ratType(), 3, {}, {a, b, z}), idx(2))), z);
  // The lookup only removes the first dimension, [3] becoming the empty list. The result remains a
  // constant tensor around `z`, not `z` itself.
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(constTensorOf(im(ratType()), z, dimsValue({3})), idx(0))),
                  constTensorOf(im(ratType()), z, dimsValue({})));
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(rats({3}, {1, 2, 3}), j)), neutralAt(rats({3}, {1, 2, 3}), j));
  EXPECT_VALUE_EQ(evalAtTensor(logger, lookup(z, idx(0))), neutralAt(z, idx(0)));
}

TEST(EvalTensor, AtTensorFailures) {
  // Valid indices of a stack of two are 0 and 1. The message reports size 2, taken from the stack,
  // although the lookup declares size 3.
  std::string stackText = developerErrorText([] { (void)evalAtTensor(logger, lookup(stackOf(ratType(), 2, {}, {x, x}), idx(2))); });
  EXPECT_NE(stackText.find("index 2"), std::string::npos) << stackText;
  EXPECT_NE(stackText.find("size 2"), std::string::npos) << stackText;
  EXPECT_NE(developerErrorText([] { (void)evalAtTensor(logger, lookup(rats({2}, {1, 2}), idx(-1))); }), "no developer error");
  // The failure of a pushed operation propagates unchanged.
  V division = app(divB, {D2, ex(rats({2}, {1, 2})), ex(rats({2}, {0, 1}))});
  // The lookup is pushed into both operands first, so the division that fails is 1 / 0, the pair
  // at index 0.
  EXPECT_EQ(arithmeticErrorText([&] { (void)evalAtTensor(logger, lookup(division, idx(0))); }),
            "Arithmetic error: division by zero");
}

TEST(EvalTensor, ForeachTensorStacksTheResultsInOrder) {
  RecordingEvalApp rec;
  // The recorder is captured by reference, so the calls of successive evaluations accumulate in
  // one list. The count below therefore has to be checked before the next evaluation adds its own
  // calls.
  auto foreach = [&rec](V n, V f) {
    return evalForeachTensor(logger, rec.fn(), ForeachTensorArgs<V>{im(ratType()), std::move(n), im(dimsValue({})), std::move(f)});
  };
  // Size 0 gives an empty stack, not an empty literal, and the function is not applied at all.
  EXPECT_VALUE_EQ(foreach(nat(0), var("f")), stackOf(ratType(), 0, {}, {}));
  EXPECT_TRUE(rec.calls.empty());
  // `ratOfIndex` maps index k to the rational k, so the results 0, 1 and 2 are all literals and
  // are merged into one literal.
  EXPECT_VALUE_EQ(foreach(nat(3), var("ratOfIndex")), rats({3}, {0, 1, 2}));
  // This must stop the test on failure, since the loop indexes into the recorded calls.
  ASSERT_EQ(rec.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(rec.calls[i].find("IndexLiteral " + std::to_string(i)), std::string::npos);
  // Applications of a free variable are not literals, so the results stay a stack with one neutral
  // application for each index.
  EXPECT_VALUE_EQ(foreach(nat(2), var("f")), stackOf(ratType(), 2, {}, {applied("f", {idx(0)}), applied("f", {idx(1)})}));
  ForeachTensorArgs<V> open{im(ratType()), var("n"), im(dimsValue({})), var("f")};
  // With an unknown size the indices cannot be listed, so the original application is returned
  // with its arguments unchanged.
  EXPECT_VALUE_EQ(evalForeachTensor(logger, rec.fn(), open), accessForeachTensor<V>().mkExpr(open));
}

// ---- Stacking ---------------------------------------------------------------------------------

TEST(EvalTensor, StackingTurnsLiteralsOfOneKindIntoOneLiteral) {
  auto stackV = [](std::int64_t n, V remaining, std::vector<V> elements) {
    return evalStackTensor(logger, StackTensorArgs<V>{im(boolType()), nat(n), im(std::move(remaining)), std::move(elements)});
  };
  EXPECT_VALUE_EQ(stackV(2, dimsValue({}), {boolean(true), boolean(false)}), bools({2}, {true, false}));
  // The declared size goes in front of the element shape: two rows of shape [2] form one literal
  // of shape [2, 2], with the rows laid end to end.
  EXPECT_VALUE_EQ(stackV(2, dimsValue({2}), {bools({2}, {true, false}), bools({2}, {false, false})}),
                  bools({2, 2}, {true, false, false, false}));
  struct Stays {
    const char* name;
    std::int64_t n;
    V remaining;
    std::vector<V> elements;
  };
  // Each row breaks one condition for merging and must give back a plain stack without an error.
  // In the first, two elements are given but the declared size is 3.
  std::vector<Stays> stays{
      {"declared size differs", 3, dimsValue({}), {boolean(true), boolean(false)}},
      {"kinds differ", 2, dimsValue({}), {boolean(true), rat(1)}},
      {"a non-literal element", 2, dimsValue({}), {boolean(true), x}},
      {"dimensions not literal", 2, var("ds"), {boolean(true), boolean(false)}},
      {"no elements", 0, dimsValue({}), {}},
  };
  for (const auto& c : stays) {
    SCOPED_TRACE(c.name);
    // The expected stack is built directly from the arguments, without evaluation, so the check
    // means that nothing was changed.
    V expected = accessStackTensor<V>().mkExpr(StackTensorArgs<V>{im(boolType()), nat(c.n), im(c.remaining), c.elements});
    EXPECT_VALUE_EQ(stackV(c.n, c.remaining, c.elements), expected);
  }
  // Elements whose shape is not the declared one break the contract.
  EXPECT_NE(developerErrorText([&] { (void)stackV(2, dimsValue({2}), {boolean(true), boolean(false)}); }),
            "no developer error");
  // Only the kinds given are tried.
  V ratsOnly = evalStackTensorWithPrimitives<Builtin>(
      logger, {tensorLiterals<Builtin>()[2]}, StackTensorArgs<V>{im(boolType()), nat(1), im(dimsValue({})), {boolean(true)}});
  // The full set of kinds merges booleans, as above. With only the entry at position 2 offered, a
  // stack holding one boolean literal is left alone.
  EXPECT_VALUE_EQ(ratsOnly, stackOf(boolType(), 1, {}, {boolean(true)}));
}

// ---- Scalar form ------------------------------------------------------------------------------

TEST(EvalTensor, ScalarResultsAreScalarLiterals) {
  // These checks use the matchers for scalar literals instead of the display, because other rules
  // recognise scalars through them. An operation over an empty dimension list has to produce a
  // value they accept.
  EXPECT_EQ(matchIBoolLiteral(run(evalAnd<Builtin>, D0, boolean(true), boolean(false))), std::optional<bool>(false));
  EXPECT_EQ(matchIBoolLiteral(evalNot(logger, TensorOp1Args<V>{D0, boolean(true)})), std::optional<bool>(false));
  // Reducing a vector leaves a scalar: 0 + 1 + 2 + 3 = 6.
  V sum = run(evalReduceAddRatTensor<Builtin>, dims({3}), rat(0), rats({3}, {1, 2, 3}));
  EXPECT_EQ(matchIRatLiteral(sum), std::optional<mpq_class>(6));
  V entry = evalAtTensor(logger, lookup(rats({3}, {1, 2, 3}), idx(2)));
  EXPECT_EQ(matchIRatLiteral(entry), std::optional<mpq_class>(3));

  // A conditional over such results reduces.
  V cond = evalCompareRatTensor(logger, ComparisonOp::Lt, TensorOp2Args<V>{D0, sum, entry});
  V a = var("a"), b = var("b");
  // The sum is 6 and the entry is 3, so 6 < 3 is false and the conditional returns its second
  // branch, as the same node.
  EXPECT_TRUE(evalIf(logger, IfArgs<V>{im(ratType()), cond, a, b}).sameNode(b));
  // The inner negation gives true, and true and true selects the first branch. This only works if
  // each step hands the next a literal it recognises.
  V both = run(evalAnd<Builtin>, D0, boolean(true), evalNot(logger, TensorOp1Args<V>{D0, boolean(false)}));
  EXPECT_TRUE(evalIf(logger, IfArgs<V>{im(ratType()), both, a, b}).sameNode(a));
}

}  // namespace
}  // namespace quorlan
