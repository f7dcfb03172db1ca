// Compiling one comparison met during elimination: the relation table, network applications and
// their input equalities, splits into element comparisons, disequality per format, and the errors.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Assertion.hpp"
#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"
#include "Compile/Rational/LinearExpr.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"

namespace quorlan::assertiontest {
namespace {

namespace ev = quorlan::evaltest;
using ev::V;
using syntax::ComparisonOp;
using testing::HasSubstr;
using testing_support::RecordingLogger;

TensorOp2Args<V> scalar2(V a, V b) { return TensorOp2Args<V>{ev::dims({}), std::move(a), std::move(b)}; }
V add(V a, V b) { return fromRatTensorValue(VAddRatTensor{scalar2(std::move(a), std::move(b))}); }
V mul(V a, V b) { return fromRatTensorValue(VMulRatTensor{scalar2(std::move(a), std::move(b))}); }
V maxV(V a, V b) { return fromRatTensorValue(VMaxRatTensor{scalar2(std::move(a), std::move(b))}); }
V net(const std::string& f, V input) { return fromRatTensorValue(VNetworkApp{syntax::userIdentifier(f), std::move(input)}); }

// Scalar user variables x (level 0) and y (level 1), and a network f from [1] to [1].
struct Fixture {
  explicit Fixture(QueryFormatID format = QueryFormatID::MarabouQueries, LoggingLevel level = LoggingLevel::MaxDetail)
      : logger(level) {
    meta.queryFormat = queryFormats(format);
    meta.networkCtx["f"] = NetworkContextInfo{"f.onnx", NetworkType{{NetworkBaseType::NetworkRatType, {1}},
                                                                   {NetworkBaseType::NetworkRatType, {1}}}};
    auto [vx, c1] = addUserVarToGlobalContext("x", {}, emptyGlobalCtx());
    auto [vy, c2] = addUserVarToGlobalContext("y", {}, c1);
    x = V::VBoundVar(toLv(vx));
    y = V::VBoundVar(toLv(vy));
    state.ctx = c2;
  }
  RecordingLogger logger;
  FreeEnv<Builtin> freeEnv;
  PropertyMetaData meta = elimination_test::metaData();
  ElimContext context{logger, freeEnv, meta};
  QuerySetState state;
  V x = V::VBoundVar(Lv(0));
  V y = V::VBoundVar(Lv(0));

