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
