// Sets of numbers as the checker keeps metas and insertion numbers: held in place while every member
// lies in one run of 64, in a map of words beyond; changes taken back and made again through the
// undo log across that move, and copies of the unsolved set told apart from every other set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "Compile/Type/Meta/Set.hpp"

namespace quorlan::test {
namespace {

using typecheck::MetaSet;
using typecheck::NumberSet;

std::vector<std::int64_t> members(const NumberSet& s) {
  std::vector<std::int64_t> out;
  s.forEach([&](std::int64_t n) { out.push_back(n); });
  return out;
}

// Each row inserts, then erases, and expects the members in order, the smallest and the words held.
TEST(NumberSet, MembersInOrderWhereverTheyLie) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> insert, erase, expected;
    std::size_t words;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}, {}, 0},
      {"one run, repeats", {5, 3, 63, 3}, {}, {3, 5, 63}, 1},
      {"a run far up", {700, 640, 703}, {}, {640, 700, 703}, 1},
      {"two runs", {3, 64, 2}, {}, {2, 3, 64}, 2},
      {"erased to nothing in place", {9, 10}, {10, 9, 11}, {}, 0},
      {"erased back to one run", {1, 200, 65}, {200}, {1, 65}, 2},
  };
  for (const Case& c : cases) {
    NumberSet s;
    for (std::int64_t n : c.insert) s.insertInPlace(n);
    for (std::int64_t n : c.erase) s.eraseInPlace(n);
    EXPECT_EQ(members(s), c.expected) << c.name;
    EXPECT_EQ(s.size(), c.expected.size()) << c.name;
    EXPECT_EQ(s.words(), c.words) << c.name;
    EXPECT_EQ(s.first(), c.expected.empty() ? std::nullopt : std::optional<std::int64_t>(c.expected.front()))
        << c.name;
    for (std::int64_t n = 0; n < 800; ++n) {
      const bool in = std::find(c.expected.begin(), c.expected.end(), n) != c.expected.end();
      ASSERT_EQ(s.member(n), in) << c.name << " " << n;
    }
  }
}

// Copies never see each other's changes, in place or in a map, and assignment and moves keep the
// members whichever way either side holds them.
TEST(NumberSet, CopiesStayApart) {
  NumberSet small;
  small.insertInPlace(4);
  NumberSet big = small;
  big.insertInPlace(400);
  NumberSet copy = big;
  copy.eraseInPlace(4);
  small.insertInPlace(5);
  EXPECT_EQ(members(small), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(members(big), (std::vector<std::int64_t>{4, 400}));
  EXPECT_EQ(members(copy), (std::vector<std::int64_t>{400}));
  copy = small;
  small = std::move(big);
  EXPECT_EQ(members(copy), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(members(small), (std::vector<std::int64_t>{4, 400}));
  NumberSet moved(std::move(small));
  EXPECT_EQ(members(moved), (std::vector<std::int64_t>{4, 400}));
}

// Changes recorded in a log, across the move from in place to a map, are taken back to the set as
// it was, and made again in order; a log dropped afterwards leaves the set as changed.
TEST(NumberSet, ChangesTakenBackAndMadeAgainAcrossTheMoveToAMap) {
  NumberSet s;
  s.insertInPlace(2);
  UndoLog log;
  s.insertInPlace(3, &log);
  s.insertInPlace(130, &log);
  s.insertInPlace(131, &log);
  s.eraseInPlace(2, &log);
  const std::vector<std::int64_t> changed{3, 130, 131};
  EXPECT_EQ(members(s), changed);
  UndoLog::Entries entries = log.takeBackTo(0);
  EXPECT_EQ(members(s), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(s.words(), 1u);
  UndoLog::redo(std::move(entries), &log);
  EXPECT_EQ(members(s), changed);
  log.undoTo(0);
  EXPECT_EQ(members(s), (std::vector<std::int64_t>{2}));
}

// Logged changes to a map a copy shares leave the copy as it was, both the first change (which
// copies the path) and those after it (made in place on that path), and are taken back.
TEST(NumberSet, LoggedChangesToASharedMapLeaveTheCopy) {
  NumberSet s;
  for (std::int64_t n : {1, 2, 130, 131}) s.insertInPlace(n);
  const NumberSet copy = s;
  const std::vector<std::int64_t> before{1, 2, 130, 131};
  UndoLog log;
  s.insertInPlace(3, &log);
  s.insertInPlace(4, &log);
  s.eraseInPlace(1, &log);
  s.eraseInPlace(130, &log);
  EXPECT_EQ(members(s), (std::vector<std::int64_t>{2, 3, 4, 131}));
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(members(copy), before);
  log.undoTo(0);
  EXPECT_EQ(members(s), before);
  EXPECT_EQ(s.size(), 4u);
  EXPECT_EQ(members(copy), before);
}

// Only copies of a set made to be shared, or two empty sets, count as the same tree: a set held in
// place equal to another is not a copy of it.
TEST(NumberSet, SameTreeOnlyForCopiesOfASharedSet) {
  NumberSet unsolved = NumberSet::shared();
  EXPECT_TRUE(NumberSet().sameTree(unsolved));
  unsolved.insertInPlace(1);
  NumberSet copy = unsolved;
  EXPECT_TRUE(copy.sameTree(unsolved));
  NumberSet equal;
  equal.insertInPlace(1);
  EXPECT_FALSE(equal.sameTree(unsolved));
  EXPECT_FALSE(equal.sameTree(NumberSet(equal)));
  unsolved.insertInPlace(2);
  EXPECT_FALSE(copy.sameTree(unsolved));
  EXPECT_TRUE(MetaSet::shared().sameTree(MetaSet()));
}

}  // namespace
}  // namespace quorlan::test
