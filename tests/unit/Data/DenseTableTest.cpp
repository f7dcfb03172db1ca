// The persistent table keyed by dense numbers, against an ordinary map: random edits in place and
// by copy, recorded in an undo log and taken back or made again, copies that keep what they held,
// and values that are all destroyed once the last table holding them goes.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Data/DenseTable.hpp"
#include "Data/UndoLog.hpp"

namespace quorlan::test {
namespace {

// A value that counts the live copies of itself, so that a node never freed shows.
struct Counted {
  static inline std::int64_t live = 0;
  std::string text;
  explicit Counted(std::string t) : text(std::move(t)) { ++live; }
  Counted(const Counted& o) : text(o.text) { ++live; }
  Counted(Counted&& o) noexcept : text(std::move(o.text)) { ++live; }
  Counted& operator=(const Counted&) = default;
  Counted& operator=(Counted&&) noexcept = default;
  ~Counted() { --live; }
};

using Table = DenseTable<Counted>;
using Model = std::map<std::int64_t, std::string>;

// The table's entries in its own order, checked ascending and against its size, first and last.
Model contents(const Table& t) {
  Model out;
  std::int64_t last = -1;
  t.forEach([&](std::int64_t k, const Counted& v) {
    EXPECT_GT(k, last);
    last = k;
    out[k] = v.text;
  });
  EXPECT_EQ(out.size(), t.size());
  EXPECT_EQ(t.empty(), out.empty());
  if (!out.empty()) {
    EXPECT_EQ(t.first().key, out.begin()->first);
    EXPECT_EQ(t.first().value->text, out.begin()->second);
    EXPECT_EQ(t.last().key, out.rbegin()->first);
    EXPECT_EQ(t.last().value->text, out.rbegin()->second);
  } else {
    EXPECT_FALSE(t.first());
    EXPECT_FALSE(t.last());
  }
  return out;
}

// Keys are drawn from a window that moves up while the front is erased (as a queue of constraints
// is), and now and then far beyond it, across several levels of nodes.
TEST(DenseTable, AgreesWithAnOrdinaryMapThroughCopiesAndUndo) {
  {
    std::mt19937 rng(11);
    Table t;
    Model expected;
    std::vector<std::pair<Table, Model>> copies;
    UndoLog log;
    std::optional<std::pair<std::size_t, Model>> trial;  // the log's size and the model when it began
    std::int64_t low = 0;
    for (int step = 0; step < 12000; ++step) {
      if (step % 7 == 0) low += 3;
      std::int64_t k = low + static_cast<std::int64_t>(rng() % 90);
      if (rng() % 50 == 0) k = static_cast<std::int64_t>(rng() % 3) == 0 ? (std::int64_t{1} << 50) + k : 40000 + k;
      const std::string v = std::to_string(step);
      UndoLog* l = trial ? &log : nullptr;
      switch (rng() % 8) {
        case 0:
        case 1:
          // The front, erased over and over.
          if (auto f = t.first()) {
            expected.erase(f.key);
            t.eraseInPlace(f.key, l);
          }
          break;
        case 2:
          t.eraseInPlace(k, l);
          expected.erase(k);
          break;
        case 3:
          if (!l) {
            t = rng() % 2 ? t.insert(k, Counted(v)) : t.erase(k);
            if (t.find(k)) expected[k] = v; else expected.erase(k);
          }
          break;
        case 4:
          t.modifyInPlace(k, [&](Counted& old) { old.text += "+" + v; }, l);
          if (expected.count(k)) expected[k] += "+" + v;
          break;
        default:
          t.insertInPlace(k, Counted(v), l);
          expected[k] = v;
          break;
      }
      if (step % 97 == 0) copies.emplace_back(t, expected);
      if (step % 250 == 0) {
        EXPECT_EQ(contents(t), expected) << step;
        if (trial) {
          // Taken back; every third trial then made again.
          const Model before = trial->second;
          const Model after = expected;
          if (step % 3 == 0) {
            UndoLog::Entries entries = log.takeBackTo(trial->first);
            EXPECT_EQ(contents(t), before) << step;
            UndoLog::redo(std::move(entries), nullptr);
          } else {
            log.undoTo(trial->first);
            expected = before;
          }
          EXPECT_EQ(contents(t), expected) << step;
          trial.reset();
          log.clear();
        } else if (step % 500 == 0) {
          trial.emplace(log.size(), expected);
        }
      }
    }
    EXPECT_EQ(contents(t), expected);
    for (std::int64_t k : {std::int64_t{-1}, std::int64_t{0}, low, low + 31, low + 32, std::int64_t{1} << 50,
                           (std::int64_t{1} << 62) + 5}) {
      const Counted* found = t.find(k);
      EXPECT_EQ(found ? std::optional<std::string>(found->text) : std::nullopt,
                expected.count(k) ? std::optional<std::string>(expected[k]) : std::nullopt)
          << k;
    }
    for (const auto& [copy, held] : copies) EXPECT_EQ(contents(copy), held);

    // A value seen by a copy is not handed out for a change in place; once the table holds its own
    // path again, it is.
    const std::int64_t k = t.last().key;
    Table shared = t;
    EXPECT_EQ(t.exclusiveValue(k), nullptr);
    t.insertInPlace(k, Counted("own"));
    ASSERT_NE(t.exclusiveValue(k), nullptr);
    t.exclusiveValue(k)->text = "changed";
    EXPECT_EQ(t.find(k)->text, "changed");
    EXPECT_EQ(shared.find(k)->text, expected[k]);
    EXPECT_EQ(t.exclusiveValue(k + 1), nullptr);
  }
  EXPECT_EQ(Counted::live, 0);
}

// Emptied by its front, a table is left with nothing: the largest key reached stays findable in a
// table that grew to reach it, and a key past every level is simply absent.
TEST(DenseTable, QueueEmptiedFromTheFront) {
  DenseTable<std::int64_t> t;
  for (std::int64_t k = 0; k < 5000; ++k) {
    t.insertInPlace(k, k * 2);
    if (k % 3 == 2) t.eraseInPlace(t.first().key);
  }
  EXPECT_EQ(t.first().key, 1666);
  EXPECT_EQ(*t.last().value, 9998);
  while (t.first()) t.eraseInPlace(t.first().key);
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(t.find(4999), nullptr);
  t.insertInPlace(std::int64_t{1} << 62, 7);
  EXPECT_EQ(t.first().key, std::int64_t{1} << 62);
  EXPECT_EQ(t.find(std::numeric_limits<std::int64_t>::max()), nullptr);
  EXPECT_EQ(t.find(3), nullptr);
}

// Small values, which the undo log keeps in its entries instead of boxes: added, replaced and
// erased under a log (a key changed twice, a leaf emptied), taken back, then made again.
TEST(DenseTable, SmallValuesTakenBackAndMadeAgain) {
  struct Place {
    std::int64_t a, b;
  };
  DenseTable<Place> t;
  for (std::int64_t k = 0; k < 40; ++k) t.insertInPlace(k, {k, -k});
  auto dump = [&] {
    std::string out;
    t.forEach([&](std::int64_t k, const Place& p) { out += std::to_string(k) + ":" + std::to_string(p.a + p.b) + " "; });
    return out;
  };
  const std::string before = dump();
  UndoLog log;
  t.insertInPlace(3, {3, 4}, &log);
  t.insertInPlace(3, {3, 5}, &log);
  t.insertInPlace(100, {1, 1}, &log);
  for (std::int64_t k = 32; k < 40; ++k) t.eraseInPlace(k, &log);
  t.modifyInPlace(7, [](Place& p) { p.b = 9; }, &log);
  const std::string after = dump();
  EXPECT_EQ(after.find("32:"), std::string::npos);
  UndoLog::Entries entries = log.takeBackTo(0);
  EXPECT_EQ(dump(), before);
  UndoLog::redo(std::move(entries), nullptr);
  EXPECT_EQ(dump(), after);
}

}  // namespace
}  // namespace quorlan::test
