// The persistent map holds a costly value once: insertions and the rebalancing they cause copy
// tree nodes, never the values in them; small plain values are kept in the nodes and behave alike.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Data/PersistentMap.hpp"

namespace quorlan::startfasttest {
namespace {

// A value that counts its copies.
struct Counted {
  static inline int copies = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) {}
  Counted(const Counted& other) : text(other.text) { ++copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& other) {
    text = other.text;
    ++copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};

TEST(PersistentMapSharing, PathCopiesShareValuesAndEarlierMapsKeepTheirs) {
  Counted::copies = 0;
  std::mt19937 rng(11);
  PersistentMap<int, Counted> m;
  std::vector<PersistentMap<int, Counted>> versions;
  std::map<int, std::string> expected;
  for (int step = 0; step < 2000; ++step) {
    int k = static_cast<int>(rng() % 500);
    if (rng() % 4 == 0) {
      m = m.erase(k);
      expected.erase(k);
    } else {
      m = m.insert(k, Counted(std::to_string(step)));
      expected[k] = std::to_string(step);
    }
    if (step == 1000) versions.push_back(m);
  }
  EXPECT_EQ(Counted::copies, 0);
  std::map<int, std::string> got;
  m.forEach([&](int k, const Counted& v) { got[k] = v.text; });
  EXPECT_EQ(got, expected);
  // The version taken halfway still reads its own values.
  std::size_t seen = 0;
  versions.front().forEach([&](int k, const Counted& v) {
    ++seen;
    EXPECT_EQ(versions.front().find(k), &v);
  });
  EXPECT_EQ(seen, versions.front().size());
}

TEST(PersistentMapSharing, PlainValuesAgreeWithAnOrdinaryMap) {
  std::mt19937 rng(5);
  PersistentMap<std::int64_t, std::int64_t> m;
  std::map<std::int64_t, std::int64_t> expected;
  for (std::int64_t step = 0; step < 3000; ++step) {
    auto k = static_cast<std::int64_t>(rng() % 400);
    if (rng() % 3 == 0) {
      m = m.erase(k);
      expected.erase(k);
    } else {
      m = m.insert(k, step);
      expected[k] = step;
    }
  }
  std::map<std::int64_t, std::int64_t> got;
  m.forEach([&](std::int64_t k, std::int64_t v) { got[k] = v; });
  EXPECT_EQ(got, expected);
  for (const auto& [k, v] : expected) {
    ASSERT_NE(m.find(k), nullptr);
    EXPECT_EQ(*m.find(k), v);
  }
}

}  // namespace
}  // namespace quorlan::startfasttest
