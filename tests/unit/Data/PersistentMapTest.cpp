// The persistent ordered map on its own: insertion, removal, order, sharing.

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>

#include "Data/PersistentMap.hpp"

namespace quorlan::test {
namespace {

using M = PersistentMap<int, std::string>;

std::map<int, std::string> contents(const M& m) {
  std::map<int, std::string> out;
  m.forEach([&](int k, const std::string& v) { out[k] = v; });
  return out;
}

TEST(PersistentMap, InsertEraseAndOrderAgreeWithAnOrdinaryMap) {
  std::mt19937 rng(7);
  M m;
  std::map<int, std::string> expected;
  for (int step = 0; step < 4000; ++step) {
    int k = static_cast<int>(rng() % 300);
    if (rng() % 3 == 0) {
      m = m.erase(k);
      expected.erase(k);
    } else {
      m = m.insert(k, std::to_string(step));
      expected[k] = std::to_string(step);
    }
    ASSERT_EQ(m.size(), expected.size());
  }
  EXPECT_EQ(contents(m), expected);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(*m.first().first, expected.begin()->first);
  EXPECT_EQ(*m.last().first, expected.rbegin()->first);
  for (int k = -1; k <= 301; ++k)
    ASSERT_EQ(m.countBelow(k), static_cast<std::size_t>(std::distance(expected.begin(), expected.lower_bound(k)))) << k;
}

TEST(PersistentMap, EditsLeaveEarlierCopiesUnchanged) {
  M a = M().insert(1, "a").insert(2, "b").insert(3, "c");
  M b = a.erase(2).insert(4, "d");
  EXPECT_EQ(contents(a), (std::map<int, std::string>{{1, "a"}, {2, "b"}, {3, "c"}}));
  EXPECT_EQ(contents(b), (std::map<int, std::string>{{1, "a"}, {3, "c"}, {4, "d"}}));
  EXPECT_EQ(a.erase(9).size(), 3u);
  EXPECT_EQ(M().first().first, nullptr);
  EXPECT_EQ(M().erase(1).size(), 0u);
}

}  // namespace
}  // namespace quorlan::test
