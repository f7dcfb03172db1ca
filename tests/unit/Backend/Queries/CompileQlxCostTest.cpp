// Properties whose values are long chains or deeply shared graphs, compiled to queries through the
// front end: none may overflow the stack, and none may take time exponential in its nesting or
// quadratic in its size (which the suite's time-out would show).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Backend/Queries/QlxRoad.hpp"

namespace quorlan::querydrivertest {
namespace {

using testing::HasSubstr;

std::size_t lineCount(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(CompileQlxCost, TwentyThousandElementBoundsOnANetworkInput) {
  QlxRoad road;
  road.network("f");
  road.compile(R"(@network
f : Tensor Rat [10000] -> Tensor Rat [1]

@property
p : Bool
p = forall x . (forall i . 0 <= x ! i <= 1) => f x ! 0 >= 0
)");
  const std::string query = road.file("p-query1.txt");
  EXPECT_THAT(query, HasSubstr("\nx9999 >= 0.0\n"));
  EXPECT_THAT(query, HasSubstr("\ny0 <= 0.0"));
  // Two bounds per input and the output's assertion, after the five header lines.
  EXPECT_EQ(lineCount(query + "\n"), 5u + 20000u + 1u);
}

TEST(CompileQlxCost, SumOverTenThousandElements) {
  QlxRoad road;
  road.network("f");
  road.compile(R"(@network
f : Tensor Rat [10000] -> Tensor Rat [1]

@property
p : Bool
p = exists x . reduceAdd 0 x <= 1 and f x ! 0 >= 0
)");
  const std::string query = road.file("p-query1.txt");
  EXPECT_THAT(query, HasSubstr("+x0 +x1 +x2 "));
  EXPECT_THAT(query, HasSubstr(" +x9998 +x9999 <= 1.0\n"));
}

// Each `double` adds its argument to itself: the value shares each level twice, 2^40 leaves as a
// tree, forty nodes as the graph it is.
TEST(CompileQlxCost, FortyFoldSharedNestingKeepsItsExactCoefficient) {
  std::string doubled = "x ! 0";
  for (int i = 0; i < 40; ++i) doubled = "double (" + doubled + ")";
  QlxRoad road;
  road.network("f");
  road.compile(R"(@network
f : Tensor Rat [2] -> Tensor Rat [1]

double : Rat -> Rat
double v = v + v

@property
p : Bool
p = exists x . f x ! 0 >= 0 and )" + doubled + " - x ! 1 <= 1\n");
  EXPECT_THAT(road.file("p-query1.txt"), HasSubstr("\n1099511627776.0x0 -x1 <= 1.0\n"));
}

}  // namespace
}  // namespace quorlan::querydrivertest
