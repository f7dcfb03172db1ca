#include "Platform/JsonStream.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

namespace quorlan::platform {

namespace {
// The room a writer starts with; it grows as needed (to about a chunk, for a writer with a sink).
constexpr std::size_t initialRoom = std::size_t{16} << 10;
}  // namespace

// A comma, a line break and 63 spaces (copied from the comma or from the line break).
const char JsonStreamWriter::shortLineBreaks[separatorCopy + 2] =
    ",\n                                                               ";

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes)
    : config_(config), sink_(std::move(sink)), chunkBytes_(chunkBytes) {
  // A chunk and a little more, so that the buffer seldom grows between two hand-overs.
  grow(chunkBytes_ + separatorCopy + 4096);
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, Sink sink, std::size_t chunkBytes,
                                   std::size_t baseDepth)
    : JsonStreamWriter(config, std::move(sink), chunkBytes) {
  baseDepth_ = baseDepth;
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, std::string& target, std::size_t baseDepth)
    : config_(config), chunkBytes_(static_cast<std::size_t>(-1)), baseDepth_(baseDepth), target_(&target) {
  // As much as the text it replaces, which is often rendered again at about the same length.
  grow(target.capacity());
}

// The room doubles (at least), so a text is copied a bounded number of times over.
void JsonStreamWriter::grow(std::size_t n) {
  const std::size_t capacity = std::max({capacity_ * 2, used_ + n, initialRoom});
  std::unique_ptr<char[]> data(new char[capacity]);
  if (used_ > 0) std::memcpy(data.get(), data_.get(), used_);
  data_ = std::move(data);
  capacity_ = capacity;
}

void JsonStreamWriter::longSeparator(std::size_t from, std::size_t n) {
  if (lineBreaks_.size() < n + from) lineBreaks_ = ",\n" + std::string(n + from - 2, ' ');
  put(lineBreaks_.data() + from, n);
}

void JsonStreamWriter::flush() {
  sink_(pending());
  used_ = 0;
}

void JsonStreamWriter::key(std::string_view name) {
  Frame& top = stack_.back();
  separator(!top.empty, stack_.size());
  top.empty = false;
  char* out = writeJsonStringLiteral(room(jsonStringLiteralBound(name.size()) + 2), name);
  *out++ = ':';
  if (config_.indent >= 0) *out++ = ' ';
  used_ = static_cast<std::size_t>(out - data_.get());
  afterKey_ = true;
}

void JsonStreamWriter::beginObject() {
  beforeValue();
  put('{');
  stack_.push_back({true, true});
}

void JsonStreamWriter::beginArray() {
  beforeValue();
  put('[');
  stack_.push_back({false, true});
}

// An empty container closes on its opening line: `{}`, `[]`.
void JsonStreamWriter::endContainer(char closing) {
  bool empty = stack_.back().empty;
  stack_.pop_back();
  if (!empty) separator(false, stack_.size());
  put(closing);
  flushIfFull();
}

void JsonStreamWriter::endObject() { endContainer('}'); }

void JsonStreamWriter::endArray() { endContainer(']'); }

void JsonStreamWriter::string(std::string_view text) {
  beforeValue();
  const char* end = writeJsonStringLiteral(room(jsonStringLiteralBound(text.size())), text);
  used_ = static_cast<std::size_t>(end - data_.get());
  flushIfFull();
}

void JsonStreamWriter::boolean(bool b) {
  beforeValue();
  if (b) {
    put("true", 4);
  } else {
    put("false", 5);
  }
}

void JsonStreamWriter::integer(std::int64_t v) {
  beforeValue();
  char* out = room(24);
  used_ = static_cast<std::size_t>(std::to_chars(out, out + 24, v).ptr - data_.get());
}

void JsonStreamWriter::value(const Json& v) {
  beforeValue();
  scratch_.clear();
  appendJson(scratch_, v, config_, depth());
  put(scratch_.data(), scratch_.size());
  flushIfFull();
}

void JsonStreamWriter::rendered(std::string_view text) {
  beforeValue();
  // A long text (a sixteenth of a chunk or more), or one that would overfill the buffer, goes to
  // the sink as it is, after what is pending, rather than being copied into the buffer first.
  if (text.size() >= chunkBytes_ / 16 || used_ + text.size() > chunkBytes_) {
    if (used_ > 0) sink_(pending());
    used_ = 0;
    sink_(text);
    return;
  }
  put(text.data(), text.size());
}

void JsonStreamWriter::finish() {
  if (config_.finalNewline) put('\n');
  if (target_) {
    target_->assign(data_.get(), used_);
  } else if (used_ > 0) {
    sink_(pending());
  }
  used_ = 0;
}

} // namespace quorlan::platform
