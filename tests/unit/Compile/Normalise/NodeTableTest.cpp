// The evaluator's tables keyed by node address: the first entries held in place, the rest in a map.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Normalise/NBEImpl.hpp"

namespace quorlan::test {
namespace {

// Entries added past the ones held in place are found like them, each under its own node, and an
// entry stays where it was while more are added.
TEST(NodeTable, EntriesAreFoundAndStayPutPastTheOnesHeldInPlace) {
  nbe_detail::NodeTable<std::string, 3> table;
  std::vector<int> nodes(8);
  std::vector<std::string*> added;
  EXPECT_EQ(table.find(&nodes[0]), nullptr);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    added.push_back(&table.add(&nodes[k], "entry " + std::to_string(k)));
    for (std::size_t j = 0; j <= k; ++j) {
      ASSERT_EQ(table.find(&nodes[j]), added[j]) << k << " " << j;
      EXPECT_EQ(*added[j], "entry " + std::to_string(j));
    }
    if (k + 1 < nodes.size()) {
      EXPECT_EQ(table.find(&nodes[k + 1]), nullptr);
    }
  }
}

}  // namespace
}  // namespace quorlan::test
