// The standard vocabulary's tensor primitives: the literal kinds in the order the tensor rules try
// them, and each pointwise operation's view paired with its own evaluation rule.

#include "Data/Builtin/Standard/Primitives.hpp"

#include <gtest/gtest.h>

#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"

namespace quorlan {
namespace {

using namespace evaltest;

SilentLoggerT logger;

TEST(StandardPrimitives, LiteralKindsAreBooleanNaturalRational) {
  const auto& kinds = tensorLiterals<Builtin>();
  ASSERT_EQ(kinds.size(), 3u);
  std::vector<V> literals{boolean(true), INatTensor<V>(s::ZeroDimTensor<std::int64_t>(1)), rat(1)};
  for (std::size_t k = 0; k < kinds.size(); ++k)
    for (std::size_t l = 0; l < literals.size(); ++l)
      EXPECT_EQ(kinds[k].isLiteral(literals[l]), k == l) << "kind " << k << ", literal " << l;
  // A natural literal is not a natural tensor literal.
  EXPECT_FALSE(kinds[1].isLiteral(nat(1)));
}

TEST(StandardPrimitives, UnaryOperationsAreNegationThenNot) {
  const auto& ops = tensorOp1s<Builtin>();
  ASSERT_EQ(ops.size(), 2u);
  VArg d = dims({});
  V neg = app(Builtin{s::Neg{s::NegDomain::NegRatTensor}}, {d, ex(rat(2))});
  V notV = app(Builtin{s::Not{}}, {d, ex(boolean(true))});
  EXPECT_TRUE(ops[0].accessor.getExpr(neg).has_value());
  EXPECT_FALSE(ops[0].accessor.getExpr(notV).has_value());
  EXPECT_TRUE(ops[1].accessor.getExpr(notV).has_value());
  EXPECT_FALSE(ops[1].accessor.getExpr(neg).has_value());
  EXPECT_VALUE_EQ(ops[0].evaluator(logger, *ops[0].accessor.getExpr(neg)), rat(-2));
  EXPECT_VALUE_EQ(ops[1].evaluator(logger, *ops[1].accessor.getExpr(notV)), boolean(false));
}

TEST(StandardPrimitives, BinaryOperationsInTableOrder) {
  const auto& ops = tensorOp2s<Builtin>();
  VArg d = dims({});
  struct Row {
    Builtin builtin;
    V left, right, result;
  };
  std::vector<Row> rows{
      {s::Add{s::AddDomain::AddRatTensor}, rat(6), rat(3), rat(9)},
      {s::Mul{s::MulDomain::MulRatTensor}, rat(6), rat(3), rat(18)},
      {s::Sub{s::SubDomain::SubRatTensor}, rat(6), rat(3), rat(3)},
      {s::Div{s::DivDomain::DivRatTensor}, rat(6), rat(3), rat(2)},
      {s::Min{s::MinDomain::MinRatTensor}, rat(6), rat(3), rat(3)},
      {s::Max{s::MaxDomain::MaxRatTensor}, rat(6), rat(3), rat(6)},
      {s::And{}, boolean(true), boolean(false), boolean(false)},
      {s::Or{}, boolean(true), boolean(false), boolean(true)},
  };
  ASSERT_EQ(ops.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    V application = app(rows[i].builtin, {d, ex(rows[i].left), ex(rows[i].right)});
    for (std::size_t j = 0; j < ops.size(); ++j)
      EXPECT_EQ(ops[j].accessor.getExpr(application).has_value(), i == j) << "row " << i << ", entry " << j;
    EXPECT_VALUE_EQ(ops[i].evaluator(logger, *ops[i].accessor.getExpr(application)), rows[i].result);
  }
  // Natural addition is not a tensor operation.
  V natAdd = app(Builtin{s::Add{s::AddDomain::AddNat}}, {d, ex(nat(1)), ex(nat(2))});
  for (const auto& op : ops) EXPECT_FALSE(op.accessor.getExpr(natAdd).has_value());
}

}  // namespace
}  // namespace quorlan

namespace quorlan::evalfasttest {
namespace {

using namespace evaltest;

// The standard literal kinds read literals in place and build them directly; kinds made from the
// same accessors alone must agree with them on every operation, literal or not.
TEST(StandardPrimitives, InPlaceLiteralKindsAgreeWithTheirAccessors) {
  const auto& kinds = tensorLiterals<Builtin>();
  ASSERT_EQ(kinds.size(), 3u);
  std::vector<TensorLiteralAccessor<Builtin>> viaAccessors{
      TensorLiteralAccessor<Builtin>::Wrapper<bool>([](const bool& a, const bool& b) { return a == b; },
                                                   accessBoolTensorLiteral<V>()),
      TensorLiteralAccessor<Builtin>::Wrapper<std::int64_t>(
          [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<V>()),
      TensorLiteralAccessor<Builtin>::Wrapper<mpq_class>([](const mpq_class& a, const mpq_class& b) { return a == b; },
                                                        accessRatTensorLiteral<V>()),
  };
  V natTensor = INatTensor<V>(s::fromVector<std::int64_t>({2}, {4, 5}));
  // A literal builtin applied to an argument is no literal.
  V appliedLiteral = app(Builtin{s::BuiltinConstructor{s::RatTensorLiteral{s::ZeroDimTensor(mpq_class(1))}}},
                         {ex(rat(2))});
  std::vector<V> values{boolean(true),           bools({2}, {true, false}), natTensor,     rat(mpq_class(1, 3)),
                        rats({2, 2}, {1, 2, 3, 4}), nat(1),                  var("x"),      appliedLiteral};
  auto same = [](const std::optional<V>& a, const std::optional<V>& b) {
    return a.has_value() == b.has_value() && (!a || showValue(*a) == showValue(*b));
  };
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      SCOPED_TRACE("kind " + std::to_string(k) + ", value " + std::to_string(i));
      const V& v = values[i];
      EXPECT_EQ(kinds[k].isLiteral(v), viaAccessors[k].isLiteral(v));
      EXPECT_TRUE(same(kinds[k].fill(v, {2, 3}), viaAccessors[k].fill(v, {2, 3})));
      // Each kind's literal with a first dimension gives its element 1; scalars stack; any other
      // value gives nothing.
      const bool hasElements = (k == 0 && i == 1) || (k == 1 && i == 2) || (k == 2 && i == 4);
      if (!hasElements) {
        EXPECT_TRUE(same(kinds[k].stack({}, {v, v}), viaAccessors[k].stack({}, {v, v})));
      }
      if (hasElements || !kinds[k].isLiteral(v)) {
        EXPECT_TRUE(same(kinds[k].at(v, 1), viaAccessors[k].at(v, 1)));
      }
    }
  }
}

}  // namespace
}  // namespace quorlan::evalfasttest
