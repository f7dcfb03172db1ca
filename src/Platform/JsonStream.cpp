#include "Platform/JsonStream.hpp"

#include <algorithm>
#include <charconv>
#include <functional>
#include <new>
#include <utility>

namespace quorlan::platform {

namespace {
// The room a writer starts with; it grows as needed (to about a chunk, for a writer with a sink).
constexpr std::size_t initialRoom = std::size_t{16} << 10;
// With a sink that writes in the background, rendered texts of this length or more are handed over
// where they are rather than copied.
constexpr std::size_t mediumRendered = 4096;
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

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, GatherSink sink, std::size_t chunkBytes)
    : config_(config), chunkBytes_(chunkBytes), gatherSink_(std::move(sink)) {
  grow(chunkBytes_ + separatorCopy + 4096);
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, GatherSink sink, std::function<void()> waitWritten,
                                   std::size_t chunkBytes)
    : JsonStreamWriter(config, std::move(sink), chunkBytes) {
  waitWritten_ = std::move(waitWritten);
}

JsonStreamWriter::~JsonStreamWriter() {
  if (waitWritten_) waitWritten_();
}

JsonStreamWriter::JsonStreamWriter(const JsonWriteConfig& config, JsonText& target, std::size_t baseDepth,
                                   std::size_t sizeHint)
    : config_(config), chunkBytes_(static_cast<std::size_t>(-1)), baseDepth_(baseDepth), target_(&target) {
  // The storage of the text it replaces, which is often rendered again at about the same length.
  data_ = std::move(target.data_);
  capacity_ = target.capacity_;
  target.size_ = target.capacity_ = 0;
  // The hint, with room for the last piece's fixed-size copy.
  if (capacity_ < sizeHint + separatorCopy + 32) grow(sizeHint + separatorCopy + 32);
}

// The room doubles (at least), so a text is copied a bounded number of times over; `realloc` often
// extends the block where it stands, without a copy.
void JsonStreamWriter::grow(std::size_t n) {
  // Gathered pieces of the pending text would move: they are handed over first.
  if (gatheredUpTo_ > 0) {
    handOverGathered();
    if (capacity_ >= n) return;
  }
  const std::size_t capacity = std::max({capacity_ * 2, used_ + n, initialRoom});
  char* data = nullptr;
  if (used_ == 0) {
    // Nothing to keep: a fresh block saves the copy that `realloc` might make.
    data_.reset();
    data = static_cast<char*>(std::malloc(capacity));
  } else {
    data = static_cast<char*>(std::realloc(data_.get(), capacity));
  }
  if (data == nullptr) throw std::bad_alloc();
  static_cast<void>(data_.release());
  data_.reset(data);
  capacity_ = capacity;
}

void JsonStreamWriter::longSeparator(std::size_t from, std::size_t n) {
  if (lineBreaks_.size() < n + from) lineBreaks_ = ",\n" + std::string(n + from - 2, ' ');
  put(lineBreaks_.data() + from, n);
}

void JsonStreamWriter::flush() {
  if (gatherSink_) {
    handOverGathered();
    return;
  }
  sink_(pending());
  restart();
}

void JsonStreamWriter::gatherPending() {
  if (used_ > gatheredUpTo_) {
    gathered_.emplace_back(data_.get() + gatheredUpTo_, used_ - gatheredUpTo_);
    gatheredBytes_ += used_ - gatheredUpTo_;
    gatheredUpTo_ = used_;
  }
}

void JsonStreamWriter::gather(std::string_view text) {
  gatherPending();
  if (text.empty()) return;
  gathered_.push_back(text);
  gatheredBytes_ += text.size();
}

void JsonStreamWriter::settle(std::string_view text) {
  const std::less<const char*> before;
  const auto within = [&](std::string_view piece) {
    return !before(piece.data(), text.data()) && before(piece.data(), text.data() + text.size());
  };
  if (std::any_of(gathered_.begin(), gathered_.end(), within)) {
    handOverGathered();
    if (waitWritten_) drain();
    return;
  }
  if (std::any_of(inFlight_.begin(), inFlight_.end(), within)) drain();
}

void JsonStreamWriter::drain() {
  waitWritten_();
  inFlight_.clear();
  retired_.clear();
  retiredBytes_ = 0;
}

void JsonStreamWriter::handOverGathered() {
  gatherPending();
  if (!gathered_.empty()) {
    gatherSink_(gathered_);
    if (waitWritten_) {
      inFlight_.insert(inFlight_.end(), gathered_.begin(), gathered_.end());
      // The buffer's text is being written: the writer goes on in another one.
      if (gatheredUpTo_ > 0) {
        retiredBytes_ += capacity_;
        retired_.push_back(std::move(data_));
        capacity_ = 0;
        if (retiredBytes_ > 4 * chunkBytes_) drain();
      }
    }
  }
  gathered_.clear();
  gatheredBytes_ = 0;
  restart();
}

void JsonStreamWriter::handOverAfterRendered() {
  // Own text of a sixteenth of a chunk or more is not copied: the buffer goes with it, as usual.
  if (gatheredUpTo_ >= chunkBytes_ / 16) {
    handOverGathered();
    return;
  }
  if (gatheredUpTo_ > 0) {
    // The own text's pieces are moved to a block of their own, which stays until the writes are
    // waited for.
    std::unique_ptr<char, JsonText::Free> copy(static_cast<char*>(std::malloc(gatheredUpTo_)));
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy.get(), data_.get(), gatheredUpTo_);
    const char* const from = data_.get();
    const std::less<const char*> before;
    for (std::string_view& piece : gathered_) {
      if (!before(piece.data(), from) && before(piece.data(), from + gatheredUpTo_)) {
        piece = std::string_view(copy.get() + (piece.data() - from), piece.size());
      }
    }
    retiredBytes_ += gatheredUpTo_;
    retired_.push_back(std::move(copy));
  }
  gatherSink_(gathered_);
  inFlight_.insert(inFlight_.end(), gathered_.begin(), gathered_.end());
  gathered_.clear();
  gatheredBytes_ = 0;
  restart();
  if (retiredBytes_ > 4 * chunkBytes_) drain();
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

namespace {

// The length of the longest beginning of `text` that is known to need no escaping because the
// plain string `previous` (every character of it well-formed and taken as it is) begins with the
// same bytes: the common beginning, cut back to a character boundary of `previous`. The bytes are
// compared eight at a time.
std::size_t plainBeginning(const char* previous, std::size_t previousSize, std::string_view text) {
  const std::size_t n = std::min(previousSize, text.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::memcpy(&a, previous + i, 8);
    std::memcpy(&b, text.data() + i, 8);
    if (a != b) {
      i += static_cast<std::size_t>(__builtin_ctzll(a ^ b)) / 8;
      break;
    }
  }
  if (i + 8 > n) {
    while (i < n && previous[i] == text[i]) ++i;
  }
  // A continuation byte of `previous` at the cut: its character is not wholly in the common part.
  while (i > 0 && i < previousSize && (static_cast<unsigned char>(previous[i]) & 0xC0) == 0x80) --i;
  return i;
}

std::uint64_t loadWord(const char* p) {
  std::uint64_t w = 0;
  std::memcpy(&w, p, 8);
  return w;
}

// Whether `text`, of the same length (8 bytes or more) as the plain string `previous`, needs no
// escaping because it differs from it only in plain ASCII bytes within its last eight, after a
// common part that ends between two characters: the usual case of a name after the one before in
// a list, whose last digit changed. Answers false where it cannot tell at once.
inline bool plainLikeBefore(const char* previous, std::string_view text) {
  const std::size_t n = text.size();
  for (std::size_t k = 0; k < n - 8; k += 8) {
    if (loadWord(previous + k) != loadWord(text.data() + k)) return false;
  }
  const std::uint64_t before = loadWord(previous + n - 8);
  const std::uint64_t now = loadWord(text.data() + n - 8);
  if (before == now) return true;
  // The bytes from the first that differs (memory order, lowest byte first) to the end.
  const std::uint64_t tail = ~std::uint64_t{0} << (__builtin_ctzll(before ^ now) & ~7);
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t highs = 0x8080808080808080ULL;
  // A byte below 0x20 wraps when 0x20 is taken from it, a quote or a backslash when 1 is taken from
  // it after the exclusive or; a byte of 0x80 or more (in either text) may belong to a character
  // the common part cuts. A wrap only carries into higher bytes, which are then not looked at.
  const std::uint64_t flagged =
      ((now - ones * 0x20) | ((now ^ (ones * '"')) - ones) | ((now ^ (ones * '\\')) - ones) | now | before) & highs;
  return (flagged & tail) == 0;
}

// Copies `n` bytes, K <= n <= 2K, as its first and its last K bytes (the two may overlap).
template <std::size_t K>
inline void copyHeadAndTail(char* to, const char* from, std::size_t n) {
  char head[K];
  char tail[K];
  std::memcpy(head, from, K);
  std::memcpy(tail, from + n - K, K);
  std::memcpy(to, head, K);
  std::memcpy(to + n - K, tail, K);
}

// Copies `n` bytes. Texts of 8 to 32 bytes (most names and keys) are copied with two fixed-size,
// possibly overlapping copies each, which the compiler writes inline, rather than with a call.
inline void copyBytes(char* to, const char* from, std::size_t n) {
  if (n >= 16 && n <= 32) {
    copyHeadAndTail<16>(to, from, n);
  } else if (n >= 8 && n < 16) {
    copyHeadAndTail<8>(to, from, n);
  } else if (n > 0) {
    std::memcpy(to, from, n);
  }
}

}  // namespace

void JsonStreamWriter::string(std::string_view text) {
  beforeValue();
  const std::size_t n = text.size();
  char* const out = room(jsonStringLiteralBound(n));
  // The text is copied whole at once, on the guess that it needs no escaping; the part it shares
  // with the plain string before is known to need none, and the bytes after that are looked at one
  // by one while they are plain ASCII (names differ from the one before in a few last digits). At
  // the first other byte, the literal is written on from there as usual.
  *out = '"';
  copyBytes(out + 1, text.data(), n);
  std::size_t i = 0;
  if (lastPlainSize_ == n && n >= 8 && plainLikeBefore(data_.get() + lastPlainAt_, text)) {
    i = n;
  } else if (lastPlainSize_ > 0) {
    i = plainBeginning(data_.get() + lastPlainAt_, lastPlainSize_, text);
  }
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
  }
  char* end = nullptr;
  if (i == n) {
    out[n + 1] = '"';
    end = out + n + 2;
  } else {
    end = writeJsonStringLiteral(out, text, i);
  }
  // The literal is the text between quotes exactly when the text needed no escaping.
  if (static_cast<std::size_t>(end - out) == n + 2) {
    lastPlainAt_ = used_ + 1;
    lastPlainSize_ = n;
  } else {
    lastPlainSize_ = 0;
  }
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
  char* const out = room(24);
  // The successor of the last positive number written: its digits, counted up by one in place,
  // unless every digit carries (the number gets one digit longer).
  if (lastIntegerSize_ > 0 && v > 1 && v - 1 == lastInteger_) {
    char digits[24];
    std::memcpy(digits, data_.get() + lastIntegerAt_, 24);
    std::size_t i = lastIntegerSize_;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
      std::memcpy(out, digits, 24);
      lastIntegerAt_ = used_;
      lastInteger_ = v;
      used_ += lastIntegerSize_;
      return;
    }
  }
  const std::size_t size = static_cast<std::size_t>(std::to_chars(out, out + 24, v).ptr - out);
  lastIntegerAt_ = used_;
  lastIntegerSize_ = v > 0 ? size : 0;
  lastInteger_ = v;
  used_ += size;
}

