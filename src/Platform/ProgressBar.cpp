/*
 * Counts finished work and shows it as one console line. The constructor and increment decide when
 * to draw; render builds the text, and draw passes it to the write callback, keeping the width and
 * time the next redraw needs. Completion ends in close, which acts once.
 */
#include "Platform/ProgressBar.hpp"

#include <algorithm>
#include <utility>

#include "Platform/Doc.hpp"

namespace quorlan::platform {

ProgressBar::ProgressBar(Settings settings, std::int64_t total, bool isTerminal, Write write,
                         Clock clock)
    : settings_(std::move(settings)), total_(std::max<std::int64_t>(total, 0)),
      isTerminal_(isTerminal), write_(std::move(write)), clock_(std::move(clock)) {
  if (isTerminal_) draw();
  if (finished()) close();
}

std::string ProgressBar::render(const Settings& settings, std::int64_t done, std::int64_t total) {
  std::string postfix = std::to_string(done) + "/" + std::to_string(total) + " " + settings.unit;
  // The 4 covers " [" and "] ". With a 3-column prefix, 5 of 20 and unit "queries", width 80
  // leaves 61 cells: 15 full, the marker, 45 dots.
  std::int64_t fixed = static_cast<std::int64_t>(textWidth(settings.prefix) + textWidth(postfix)) + 4;
  std::int64_t cells = std::max<std::int64_t>(settings.width - fixed, settings.minimumCells);

  bool complete = done >= total;
  // A zero total counts as complete, so it never reaches the division; the 128-bit product cannot
  // overflow.
  std::int64_t full = complete ? cells
                               : static_cast<std::int64_t>(static_cast<__int128>(cells) * done / total);
  std::string line = settings.prefix + " [";
  line.append(static_cast<std::size_t>(full), '=');
  if (!complete) {
    line += '>';
    line.append(static_cast<std::size_t>(cells - full - 1), '.');
  }
  line += "] " + postfix;
  return line;
}

void ProgressBar::draw() {
  std::string line = render(settings_, done_, total_);
  std::size_t width = textWidth(line);
  std::string out;
  if (isTerminal_ && drawnOnce_) out += '\r';
  out += line;
  if (isTerminal_ && width < lastWidth_) out.append(lastWidth_ - width, ' ');
  write_(out);
  lastWidth_ = width;
  drawnOnce_ = true;
  drawnCurrent_ = true;
  lastDraw_ = clock_();
}

void ProgressBar::increment() {
  if (closed_ || finished()) return;
  ++done_;
  drawnCurrent_ = false;
  if (finished()) {
    close();
    return;
  }
  if (!isTerminal_) return;
  // The floor of 1 prevents dividing by zero; rates above 1000 give no wait.
  auto interval = std::chrono::milliseconds(1000 / std::max(settings_.maxRedrawsPerSecond, 1));
  if (clock_() - lastDraw_ >= interval) draw();
}

void ProgressBar::close() {
  if (closed_) return;
  closed_ = true;
  // Already drawn when a terminal bar starts with a zero total.
  if (!drawnCurrent_) draw();
  if (finished()) write_("\n");
}

} // namespace quorlan::platform
