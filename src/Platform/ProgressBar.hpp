#pragma once
// A one-line progress bar of done and total counts, for a console that may or may not be a
// terminal.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quorlan::platform {

// The line is the prefix, a blank, "[", the cells, "]", a blank and the postfix "done/total
// <unit>", exactly `width` columns wide; the bar keeps at least `minimumCells` cells, so a long
// prefix makes the line wider instead. Done cells are "=", the current cell ">" while unfinished,
// the rest ".".
//
// On a terminal the bar is drawn when it is created and redrawn in place (a carriage return, the
// line, and blanks over what is left of a longer earlier line) at most `maxRedrawsPerSecond` times
// a second; the final state is always drawn. Anywhere else the bar is drawn once, when it finishes
// or is closed, so logs and captured output stay deterministic. When the done count reaches the
// total the bar ends its line itself; a bar closed before that leaves the line open for the
// caller to end.
class ProgressBar {
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Write = std::function<void(std::string_view)>;

  struct Settings {
    std::string prefix;
    std::string unit;  // the word after the counts, such as "queries"
    int width = 80;
    int minimumCells = 10;
    int maxRedrawsPerSecond = 10;
  };

  ProgressBar(Settings settings, std::int64_t total, bool isTerminal, Write write,
              Clock clock = &std::chrono::steady_clock::now);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // One more done; never past the total.
  void increment();
  // Draws the final state if it has not been drawn. Further calls, and increments after it, do
  // nothing.
  void close();

  std::int64_t done() const { return done_; }
  std::int64_t total() const { return total_; }

  // The line for the given counts, without carriage return or line break.
  static std::string render(const Settings& settings, std::int64_t done, std::int64_t total);

private:
  void draw();
  bool finished() const { return done_ >= total_; }

  Settings settings_;
  std::int64_t done_ = 0;
  std::int64_t total_;
  bool isTerminal_;
  Write write_;
  Clock clock_;
  bool closed_ = false;
  bool drawnCurrent_ = false;  // the current counts are what the console shows
  bool drawnOnce_ = false;
  std::size_t lastWidth_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

} // namespace quorlan::platform