void JsonStreamWriter::integerRun(std::int64_t first, std::size_t count) {
  if (count == 0) return;
  integer(first);
  // After the first, each element is a comma, a line break and the indentation, then the digits of
  // the number before counted up by one, all kept here rather than read back from the text.
  const std::size_t depth = baseDepth_ + stack_.size();
  const std::size_t separatorSize = config_.indent < 0 ? 0 : 2 + depth * static_cast<std::size_t>(config_.indent);
  if (first <= 0 || separatorSize == 0 || separatorSize > separatorCopy || lastIntegerSize_ == 0) {
    for (std::size_t k = 1; k < count; ++k) integer(first + static_cast<std::int64_t>(k));
    return;
  }
  char digits[24] = {};
  std::memcpy(digits, data_.get() + lastIntegerAt_, lastIntegerSize_);
  std::size_t size = lastIntegerSize_;
  for (std::size_t k = 1; k < count; ++k) {
    std::size_t i = size;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i > 0) {
      ++digits[i - 1];
    } else {
      // Every digit carried: a one and as many zeros as there were digits.
      digits[0] = '1';
      digits[size] = '0';
      ++size;
    }
    // The separator's fixed-size copy and the digits' may reach past the element: what follows
    // writes over those bytes.
    char* const out = room(separatorSize + sizeof digits + separatorCopy);
    std::memcpy(out, shortLineBreaks, separatorCopy);
    std::memcpy(out + separatorSize, digits, sizeof digits);
    used_ += separatorSize + size;
  }
  lastIntegerAt_ = used_ - size;
  lastIntegerSize_ = size;
  lastInteger_ = first + static_cast<std::int64_t>(count - 1);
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
  const bool isLong = text.size() >= chunkBytes_ / 16 || used_ + text.size() > chunkBytes_;
  if (waitWritten_ && (isLong || text.size() >= mediumRendered)) {
    // Written in the background: a text of some length is not copied either, so that the writer's
    // own text handed over with a long one stays short.
    gather(text);
    if (isLong || gatheredBytes_ >= chunkBytes_) handOverAfterRendered();
    return;
  }
  if (isLong) {
    if (gatherSink_) {
      gather(text);
      if (gatheredBytes_ >= chunkBytes_) handOverGathered();
      return;
    }
    if (used_ > 0) sink_(pending());
    restart();
    sink_(text);
    return;
  }
  put(text.data(), text.size());
}

void JsonStreamWriter::finish() {
  if (config_.finalNewline) put('\n');
  if (target_) {
    target_->data_ = std::move(data_);
    target_->size_ = used_;
    target_->capacity_ = capacity_;
    capacity_ = 0;
  } else if (gatherSink_) {
    handOverGathered();
  } else if (used_ > 0) {
    sink_(pending());
  }
  restart();
}

} // namespace quorlan::platform
