// Evaluation of builtin applications: conditionals, comparisons, natural arithmetic, lists,
// iteration and vectors; the scheme runners and the stuck-application test.

#include "Data/Builtin/Interface/Eval.hpp"

#include <gtest/gtest.h>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using namespace evaltest;
using s::ComparisonOp;

// The unnamed namespace keeps this logger local to the file, so another test file can define the
// same name.
SilentLoggerT logger;

// Heads of the expected applications when a conditional or a natural addition cannot be reduced.
const Builtin ifB = s::If{};
const Builtin addNatB = s::Add{s::AddDomain::AddNat};

// ---- Conditional ------------------------------------------------------------------------------

TEST(EvalBuiltin, IfReducesOnlyOnAScalarBooleanLiteral) {
  V a = var("a"), b = var("b");
  // The branches are distinct free variables, so node identity tells which one was chosen and that
  // it was returned untouched.
  auto ifOf = [&](V cond) { return IfArgs<V>{im(ratType()), std::move(cond), a, b}; };
  EXPECT_TRUE(evalIf(logger, ifOf(boolean(true))).sameNode(a));
  EXPECT_TRUE(evalIf(logger, ifOf(boolean(false))).sameNode(b));

  // A literal of dimension list [1], constant or dense, is no boolean literal.
  for (V cond : {IBoolTensorLiteral<V>(s::ConstantTensor(s::TensorShape{1}, true)), bools({1}, {true}), var("c")}) {
    // The record holds the condition and the branches as bare values. The unevaluated application
    // wraps them as explicit arguments after the implicit type argument.
    V expected = app(ifB, {im(ratType()), ex(cond), ex(a), ex(b)});
    EXPECT_VALUE_EQ(evalIf(logger, ifOf(cond)), expected);
  }
}

// ---- Comparisons and natural arithmetic -------------------------------------------------------

TEST(EvalBuiltin, ComparisonsOfNaturalsAndIndices) {
  struct Case {
    ComparisonOp op;
    std::int64_t a, b;
    bool expected;
  };
  // The first six rows compare 3 with 3, where strict and non-strict operators differ. The other
  // six use unequal numbers to check the direction of the comparison.
  std::vector<Case> cases{
      {ComparisonOp::Le, 3, 3, true},  {ComparisonOp::Lt, 3, 3, false}, {ComparisonOp::Ge, 3, 3, true},
      {ComparisonOp::Gt, 3, 3, false}, {ComparisonOp::Eq, 3, 3, true},  {ComparisonOp::Ne, 3, 3, false},
      {ComparisonOp::Le, 2, 3, true},  {ComparisonOp::Lt, 2, 3, true},  {ComparisonOp::Ge, 2, 3, false},
      {ComparisonOp::Gt, 3, 2, true},  {ComparisonOp::Eq, 2, 3, false}, {ComparisonOp::Ne, 2, 3, true},
  };
  for (const auto& c : cases) {
    // The trace shows the operator as a number. Each operator occurs in two rows, one with equal
    // and one with unequal operands, so it narrows a failure to those two.
    SCOPED_TRACE(static_cast<int>(c.op));
    EXPECT_VALUE_EQ(evalCompareNat(logger, c.op, Op2Args<V>{nat(c.a), nat(c.b)}), boolean(c.expected));
    // The index sizes play no part, even when they differ.
    IndexComparisonArgs<V> indices{im(nat(4)), im(nat(9)), idx(c.a), idx(c.b)};
    // The same numbers are reused as indices into sizes 4 and 9, and the answer must agree with
    // that for naturals.
    EXPECT_VALUE_EQ(evalCompareIndex(logger, c.op, indices), boolean(c.expected));
  }
  // A non-literal operand keeps the comparison neutral, with its comparison.
  EXPECT_VALUE_EQ(evalCompareNat(logger, ComparisonOp::Gt, Op2Args<V>{var("x"), nat(1)}),
                  app(Builtin{s::CompareNat{ComparisonOp::Gt}}, {ex(var("x")), ex(nat(1))}));
  // The neutral index comparison has four arguments: the two sizes stay implicit and come before
  // the operands.
  EXPECT_VALUE_EQ(evalCompareIndex(logger, ComparisonOp::Lt, IndexComparisonArgs<V>{im(nat(2)), im(nat(2)), idx(0), var("i")}),
                  app(Builtin{s::CompareIndex{ComparisonOp::Lt}}, {im(nat(2)), im(nat(2)), ex(idx(0)), ex(var("i"))}));
}

