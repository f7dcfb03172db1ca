// The persistent ordered map on its own: insertion, removal, order, sharing.

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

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

// Random in-place edits, with copies taken now and then: the edited map agrees with an ordinary
// map after every step (size, contents, order), and every copy keeps what it held when taken,
// however many nodes the edits after it changed in place. Both kinds of value storage.
template <class V>
void inPlaceEditsAgreeAndSpareCopies(V (*value)(int)) {
  using Map = PersistentMap<int, V>;
  auto contentsOf = [](const Map& m) {
    std::map<int, V> out;
    m.forEach([&](int k, const V& v) { out[k] = v; });
    return out;
  };
  std::mt19937 rng(11);
  Map m;
  std::map<int, V> expected;
  std::vector<std::pair<Map, std::map<int, V>>> copies;
  for (int step = 0; step < 6000; ++step) {
    const int k = static_cast<int>(rng() % 400);
    switch (rng() % 5) {
      case 0:
      case 1:
        m.eraseInPlace(k);
        expected.erase(k);
        break;
      default:
        m.insertInPlace(k, value(step));
        expected[k] = value(step);
        break;
    }
    ASSERT_EQ(m.size(), expected.size()) << "step " << step;
    if (step % 97 == 0) copies.emplace_back(m, expected);
  }
  EXPECT_EQ(contentsOf(m), expected);
  ASSERT_FALSE(expected.empty());
  // The heights and sizes kept by the edits are right: the tree is balanced and counts agree.
  EXPECT_LE(m.height(), 1.45 * std::log2(static_cast<double>(m.size()) + 2));
  for (int k = -1; k <= 401; k += 3)
    EXPECT_EQ(m.countBelow(k), static_cast<std::size_t>(std::distance(expected.begin(), expected.lower_bound(k)))) << k;
  EXPECT_EQ(*m.first().first, expected.begin()->first);
  EXPECT_EQ(*m.last().first, expected.rbegin()->first);
  for (const auto& [copy, held] : copies) {
    EXPECT_EQ(contentsOf(copy), held);
    EXPECT_EQ(copy.size(), held.size());
  }
  // An edit of a copy leaves the map it was copied from alone.
  Map copy = m;
  copy.insertInPlace(-1, value(-1));
  copy.eraseInPlace(expected.begin()->first);
  EXPECT_EQ(contentsOf(m), expected);
  EXPECT_FALSE(copy.sameTree(m));
}

// Keys added in ascending order, as the checker numbers its metas and constraints, and removed
// from the front: the tree stays balanced however the in-place edits rotate it, and its sizes stay
// right (`countBelow` reads them). Both for a map edited alone and one whose nodes a copy shares.
TEST(PersistentMap, AscendingInPlaceInsertionsStayBalanced) {
  for (bool shared : {false, true}) {
    PersistentMap<int, int> m, copy;
    const int n = 5000;
    for (int k = 0; k < n; ++k) {
      m.insertInPlace(k, k);
      if (shared && k % 7 == 0) copy = m;
    }
    for (int k = 0; k < n / 2; k += 2) m.eraseInPlace(k);
    const int size = static_cast<int>(m.size());
    EXPECT_EQ(size, n - n / 4) << shared;
    EXPECT_LE(m.height(), 1.45 * std::log2(size + 2)) << shared;
    for (int k : {0, 1, n / 4, n / 2, n - 1, n})
      EXPECT_EQ(m.countBelow(k), static_cast<std::size_t>(k < n / 2 ? k / 2 : k - n / 4)) << shared << " " << k;
    if (shared) {
      EXPECT_EQ(copy.size(), static_cast<std::size_t>(n - (n - 1) % 7));
    }
  }
}

std::string textValue(int i) { return std::to_string(i); }
int plainValue(int i) { return i * 3; }

TEST(PersistentMap, InPlaceEditsAgreeWithAnOrdinaryMapAndLeaveCopiesUnchanged) {
  inPlaceEditsAgreeAndSpareCopies<std::string>(&textValue);
  inPlaceEditsAgreeAndSpareCopies<int>(&plainValue);
}

}  // namespace
}  // namespace quorlan::test
