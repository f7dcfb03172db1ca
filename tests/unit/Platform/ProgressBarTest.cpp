/*
 * Drives a progress bar with a hand-set clock and a recorded output, so redraw timing and exact
 * text can be checked without waiting or a real terminal. Each test builds a bar from a
 * Recording's two callbacks, advances it, then compares the captured writes.
 */
#include "Platform/ProgressBar.hpp"
#include "Platform/Doc.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorlan::platform;
using namespace std::chrono;

namespace {

struct Recording {
  std::vector<std::string> writes;
  steady_clock::time_point now{};

  ProgressBar::Write writer() {
    // Captures this, so the Recording must stay in place and outlive the bar; the tests declare it
    // first.
    return [this](std::string_view text) { writes.emplace_back(text); };
  }
  ProgressBar::Clock clock() {
    return [this] { return now; };
  }
  std::string all() const {
    std::string out;
    for (const std::string& w : writes) out += w;
    return out;
  }
};

ProgressBar::Settings settings(std::string prefix) { return {std::move(prefix), "queries"}; }

TEST(ProgressBar, NotATerminalDrawsOneLineWhenClosedOrFinished) {
  Recording partial;
  {
    ProgressBar bar(settings("  p"), 4, false, partial.writer(), partial.clock());
    bar.increment();
    EXPECT_TRUE(partial.writes.empty());
    bar.close();
    bar.close();
  }
  // Checked after the bar's scope ends, so neither the second close nor destruction may write
  // again.
  ASSERT_EQ(partial.writes.size(), 1u);
  // The line fills 80 columns: 5 before the cells, 13 after, leaving 62; 62 * 1/4 rounds down to
  // 15 filled.
  EXPECT_EQ(partial.writes[0], "  p [" + std::string(15, '=') + ">" + std::string(46, '.') + "] 1/4 queries");

  Recording complete;
  ProgressBar bar(settings("  p"), 4, false, complete.writer(), complete.clock());
  for (int i = 0; i < 4; ++i) bar.increment();
  bar.close();
  bar.increment();
  EXPECT_EQ(complete.all(), "  p [" + std::string(62, '=') + "] 4/4 queries\n");
  EXPECT_EQ(complete.all().find('\r'), std::string::npos);
}

TEST(ProgressBar, TerminalRedrawsInPlaceAtMostTenTimesASecond) {
  Recording rec;
  ProgressBar bar(settings("  robust!0"), 30, true, rec.writer(), rec.clock());
  ASSERT_EQ(rec.writes.size(), 1u);  // drawn at creation
  EXPECT_EQ(rec.writes[0].front(), ' ');
  for (int i = 1; i <= 30; ++i) {
    // The last step lands at 30000 / 31 = 967 ms, keeping all updates within one second.
    rec.now = steady_clock::time_point{} + milliseconds(i * 1000 / 31);
    bar.increment();
  }
  // Also keeps the unsigned subtraction of 3 below from wrapping.
  ASSERT_GE(rec.writes.size(), 3u);
  EXPECT_EQ(rec.writes.back(), "\n");
  std::string finalLine = rec.writes[rec.writes.size() - 2];
  EXPECT_EQ(finalLine, "\r  robust!0 [" + std::string(53, '=') + "] 30/30 queries");
  // Redraws other than the forced final one, all inside one second.
  EXPECT_LE(rec.writes.size() - 3, 10u);
  for (std::size_t i = 1; i + 1 < rec.writes.size(); ++i) {
    EXPECT_EQ(rec.writes[i].front(), '\r');
    // The carriage return counts in textWidth but takes no column, hence the minus one.
    EXPECT_EQ(textWidth(rec.writes[i]) - 1, 80u) << rec.writes[i];
  }
  EXPECT_EQ(textWidth(rec.writes[0]), 80u);
}

TEST(ProgressBar, TerminalClosedEarlyShowsTheLastStateWithoutEndingTheLine) {
  Recording rec;
  ProgressBar bar(settings("  p"), 4, true, rec.writer(), rec.clock());
  bar.increment();  // within the same instant: not redrawn yet
  bar.close();
  ASSERT_EQ(rec.writes.size(), 2u);
  EXPECT_EQ(rec.writes[1], "\r  p [" + std::string(15, '=') + ">" + std::string(46, '.') + "] 1/4 queries");
}

TEST(ProgressBar, LongPrefixKeepsTenCells) {
  std::string prefix = "  " + std::string(90, 'n');
  EXPECT_EQ(ProgressBar::render(settings(prefix), 0, 3),
            prefix + " [>" + std::string(9, '.') + "] 0/3 queries");
  // Width counts characters, not bytes.
  std::string line = ProgressBar::render(settings("  größe"), 1, 2);
  // In UTF-8, ö and ß take two bytes each, so counting bytes would give 82.
  EXPECT_EQ(textWidth(line), 80u);
}

} // namespace