TEST(EvalBuiltin, NaturalArithmeticNeedsTwoLiterals) {
  EXPECT_VALUE_EQ(evalAddNat(logger, Op2Args<V>{nat(2), nat(3)}), nat(5));
  EXPECT_VALUE_EQ(evalMulNat(logger, Op2Args<V>{nat(4), nat(3)}), nat(12));
  // One known operand is not enough, not even an identity or a zero.
  EXPECT_VALUE_EQ(evalAddNat(logger, Op2Args<V>{nat(2), var("x")}), app(addNatB, {ex(nat(2)), ex(var("x"))}));
  // This is unlike the pointwise addition of rationals, which reduces x + 0 to x. Here the zero
  // has to stay visible in the neutral application.
  EXPECT_VALUE_EQ(evalAddNat(logger, Op2Args<V>{nat(0), var("x")}), app(addNatB, {ex(nat(0)), ex(var("x"))}));
  EXPECT_VALUE_EQ(evalMulNat(logger, Op2Args<V>{var("x"), nat(0)}),
                  app(Builtin{s::Mul{s::MulDomain::MulNat}}, {ex(var("x")), ex(nat(0))}));
}

TEST(EvalBuiltin, NaturalOverflowIsAnArithmeticError) {
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // The largest 64-bit value plus one does not fit. The error text names both operands and the
  // operator, so it must be built from the inputs, not from a wrapped result.
  EXPECT_EQ(arithmeticErrorText([&] { (void)evalAddNat(logger, Op2Args<V>{nat(max), nat(1)}); }),
            "Arithmetic error: natural number overflow in 9223372036854775807 + 1");
  // max / 2 + 1 is 2^62, and twice that is 2^63, exactly one above the largest value. This is the
  // smallest product that must fail.
  EXPECT_EQ(arithmeticErrorText([&] { (void)evalMulNat(logger, Op2Args<V>{nat(max / 2 + 1), nat(2)}); }),
            "Arithmetic error: natural number overflow in 4611686018427387904 * 2");
  // The limit itself is still a valid result, so the overflow test must not reject a sum that
  // lands on it.
  EXPECT_VALUE_EQ(evalAddNat(logger, Op2Args<V>{nat(max - 1), nat(1)}), nat(max));
}

// ---- Lists ------------------------------------------------------------------------------------

TEST(EvalBuiltin, MapListMapsLeadingCellsAndEndsWithTheNeutralMapOfTheTail) {
  RecordingEvalApp rec;
  V f = var("f"), t = var("t");
  V inType = ratType(), outType = boolType();
  // The list is open: two known cells, `a` and `b`, followed by the free variable `t` where a nil
  // would close it.
  V input = accessCons<V>().mkExpr({im(inType), var("a"), accessCons<V>().mkExpr({im(inType), var("b"), t})});
  MapListArgs<V> args{im(inType), im(outType), f, input};
  V out = evalMapList(logger, rec.fn(), args);

  // The neutral map covers just the unknown tail. It keeps both element types and the function, so
  // mapping can go on once `t` is known.
  V tailMap = accessMapList<V>().mkExpr(MapListArgs<V>{im(inType), im(outType), f, t});
  V expected = accessCons<V>().mkExpr(
      {im(outType), applied("f", {var("a")}), accessCons<V>().mkExpr({im(outType), applied("f", {var("b")}), tailMap})});
  EXPECT_VALUE_EQ(out, expected);
  EXPECT_EQ(rec.calls.size(), 2u);
  // The display puts names in quotes, so searching for the quoted name does not match the letter
  // inside some other word.
  EXPECT_NE(rec.calls[0].find("\"a\""), std::string::npos) << "the first element is mapped first";

  // A nil gives the nil of the output type.
  V nilOut = evalMapList(logger, rec.fn(), MapListArgs<V>{im(inType), im(outType), f, list(inType, {})});
  // The input and output types differ on purpose: returning the input nil unchanged would carry
  // the wrong element type.
  EXPECT_VALUE_EQ(nilOut, list(outType, {}));
}

