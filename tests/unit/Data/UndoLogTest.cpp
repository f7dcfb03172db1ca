// The undo log on its own: changes to maps (both kinds of value storage) and fields taken back,
// taken back and made again, and logs nested by their sizes.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Data/UndoLog.hpp"

namespace quorlan::test {
namespace {

// A map of each kind of value storage and two fields, one small and one not.
struct Fixture {
  PersistentMap<std::int64_t, std::string> texts;
  PersistentMap<std::int64_t, std::int64_t> numbers;
  std::int64_t counter = 0;
  std::vector<int> list;

  std::string describe() const {
    std::string out;
    texts.forEach([&](std::int64_t k, const std::string& v) { out += std::to_string(k) + "=" + v + " "; });
    numbers.forEach([&](std::int64_t k, std::int64_t v) { out += std::to_string(k) + ":" + std::to_string(v) + " "; });
    out += "#" + std::to_string(counter) + " [";
    for (int x : list) out += std::to_string(x);
    return out + "]";
  }
};

// Changes every part, recording each change; the same key is changed more than once, and keys
// are added, replaced and removed.
void change(Fixture& f, UndoLog* log, int n) {
  for (int i = 0; i < 3; ++i) {
    journaledInsert(log, f.texts, i * n, std::string("t") + std::to_string(i + n));
    journaledInsert(log, f.numbers, i, std::int64_t{i * n});
  }
  journaledInsert(log, f.texts, 1, std::string("again"));
  journaledErase(log, f.texts, 0);
  journaledErase(log, f.numbers, 2);
  journaledErase(log, f.numbers, 99);
  journaledAssign(log, f.counter, f.counter + n);
  std::vector<int> longer = f.list;
  longer.push_back(n);
  journaledAssign(log, f.list, longer);
}

Fixture start() {
  Fixture f;
  change(f, nullptr, 1);
  return f;
}

TEST(UndoLog, TakingBackRestoresAndMakingAgainRepeats) {
  Fixture f = start();
  const std::string before = f.describe();
  UndoLog log;
  change(f, &log, 5);
  const std::string after = f.describe();
  ASSERT_NE(after, before);

  UndoLog::Entries changes = log.takeBackTo(0);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(f.describe(), before);

  // Made again into an enclosing log, which can then take them back once more.
  UndoLog outer;
  UndoLog::redo(std::move(changes), &outer);
  EXPECT_EQ(f.describe(), after);
  outer.undoTo(0);
  EXPECT_EQ(f.describe(), before);
}

TEST(UndoLog, NestedRunsTakeBackOnlyWhatFollowsTheirStart) {
  Fixture f = start();
  const std::string before = f.describe();
  UndoLog log;
  change(f, &log, 2);
  const std::string middle = f.describe();
  const std::size_t mark = log.size();
  change(f, &log, 3);
  UndoLog::Entries inner = log.takeBackTo(mark);
  EXPECT_EQ(f.describe(), middle);
  change(f, &log, 4);
  log.undoTo(mark);
  EXPECT_EQ(f.describe(), middle);
  UndoLog::redo(std::move(inner), &log);
  Fixture direct = start();
  change(direct, nullptr, 2);
  change(direct, nullptr, 3);
  EXPECT_EQ(f.describe(), direct.describe());
  log.undoTo(0);
  EXPECT_EQ(f.describe(), before);
}

}  // namespace
}  // namespace quorlan::test
