#include "Platform/JsonStream.hpp"

#include <charconv>
#include <utility>

namespace quorlan::platform {

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes)
    : config_(config), sink_(std::move(sink)), chunkBytes_(chunkBytes) {
  buffer_.reserve(chunkBytes_ + 4096);
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes,
                                   std::size_t baseDepth)
    : JsonStreamWriter(config, std::move(sink), chunkBytes) {
  baseDepth_ = baseDepth;
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, std::string& target, std::size_t baseDepth)
    : config_(config), chunkBytes_(static_cast<std::size_t>(-1)), baseDepth_(baseDepth), target_(&target) {
  buffer_.swap(target);
  buffer_.clear();
}

void JsonStreamWriter::separator(bool comma, std::size_t depth) {
  if (config_.indent < 0) {
    if (comma) buffer_ += ',';
    return;
  }
  // The comma, the line break and the indentation in one append, from a text that grows to the
  // deepest depth.
  const std::size_t width = 1 + (baseDepth_ + depth) * static_cast<std::size_t>(config_.indent);
  if (lineBreaks_.size() < width + 1) lineBreaks_ = ",\n" + std::string(width - 1, ' ');
  const std::size_t from = comma ? 0 : 1;
  buffer_.append(lineBreaks_.data() + from, width + 1 - from);
}

void JsonStreamWriter::flushIfFull() {
  if (buffer_.size() <= chunkBytes_) return;
  sink_(buffer_);
  buffer_.clear();
}

// Separates an array element from the one before and puts it on its own line; an object member's
// value follows its key instead.
void JsonStreamWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (stack_.empty()) return;
  Frame& top = stack_.back();
  separator(!top.empty, stack_.size());
  top.empty = false;
}

void JsonStreamWriter::key(std::string_view name) {
  Frame& top = stack_.back();
  separator(!top.empty, stack_.size());
  top.empty = false;
  appendJsonStringLiteral(buffer_, name);
  buffer_ += config_.indent < 0 ? ":" : ": ";
  afterKey_ = true;
}

void JsonStreamWriter::beginObject() {
  beforeValue();
  buffer_ += '{';
  stack_.push_back({true, true});
}

void JsonStreamWriter::beginArray() {
  beforeValue();
  buffer_ += '[';
  stack_.push_back({false, true});
}

// An empty container closes on its opening line: `{}`, `[]`.
void JsonStreamWriter::endContainer(char closing) {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) separator(false, stack_.size());
  buffer_ += closing;
  flushIfFull();
}

void JsonStreamWriter::endObject() { endContainer('}'); }

void JsonStreamWriter::endArray() { endContainer(']'); }

void JsonStreamWriter::string(std::string_view text) {
  beforeValue();
  appendJsonStringLiteral(buffer_, text);
  flushIfFull();
}

void JsonStreamWriter::boolean(bool b) {
  beforeValue();
  buffer_ += b ? "true" : "false";
}

void JsonStreamWriter::integer(std::int64_t v) {
  beforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  buffer_.append(digits, end);
}

void JsonStreamWriter::value(const Json& v) {
  beforeValue();
  appendJson(buffer_, v, config_, depth());
  flushIfFull();
}

void JsonStreamWriter::rendered(std::string_view text) {
  beforeValue();
  // A long text (a sixteenth of a chunk or more), or one that would overfill the buffer, goes to
  // the sink as it is, after what is pending, rather than being copied into the buffer first.
  if (text.size() >= chunkBytes_ / 16 || buffer_.size() + text.size() > chunkBytes_) {
    if (!buffer_.empty()) sink_(buffer_);
    buffer_.clear();
    sink_(text);
    return;
  }
  buffer_ += text;
}

void JsonStreamWriter::finish() {
  if (config_.finalNewline) buffer_ += '\n';
  if (target_) {
    target_->swap(buffer_);
    buffer_.clear();
    return;
  }
  if (!buffer_.empty()) sink_(buffer_);
  buffer_.clear();
}

} // namespace quorlan::platform