TEST(EvalBuiltin, FoldListIsARightFoldComputedFromTheLastElement) {
  RecordingEvalApp rec;
  V f = var("f"), d = var("d");
  FoldListArgs<V> nilArgs{im(ratType()), im(ratType()), f, d, list(ratType(), {})};
  // Folding an empty list returns the default as the same node and does not touch the function.
  EXPECT_TRUE(evalFoldList(logger, rec.fn(), nilArgs).sameNode(d));
  EXPECT_TRUE(rec.calls.empty());

  FoldListArgs<V> args{im(ratType()), im(ratType()), f, d, list(ratType(), {var("x1"), var("x2")})};
  V out = evalFoldList(logger, rec.fn(), args);
  // For [x1, x2] the steps are f(x2, d) first and then f(x1, f(x2, d)). Each application receives
  // the element first and the accumulated value second.
  EXPECT_VALUE_EQ(out, applied("f", {var("x1"), applied("f", {var("x2"), d})}));
  ASSERT_EQ(rec.calls.size(), 2u);
  EXPECT_NE(rec.calls[0].find("\"x2\""), std::string::npos) << "the innermost application comes first";

  // A tail that is not a list literal stands in for the default as its neutral fold.
  V t = var("t");
  V open = accessCons<V>().mkExpr({im(ratType()), var("x"), t});
  V folded = evalFoldList(logger, rec.fn(), FoldListArgs<V>{im(ratType()), im(ratType()), f, d, open});
  // The remaining fold keeps the original default `d`. It takes the accumulator's place in the
  // first application, giving f(x, fold of t).
  V tailFold = accessFoldList<V>().mkExpr(FoldListArgs<V>{im(ratType()), im(ratType()), f, d, t});
  EXPECT_VALUE_EQ(folded, applied("f", {var("x"), tailFold}));
}

TEST(EvalBuiltin, DeepListsMapAndFoldWithoutRecursion) {
  // One nested call for each of 100000 cells could exhaust the call stack, so the evaluators have
  // to walk the list with a loop.
  const std::size_t n = 100000;
  std::vector<V> xs(n, nat(1));
  V longList = list(natType(), xs);
  // This function returns its last argument. In a map that is the element itself, so the list
  // keeps its contents; in a fold it is the accumulator, so the default passes through every step
  // unchanged.
  EvalApp<Builtin> second = [](Logger&, const V&, const Spine<Builtin>& args) { return args.back().expr; };
  V mapped = evalMapList(logger, second, MapListArgs<V>{im(natType()), im(natType()), var("f"), longList});
  std::size_t cells = 0;
  V rest = mapped;
  // The walk ends at the first value that is not a cons cell, here the nil. It is a loop for the
  // same reason as the evaluators.
  while (std::optional<ConsView<V>> cell = accessCons<V>().getExpr(rest)) {
    V tail = cell->tail;
    // The tail was first copied into a local value, so replacing `rest` does not read from the
    // view of the cell that `rest` held.
    rest = tail;
    ++cells;
  }
  EXPECT_EQ(cells, n);
  V folded = evalFoldList(logger, second, FoldListArgs<V>{im(natType()), im(natType()), var("f"), nat(7), longList});
  // The default 7 has travelled through all the applications; the elements are all 1, so an
  // element leaking into the accumulator would show.
  EXPECT_VALUE_EQ(folded, nat(7));
}

// ---- Iteration and vectors --------------------------------------------------------------------