  CompiledComparison compile(ComparisonOp op, const TensorOp2Args<V>& args) { return compileComparison(context, state, op, args); }
  std::string relationText(const CompiledComparison& r) {
    const auto* a = std::get_if<TensorAssertion>(&r);
    if (!a) return "(more structure)";
    const char* rel[] = {" = 0", " <= 0", " < 0"};
    return elimination_test::text(state.ctx, a->linearExpr) + rel[static_cast<int>(a->relation)];
  }
  bool logged(const std::string& prefix) const {
    for (const auto& m : logger.trimmed())
      if (m.rfind(prefix, 0) == 0) return true;
    return false;
  }
};

TEST(AssertionCompilation, RelationTable) {
  struct Case {
    ComparisonOp op;
    bool variableLeft;
    std::string expected;
  };
  std::vector<Case> cases{
      {ComparisonOp::Le, true, "x + -3 <= 0"}, {ComparisonOp::Le, false, "-x + 3 <= 0"},
      {ComparisonOp::Ge, true, "-x + 3 <= 0"}, {ComparisonOp::Gt, true, "-x + 3 < 0"},
      {ComparisonOp::Lt, true, "x + -3 < 0"},  {ComparisonOp::Eq, true, "x + -3 = 0"},
  };
  for (const Case& c : cases) {
    Fixture fx;
    auto args = c.variableLeft ? scalar2(fx.x, ev::rat(3)) : scalar2(ev::rat(3), fx.x);
    EXPECT_EQ(fx.relationText(fx.compile(c.op, args)), c.expected) << static_cast<int>(c.op) << c.variableLeft;
  }
}

TEST(AssertionCompilation, ElementRelationsAreTheRelationsOfTheLinearForms) {
  // Every pair of a literal and a variable minus a literal, in both orders and under every
  // relation, gives the relation the linear forms and their difference give: the same terms, the
  // same constant, and the same form of the constant (a constant tensor or a dense one: the sums
  // skip a side that is a constant zero). Literals in constant and dense form, zero among them.
  const V x = V::VBoundVar(Lv(0));
  const V y = V::VBoundVar(Lv(1));
  auto sub = [](V a, V b) { return fromRatTensorValue(VSubRatTensor{scalar2(std::move(a), std::move(b))}); };
  std::vector<V> literals{ev::rat(0), ev::rats({}, {0}), ev::rat(mpq_class(-1, 100)), ev::rats({}, {mpq_class(3, 255)})};
  std::vector<V> sides = literals;
  for (const V& c : literals) sides.push_back(sub(x, c));
  const std::function<TensorVariable(Lv)> resolve = [](Lv lv) { return TensorVariable(lv); };
  int built = 0;
  for (ComparisonOp op : {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge, ComparisonOp::Gt, ComparisonOp::Eq}) {
    for (const V& l : sides) {
      for (const V& r : sides) {
        std::optional<TensorAssertion> direct = elementRelation(op, l, r);
        auto linear = compileLinearRelation<TensorVariable>(resolve, {}, l, r);
        const auto& forms = std::get<std::pair<TensorLinearExpr, TensorLinearExpr>>(linear);
        const TensorAssertion expected = relationOf(op, forms.first, forms.second);
        // Exactly one side holds the variable.
        if (forms.first.coefficients.empty() == forms.second.coefficients.empty()) {
          EXPECT_FALSE(direct.has_value());
          continue;
        }
        ASSERT_TRUE(direct.has_value()) << showValue(l) << " " << showValue(r);
        ++built;
        EXPECT_EQ(direct->relation, expected.relation);
        EXPECT_EQ(direct->linearExpr.coefficients, expected.linearExpr.coefficients);
        EXPECT_EQ(direct->linearExpr.constantValue, expected.linearExpr.constantValue)
            << showValue(l) << " " << showValue(r);
        EXPECT_EQ(direct->linearExpr.constantValue.isConstant(), expected.linearExpr.constantValue.isConstant())
            << showValue(l) << " " << showValue(r);
      }
    }
  }
  EXPECT_EQ(built, 5 * 2 * 4 * 4);
  // Other forms are left to the linear forms.
  for (const auto& [l, r] : std::vector<std::pair<V, V>>{{x, ev::rat(1)},
                                                         {add(x, ev::rat(1)), ev::rat(1)},
                                                         {sub(ev::rat(1), x), ev::rat(1)},
                                                         {sub(x, y), ev::rat(1)},
                                                         {sub(x, ev::rat(1)), sub(y, ev::rat(1))},
                                                         {sub(x, ev::rats({2}, {1, 2})), ev::rats({2}, {1, 2})}}) {
    EXPECT_FALSE(elementRelation(ComparisonOp::Le, l, r).has_value()) << showValue(l) << " " << showValue(r);
  }
  EXPECT_FALSE(elementRelation(ComparisonOp::Ne, sub(x, ev::rat(1)), ev::rat(1)).has_value());
}

TEST(AssertionCompilation, ElementReadBoundsBuildTheRelationOfTheGeneralSteps) {
  // The bounds of a tensor variable's elements as normalisation leaves them, a literal against
  // t!i - c in either order and under every relation. Built straight from the sides, they give the
  // relation of the general unblocking and purification (taken by `compileComparison` when it logs):
  // the same element variable, coefficients, constant and form of the constant. Literals in
  // constant and dense form (a dataset's element is a dense view), zero among them; a constant zero
  // c, which leaves t!i alone, is left to the general steps.
  auto dense = [](const mpq_class& q) { return IRatTensor<V>(syntax::Tensor<mpq_class>::denseUnchecked({}, {q})); };
  std::vector<V> literals{ev::rat(0), dense(0), ev::rat(mpq_class(-1, 100)), dense(mpq_class(3, 255))};
  auto element = [](const V& t, std::int64_t i) {
    return fromRatTensorValue(VRatAt{AtTensorArgs<V>{ev::im(ev::ratType()), ev::im(ev::nat(3)),
                                                     ev::im(ev::dimsValue({})), t, IIndexLiteral<V>(i)}});
  };
  auto sub = [](V a, V b) { return fromRatTensorValue(VSubRatTensor{scalar2(std::move(a), std::move(b))}); };
  auto withTensor = [](Fixture& fx) {
    auto [tensor, ctx] = addUserVarToGlobalContext("t", {3}, fx.state.ctx);
    fx.state.ctx = ctx;
    return V::VBoundVar(toLv(tensor));
  };
  int built = 0;
  int skipped = 0;
  for (ComparisonOp op : {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge, ComparisonOp::Gt, ComparisonOp::Eq}) {
    for (bool readLeft : {true, false}) {
      for (const V& c : literals) {
        for (const V& e : literals) {
          const std::string where = std::to_string(static_cast<int>(op)) + (readLeft ? " left " : " right ") +
                                    showValue(c) + " " + showValue(e);
          Fixture general;
          const V read = sub(element(withTensor(general), 2), c);
          const TensorOp2Args<V> args = readLeft ? scalar2(read, e) : scalar2(e, read);
          const CompiledComparison expected = general.compile(op, args);
          const auto* relation = std::get_if<TensorAssertion>(&expected);
          ASSERT_NE(relation, nullptr) << where;
          ASSERT_TRUE(general.logged("unblock-entry ")) << where;

          Fixture quiet(QueryFormatID::MarabouQueries, LoggingLevel::NoDetail);
          (void)withTensor(quiet);
          const std::optional<TensorAssertion> direct = elementReadRelation(quiet.context, quiet.state, op, args);
          if (isConstantZero(std::get<VRatTensorLiteral>(toRatTensorValue(c)).tensor)) {
            EXPECT_FALSE(direct.has_value()) << where;
            ++skipped;
            continue;
          }
          ASSERT_TRUE(direct.has_value()) << where;
          ++built;
          EXPECT_EQ(quiet.relationText(*direct), general.relationText(expected)) << where;
          EXPECT_EQ(direct->relation, relation->relation) << where;
          EXPECT_EQ(direct->linearExpr.coefficients, relation->linearExpr.coefficients) << where;
          EXPECT_EQ(direct->linearExpr.constantValue, relation->linearExpr.constantValue) << where;
          EXPECT_EQ(direct->linearExpr.constantValue.isConstant(), relation->linearExpr.constantValue.isConstant())
              << where;
        }
      }
    }
  }
  EXPECT_GT(built, 0);
  EXPECT_GT(skipped, 0);
  Fixture fx(QueryFormatID::MarabouQueries, LoggingLevel::NoDetail);
  const V t = withTensor(fx);
  // Compiled without logging, the usual bound is that relation: t's third element, 1 on the left of <=.
  EXPECT_EQ(fx.relationText(fx.compile(ComparisonOp::Le, scalar2(sub(element(t, 2), ev::rat(1)), ev::rat(2)))),
            "t!2 + -3 <= 0");
  // Other forms are left to the general steps: a read of a variable without elements, an
  // element read not subtracted from, a disequality, tensors.
  for (const auto& [op, args] : std::vector<std::pair<ComparisonOp, TensorOp2Args<V>>>{
           {ComparisonOp::Le, scalar2(sub(element(fx.x, 0), ev::rat(1)), ev::rat(2))},
           {ComparisonOp::Le, scalar2(element(t, 0), ev::rat(2))},
           {ComparisonOp::Le, scalar2(sub(element(t, 0), fx.y), ev::rat(2))},
           {ComparisonOp::Ne, scalar2(sub(element(t, 0), ev::rat(1)), ev::rat(2))},
           {ComparisonOp::Le, TensorOp2Args<V>{ev::dims({3}), sub(t, ev::rats({3}, {1, 2, 3})), ev::rats({3}, {1, 2, 3})}}}) {
    EXPECT_FALSE(elementReadRelation(fx.context, fx.state, op, args).has_value()) << showValue(args.tensorOp2Arg1);
  }
}

TEST(AssertionCompilation, RepeatedElementBoundsKeepTheirOwnConstants) {
  // Element bounds repeat their literals (a dataset's pixels take few values), and their constants
  // are shared between relations of equal literals. Thousands of distinct pixels against three
  // bounds, in both orders and twice over, so that constants are reused and replaced: each relation
  // keeps the constant of its own literals, -(c + e) for t!i - c <= e and e + c for e <= t!i - c.
  Fixture fx(QueryFormatID::MarabouQueries, LoggingLevel::NoDetail);
  auto [tensor, ctx] = addUserVarToGlobalContext("t", {3}, fx.state.ctx);
  fx.state.ctx = ctx;
  const V t = V::VBoundVar(toLv(tensor));
  const V read = fromRatTensorValue(VRatAt{AtTensorArgs<V>{ev::im(ev::ratType()), ev::im(ev::nat(3)),
                                                          ev::im(ev::dimsValue({})), t, IIndexLiteral<V>(1)}});
  auto sub = [](V a, V b) { return fromRatTensorValue(VSubRatTensor{scalar2(std::move(a), std::move(b))}); };
  int checked = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 1; k <= 3000; ++k) {
      // Pixels of both signs; every hundredth one too large for a machine word.
      mpq_class c(k % 2 ? k : -k, 255);
      if (k % 100 == 0) c += mpq_class(mpz_class(1) << 70, 7);
      for (const mpq_class& e : {mpq_class(1, 100), mpq_class(-1, 100), mpq_class(1, 50)}) {
        const V side = sub(read, ev::rat(c));
        for (bool variableFirst : {true, false}) {
          const TensorOp2Args<V> args = variableFirst ? scalar2(side, ev::rat(e)) : scalar2(ev::rat(e), side);
          const std::optional<TensorAssertion> relation = elementReadRelation(fx.context, fx.state, ComparisonOp::Le, args);
          ASSERT_TRUE(relation.has_value()) << k;
          const RationalTensor& constant = relation->linearExpr.constantValue;
          ASSERT_TRUE(constant.isConstant() && constant.shape().empty()) << k;
          const mpq_class expected = variableFirst ? mpq_class(-(c + e)) : mpq_class(e + c);
          ASSERT_EQ(constant.constantValue(), expected) << "pass " << pass << " k " << k << " e " << e;
          ASSERT_EQ(relation->linearExpr.coefficients.size(), 1u);
          EXPECT_EQ(relation->linearExpr.coefficients.front().second, variableFirst ? 1 : -1);
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 2 * 3000 * 3 * 2);
}

TEST(AssertionCompilation, NetworkApplicationsBecomeOutputVariablesWithInputEqualities) {
  Fixture once;
  auto r = once.compile(ComparisonOp::Le, scalar2(net("f", once.x), ev::rat(0)));
  ASSERT_TRUE(std::holds_alternative<TensorAssertion>(r));
  EXPECT_EQ(once.state.networkEqualities.size(), 1u);
  EXPECT_EQ(once.state.ctx.networkApplications.at("f").size(), 1u);
  EXPECT_TRUE(once.logged("note-input-equality "));

  Fixture twice;
  (void)twice.compile(ComparisonOp::Le, scalar2(net("f", twice.x), net("f", twice.x)));
  EXPECT_EQ(twice.state.networkEqualities.size(), 2u);
  EXPECT_EQ(twice.state.ctx.networkApplications.at("f").size(), 2u);

  Fixture missing;
  try {
    (void)missing.compile(ComparisonOp::Le, scalar2(net("g", missing.x), ev::rat(0)));
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    ASSERT_NE(e.as<errors::DevError>(), nullptr);
    EXPECT_EQ(platform::layoutAsText(e.as<errors::DevError>()->doc), "Expecting 'g' to be a @network");
  }
}

TEST(AssertionCompilation, BoundVariableWithoutRecordedValueComesBackAsItself) {
  Fixture fx;
  auto actions = eliminationActions(fx.context, fx.state);
  EXPECT_VALUE_EQ(actions.unblockRatTensorBoundVar(Lv(0)), fx.x);
}

TEST(AssertionCompilation, StackedOperandsBecomeAConjunctionOfElementComparisons) {
  Fixture fx;
  V stacked = ev::stackOf(ev::ratType(), 2, {}, {add(fx.x, ev::rat(1)), fx.y});
  TensorOp2Args<V> args{ev::dims({2}), stacked, ev::rats({2}, {1, 2})};
  auto r = fx.compile(ComparisonOp::Le, args);
  ASSERT_TRUE(std::holds_alternative<V>(r));
  // Evaluation already compares the stack element by element; the assertion is that all hold.
  EXPECT_TRUE(fx.logged("Additional boolean structure found: "));
  BoolValue view = toBoolValue(std::get<V>(r));
  EXPECT_TRUE(std::holds_alternative<VAnd>(view));
}

TEST(AssertionCompilation, ErrorsOfNonLinearityAndOfMinMaxEquality) {
  Fixture fx;
  try {
    (void)fx.compile(ComparisonOp::Le, scalar2(mul(fx.x, fx.y), ev::rat(1)));
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    const auto* nl = e.as<errors::UnsupportedNonLinearConstraint>();
    ASSERT_NE(nl, nullptr);
    EXPECT_TRUE(std::holds_alternative<errors::Placeholder>(nl->explanation));
  }
  Fixture eq;
  EXPECT_THAT(ev::developerErrorText([&] { (void)eq.compile(ComparisonOp::Eq, scalar2(maxV(eq.x, ev::rat(0)), ev::rat(1))); }),
              HasSubstr("Support for min/max with"));
  // max(x, 0) <= 1 is lifted into two comparisons.
  Fixture le;
  auto r = le.compile(ComparisonOp::Le, scalar2(maxV(le.x, ev::rat(0)), ev::rat(1)));
  ASSERT_TRUE(std::holds_alternative<V>(r));
  EXPECT_TRUE(le.logged("Additional boolean structure found: "));
}

TEST(AssertionCompilation, DisequalityPerFormat) {
  Fixture marabou(QueryFormatID::MarabouQueries);
  try {
    (void)marabou.compile(ComparisonOp::Ne, scalar2(marabou.x, ev::rat(1)));
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    EXPECT_NE(e.as<errors::UnsupportedInequality>(), nullptr);
  }

  Fixture scalar(QueryFormatID::VNNLibQueries);
  auto r = scalar.compile(ComparisonOp::Ne, scalar2(scalar.x, ev::rat(1)));
  ASSERT_TRUE(std::holds_alternative<V>(r));
  BoolValue view = toBoolValue(std::get<V>(r));
  ASSERT_TRUE(std::holds_alternative<VOr>(view));
  BoolValue left = toBoolValue(std::get<VOr>(view).args.tensorOp2Arg1);
  BoolValue right = toBoolValue(std::get<VOr>(view).args.tensorOp2Arg2);
  ASSERT_TRUE(std::holds_alternative<VCompareRatTensorReduced>(left));
  ASSERT_TRUE(std::holds_alternative<VCompareRatTensorReduced>(right));
  EXPECT_EQ(std::get<VCompareRatTensorReduced>(left).op, ComparisonOp::Lt);
  EXPECT_EQ(std::get<VCompareRatTensorReduced>(right).op, ComparisonOp::Gt);

  // Over a vector, some element differs: a disjunction over the elements, each still a disequality.
  Fixture vec(QueryFormatID::VNNLibQueries);
  V stacked = ev::stackOf(ev::ratType(), 2, {}, {vec.x, vec.y});
  auto split = vec.compile(ComparisonOp::Ne, TensorOp2Args<V>{ev::dims({2}), stacked, ev::rats({2}, {1, 2})});
  ASSERT_TRUE(std::holds_alternative<V>(split));
  BoolValue splitView = toBoolValue(std::get<V>(split));
  ASSERT_TRUE(std::holds_alternative<VOr>(splitView));
  BoolValue first = toBoolValue(std::get<VOr>(splitView).args.tensorOp2Arg1);
  ASSERT_TRUE(std::holds_alternative<VCompareRatTensorPointwise>(first));
  EXPECT_EQ(std::get<VCompareRatTensorPointwise>(first).op, ComparisonOp::Ne);
}

}  // namespace
}  // namespace quorlan::assertiontest