TEST(EvalBuiltin, IterateUnfoldsOneStepAtATime) {
  RecordingEvalApp rec;
  V f = var("f"), x = var("x");
  // With no steps left the start value is returned as the same node, and the function is not
  // applied.
  EXPECT_TRUE(evalIterate(logger, rec.fn(), IterateArgs<V>{im(ratType()), f, nat(0), x}).sameNode(x));
  EXPECT_TRUE(rec.calls.empty());

  V once = evalIterate(logger, rec.fn(), IterateArgs<V>{im(ratType()), f, nat(1), x});
  // The function receives two arguments: the iteration with its count lowered by one, here from 1
  // to 0, and the current value. The iteration is passed without its last argument, so `f` decides
  // whether and with what value to continue.
  V fewer = app(Builtin{s::Iterate{}}, {im(ratType()), ex(f), ex(nat(0))});
  EXPECT_VALUE_EQ(once, applied("f", {fewer, x}));

  IterateArgs<V> open{im(ratType()), f, var("n"), x};
  EXPECT_VALUE_EQ(evalIterate(logger, rec.fn(), open), accessIterate<V>().mkExpr(open));
  // The text returned when nothing is thrown does not contain "-1", so this fails both when the
  // error is missing and when it leaves out the bad count.
  EXPECT_NE(developerErrorText([&] { (void)evalIterate(logger, rec.fn(), IterateArgs<V>{im(ratType()), f, nat(-1), x}); })
                .find("-1"),
            std::string::npos);
}

TEST(EvalBuiltin, AtVectorReadsAVectorLiteral) {
  V vec = accessVecLit<V>().mkExpr(VecLitArgs<V>{im(ratType()), nat(3), {var("a"), var("b"), var("c")}});
  AtVectorArgs<V> at1{im(ratType()), im(nat(3)), vec, idx(1)};
  // Indices start at 0, so index 1 reads the second element, `b`.
  EXPECT_VALUE_EQ(evalAtVector(logger, at1), var("b"));

  AtVectorArgs<V> open{im(ratType()), im(nat(3)), vec, var("i")};
  EXPECT_VALUE_EQ(evalAtVector(logger, open), accessAtVector<V>().mkExpr(open));
  AtVectorArgs<V> notVec{im(ratType()), im(nat(3)), var("v"), idx(0)};
  // A literal index alone is not enough: if the vector is unknown the lookup stays neutral, even
  // for index 0. Both arguments must be known.
  EXPECT_VALUE_EQ(evalAtVector(logger, notVec), accessAtVector<V>().mkExpr(notVec));

  // Valid indices are 0 to 2. The two bad values lie just past the end and below zero, so both
  // bounds are checked, and the message must name the index and the size.
  for (std::int64_t bad : {3, -1}) {
    std::string text = developerErrorText([&] { (void)evalAtVector(logger, AtVectorArgs<V>{im(ratType()), im(nat(3)), vec, idx(bad)}); });
    EXPECT_NE(text.find("index " + std::to_string(bad)), std::string::npos) << text;
    EXPECT_NE(text.find("size 3"), std::string::npos) << text;
  }
}

TEST(EvalBuiltin, ForeachVectorAppliesTheFunctionToEachIndexInOrder) {
  RecordingEvalApp rec;
  V f = var("f");
  V none = evalForeachVector(logger, rec.fn(), ForeachVectorArgs<V>{im(ratType()), nat(0), f});
  // Size 0 gives a vector literal with no elements that still records its type and size.
  EXPECT_VALUE_EQ(none, accessVecLit<V>().mkExpr(VecLitArgs<V>{im(ratType()), nat(0), {}}));
  EXPECT_TRUE(rec.calls.empty());

  V three = evalForeachVector(logger, rec.fn(), ForeachVectorArgs<V>{im(ratType()), nat(3), f});
  // The result is a vector literal even though its elements are neutral applications; only the
  // size has to be known, not the results.
  EXPECT_VALUE_EQ(three, accessVecLit<V>().mkExpr(VecLitArgs<V>{
                             im(ratType()), nat(3), {applied("f", {idx(0)}), applied("f", {idx(1)}), applied("f", {idx(2)})}}));
  // Stopping here keeps the loop from indexing past the recorded calls.
  ASSERT_EQ(rec.calls.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(rec.calls[i].find("IndexLiteral " + std::to_string(i)), std::string::npos);

  ForeachVectorArgs<V> open{im(ratType()), var("n"), f};
  EXPECT_VALUE_EQ(evalForeachVector(logger, rec.fn(), open), accessForeachVector<V>().mkExpr(open));
}

// ---- Running schemes --------------------------------------------------------------------------

TEST(EvalBuiltin, SchemeRunnersFallBackToTheUnevaluatedApplication) {
  RecordingEvalApp rec;
  Op2Args<V> record{nat(1), var("x")};
  // The answer 9 cannot be derived from the operands 1 and x, so seeing it proves that the
  // scheme's own result was used. The other scheme returns an empty optional, which stands for
  // "cannot evaluate".
  std::function<std::optional<V>(Logger&, const Op2Args<V>&)> some = [](Logger&, const Op2Args<V>&) {
    return std::optional<V>(nat(9));
  };
  std::function<std::optional<V>(Logger&, const Op2Args<V>&)> none = [](Logger&, const Op2Args<V>&) {
    return std::optional<V>();
  };
  EXPECT_VALUE_EQ(evalSimple(logger, addNatB, some, record), nat(9));
  // The fallback turns the record back into the builtin's argument list, here two explicit
  // arguments in field order.
  EXPECT_VALUE_EQ(evalSimple(logger, addNatB, none, record), app(addNatB, {ex(nat(1)), ex(var("x"))}));

  using NonSimpleFn = std::function<std::optional<V>(Logger&, const EvalApp<Builtin>&, const Op2Args<V>&)>;
  // This scheme calls the application function it is handed. The expected g(1) therefore also
  // shows that the runner passes `rec.fn()` on to the scheme.
  NonSimpleFn applies = [](Logger& l, const EvalApp<Builtin>& evalApp, const Op2Args<V>& r) {
    return std::optional<V>(evalApp(l, var("g"), {ex(r.op2Arg1)}));
  };
  // Despite the name, this one gives no result, so the runner must rebuild the multiplication.
  NonSimpleFn gives = [](Logger&, const EvalApp<Builtin>&, const Op2Args<V>&) { return std::optional<V>(); };
  EXPECT_VALUE_EQ(evalNonSimple(logger, rec.fn(), accessMulNatBuiltin<Builtin>(), applies, record), applied("g", {nat(1)}));
  EXPECT_VALUE_EQ(evalNonSimple(logger, rec.fn(), accessMulNatBuiltin<Builtin>(), gives, record),
                  app(Builtin{s::Mul{s::MulDomain::MulNat}}, {ex(nat(1)), ex(var("x"))}));

  using X = Expr<Builtin>;
  // A real source range, distinct from `noProvenance`, makes it visible whether the caller's
  // position reaches the rebuilt expression.
  const Provenance p = s::mkProvenance({1, 1}, {1, 4});
  std::function<X(Logger&, const Op2Args<X>&)> first = [](Logger&, const Op2Args<X>& r) { return r.op2Arg1; };
  X one = X::Builtin(noProvenance, Builtin{s::BuiltinConstructor{s::NatLiteral{1}}});
  std::vector<ExprArg<Builtin>> two{s::explicitArg(one), s::explicitArg(one)};
  // Two explicit arguments fill the two-field record exactly, so the function runs and its result
  // comes back as the same node.
  EXPECT_TRUE(forceEvalSimpleBuiltin(logger, p, addNatB, first, two).sameNode(one));
  // An empty argument list cannot fill the record. The result is the builtin alone, not an
  // application to zero arguments.
  X bare = forceEvalSimpleBuiltin(logger, p, addNatB, first, {});
  ASSERT_NE(bare.asBuiltin(), nullptr);
  EXPECT_TRUE(bare.asBuiltin()->provenance == p);
  EXPECT_TRUE(bare == X::Builtin(p, addNatB));
  std::vector<ExprArg<Builtin>> three{s::explicitArg(one), s::explicitArg(one), s::explicitArg(one)};
  X unevaluated = forceEvalSimpleBuiltin(logger, p, addNatB, first, three);
  // One argument too many also prevents evaluation. The application is rebuilt with all three
  // arguments, none dropped.
  EXPECT_TRUE(unevaluated == X::UnsafeApp(X::Builtin(p, addNatB), three));
}

// ---- The stuck-application test ---------------------------------------------------------------

TEST(EvalBuiltin, IsBlockedLooksAtTheBlockingArgumentsOnly) {
  // `If` waits on its condition at position 1.
  const s::BinderDisplayForm form = s::mkDefaultBinderDisplayForm(std::string("x"));
  // The binder belongs to an identity function: its body is the bound variable with index 0. It
  // serves as a value that is not stuck, though it is no boolean.
  const ValueBinder<Builtin> binder{noProvenance, form, s::Explicit, s::Relevant, ratType()};
  V lambda = V::VLam(binder, Closure<Builtin>{BoundEnv<Builtin>(), Expr<Builtin>::BoundVar(noProvenance, Ix(0))});
  V meta = V::VMeta(MetaID{3});
  // The spine order is type, condition, then the two branches, which puts the condition at
  // position 1, counted from 0.
  auto ifSpine = [](V cond) { return Spine<Builtin>{im(ratType()), ex(std::move(cond)), ex(var("a")), ex(var("b"))}; };
  // The test asks whether the condition could still change by further solving, not whether it is a
  // boolean, so a lambda does not block.
  EXPECT_FALSE(isBlocked(logger, ifB, ifSpine(lambda)));
  EXPECT_TRUE(isBlocked(logger, ifB, ifSpine(meta)));
  // A missing blocking argument counts as blocked: the spine ends before position 1.
  EXPECT_TRUE(isBlocked(logger, ifB, Spine<Builtin>{im(ratType())}));
  // Non-blocking positions are not looked at.
  EXPECT_FALSE(isBlocked(logger, ifB, Spine<Builtin>{im(meta), ex(boolean(true)), ex(meta), ex(meta)}));

  // A builtin value is blocked by its own status, not by its arguments.
  V partial = app(Builtin{s::Not{}}, {});
  V always = app(Builtin{s::Implies{}}, {ex(meta)});
  // `Not` without arguments lacks the operand it waits on, so it is blocked and blocks the
  // conditional in turn.
  EXPECT_TRUE(isBlocked(logger, ifB, ifSpine(partial)));
  // `Implies` is not blocked even with a metavariable as its argument, so it does not block the
  // conditional either.
  EXPECT_FALSE(isBlocked(logger, ifB, ifSpine(always)));
  // Implies always reduces; QuantifyRatTensor never does.
  EXPECT_FALSE(isBlocked(logger, Builtin{s::Implies{}}, Spine<Builtin>{ex(meta)}));
  // The answer is the same for the two builtins for opposite reasons: one can go ahead without
  // waiting, and for the other no argument is worth waiting for.
  EXPECT_FALSE(isBlocked(logger, Builtin{s::QuantifyRatTensor{s::Quantifier::Forall}}, Spine<Builtin>{ex(meta)}));

  bool flag = false;
  // The function hands back the value it was given and reports through the flag. The lambda leaves
  // the flag as it was, at false.
  EXPECT_TRUE(isValueBlocked(flag, lambda).sameNode(lambda));
  EXPECT_FALSE(flag);
  (void)isValueBlocked(flag, var("free"));
  (void)isValueBlocked(flag, lambda);
  // The free variable set the flag, and the lambda after it did not clear it. Several values can
  // therefore be checked with one flag, which must start as false.
  EXPECT_TRUE(flag) << "the flag is or-ed, never reset";
}

}  // namespace
}  // namespace quorlan
