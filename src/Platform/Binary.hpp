#pragma once
// Binary encoding primitives for the system's own stored formats.
//
// Every multi-byte integer is big-endian. The primitives:
//   tag              1 byte, unsigned (a constructor's position)
//   byte / boolean   1 byte (booleans 0 or 1 only)
//   int64            8 bytes, two's complement
//   varUint          an unsigned integer in 1 to 10 bytes, 7 bits a byte, least significant first;
//                    the high bit of a byte says another follows; no needless trailing zero group
//   varInt           a signed integer as the varUint of its zigzag form (0, -1, 1, -2, ... as 0, 1,
//                    2, 3, ...), so that small magnitudes of either sign take one byte
//   text             byte count (int64) then the UTF-8 bytes
//   characters       character count (uint64) then each character in UTF-8 (1 to 4 bytes each)
//   byte block       byte count (int64) then the bytes
//   list             element count (int64) then each element
//   pair             first then second, nothing between
// Big integers and rationals are in "Platform/BinaryGmp.hpp".
//
// A format whose values refer to what came before them in the same stream (a table of texts
// already written, the last position for a difference) keeps that in the writer and the reader it
// runs on, through `state<S>()`: one `S` per writer or reader, made empty on first use. The reader
// reads values in the order the writer wrote them, so both sides keep the same tables.
//
// `ByteReader` treats its input as untrusted: every length and count is checked against the bytes
// that remain before anything is allocated, negative counts are rejected, texts are validated as
// UTF-8. A failure throws `DecodeError`; `decodeWhole` turns it into a `DecodeFailure` value.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorlan::platform {

using Bytes = std::vector<std::uint8_t>;

// The state a format keeps for one stream (see above). The states of a stream are few, so they
// are found by a short search on a key per type.
class StreamStates {
public:
  StreamStates() = default;
  // A copy of a writer or reader would share its tables with the original: not allowed.
  StreamStates(const StreamStates&) = delete;
  StreamStates& operator=(const StreamStates&) = delete;
  StreamStates(StreamStates&&) = default;
  StreamStates& operator=(StreamStates&&) = default;

  template <class S> S& get() {
    const void* key = &keyOf<S>;
    for (Slot& slot : slots_)
      if (slot.key == key) return *static_cast<S*>(slot.state.get());
    auto made = std::make_shared<S>();
    S& state = *made;
    slots_.push_back(Slot{key, std::move(made)});
    return state;
  }

private:
  template <class S> static constexpr char keyOf = 0;
  struct Slot {
    const void* key;
    std::shared_ptr<void> state;
  };
  std::vector<Slot> slots_;
};

class ByteWriter {
public:
  void tag(std::uint8_t t) {
    if (bytes_.size() >= spillAt_) [[unlikely]] spill();
    bytes_.push_back(t);
  }
  void byte(std::uint8_t b) { bytes_.push_back(b); }
  void boolean(bool b) { bytes_.push_back(b ? 1 : 0); }
  void int64(std::int64_t v);
  void uint64(std::uint64_t v);
  void varUint(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(v));
  }
  void varInt(std::int64_t v) {
    varUint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  // A length or count as a varUint.
  void varCount(std::size_t n) { varUint(n); }
  // Varcount of the bytes, then the bytes.
  void varText(std::string_view s);
  // A list or text length.
  void count(std::size_t n) { int64(static_cast<std::int64_t>(n)); }
  // Byte count, then the bytes (which should be UTF-8; they are written as given).
  void text(std::string_view s);
  // Character count, then the UTF-8 characters. Invalid UTF-8 bytes are written as U+FFFD.
  void characters(std::string_view s);
  // Signed byte count, then the bytes.
  void byteBlock(std::span<const std::uint8_t> block);
  // Bytes with no length in front.
  void raw(std::span<const std::uint8_t> block) { bytes_.insert(bytes_.end(), block.begin(), block.end()); }

  template <class Container, class F> void list(const Container& items, F&& writeItem) {
    count(std::size(items));
    for (const auto& item : items) writeItem(*this, item);
  }

  const Bytes& bytes() const { return bytes_; }
  Bytes take() { return std::move(bytes_); }

  // This writer's state of type S for a format that refers back (see above).
  template <class S> S& state() { return states_.get<S>(); }

  // From now on, whenever the writer holds `threshold` bytes or more as a constructor begins (at a
  // `tag`), it hands them to `sink` in order and starts again empty, so that a large encoding is
  // never held whole; `bytes` and `take` then give what came since. For a writer whose bytes go
  // out in order as they are made (a file written front to back).
  void spillTo(std::size_t threshold, std::function<void(std::span<const std::uint8_t>)> sink);

private:
  void spill();

  Bytes bytes_;
  std::size_t spillAt_ = static_cast<std::size_t>(-1);
  std::function<void(std::span<const std::uint8_t>)> sink_;
  StreamStates states_;
};

// A decoding failure as a value.
struct DecodeFailure {
  std::string message;
  friend bool operator==(const DecodeFailure&, const DecodeFailure&) = default;
};

// Thrown by `ByteReader` and by decoders built on it.
class DecodeError : public std::exception {
public:
  explicit DecodeError(std::string message) : failure_{std::move(message)} {}
  const DecodeFailure& failure() const { return failure_; }
  const std::string& message() const { return failure_.message; }
  const char* what() const noexcept override { return failure_.message.c_str(); }

private:
  DecodeFailure failure_;
};

// Thrown when a reader's deadline has passed. Deliberately not a `DecodeError` (and not a
// `std::exception`): it is meant for the one caller that set the deadline, and no decoder's own
// failure handling should absorb it.
struct DecodeTimeout {};

// The fixed messages of the readers.
inline constexpr std::string_view tooFewBytesMessage = "too few bytes";
inline constexpr std::string_view unknownConstructorMessage = "Failed reading: Unknown encoding for constructor";

class ByteReader {
public:
  explicit ByteReader(std::span<const std::uint8_t> input) : input_(input) {}
  explicit ByteReader(std::string_view input)
      : input_(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()) {}

  // A constructor tag below `constructorCount`; else "Failed reading: Unknown encoding for constructor".
  std::uint8_t tag(unsigned constructorCount);
  std::uint8_t byte();
  bool boolean();
  std::int64_t int64();
  std::uint64_t uint64();
  // Fails on more than 10 bytes, a value beyond 64 bits or a needless trailing zero group.
  std::uint64_t varUint();
  std::int64_t varInt() {
    std::uint64_t z = varUint();
    return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  // A varUint count, checked as `count` checks.
  std::size_t varCount(std::size_t minElementBytes = 1);
  // A varcount-length UTF-8 text, as a view into the input.
  std::string_view varText();
  // A list count: not negative, and at most the remaining bytes divided by the least number of
  // bytes one element takes (`minElementBytes`, at least 1).
  std::size_t count(std::size_t minElementBytes = 1);
  // A byte-counted UTF-8 text.
  std::string text();
  // A character-counted UTF-8 text.
  std::string characters();
  // A byte block (signed byte count, then the bytes); a view into the input.
  std::span<const std::uint8_t> byteBlock();
  // The next n bytes with no length in front; a view into the input.
  std::span<const std::uint8_t> raw(std::size_t n);

  template <class T, class F> std::vector<T> list(F&& readItem, std::size_t minElementBytes = 1) {
    std::size_t n = count(minElementBytes);
    std::vector<T> items;
    items.reserve(n);
    for (std::size_t i = 0; i < n; ++i) items.push_back(readItem(*this));
    return items;
  }

  // This reader's state of type S for a format that refers back (see above).
  template <class S> S& state() { return states_.get<S>(); }

  std::size_t remaining() const { return input_.size() - position_; }
  std::size_t position() const { return position_; }
  bool atEnd() const { return position_ == input_.size(); }

  // Throws a `DecodeError` with the message.
  [[noreturn]] static void fail(std::string message);

  // Nesting of recursive decoders: hold a `Nesting` while decoding one level deeper. Going beyond
  // the limit fails, so garbage cannot drive a recursive decoder into a stack overflow.
  class Nesting {
  public:
    explicit Nesting(ByteReader& reader);
    ~Nesting() { --reader_.depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

  private:
    ByteReader& reader_;
  };
  Nesting nest() { return Nesting(*this); }
  void setDepthLimit(std::size_t limit) { depthLimit_ = limit; }
  std::size_t depth() const { return depth_; }
  static constexpr std::size_t defaultDepthLimit = 10000;

  // After `deadline`, reading throws `DecodeTimeout`. Checked every few hundred primitive reads
  // and by `checkDeadline`.
  void setDeadline(std::chrono::steady_clock::time_point deadline) { deadline_ = deadline; }
  void checkDeadline() const;

private:
  const std::uint8_t* take(std::size_t n);
  void countRead();

  std::span<const std::uint8_t> input_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
  std::size_t depthLimit_ = defaultDepthLimit;
  unsigned readsSinceCheck_ = 0;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  StreamStates states_;
};

// Runs `decode(reader)` over the whole input; a failure, or bytes left over, give a `DecodeFailure`.
template <class F>
auto decodeWhole(std::span<const std::uint8_t> input, F&& decode)
    -> std::variant<decltype(decode(std::declval<ByteReader&>())), DecodeFailure> {
  ByteReader reader(input);
  try {
    auto value = decode(reader);
    if (!reader.atEnd()) return DecodeFailure{"Failed reading: unconsumed bytes after the value"};
    return value;
  } catch (const DecodeError& e) {
    return e.failure();
  }
}

} // namespace quorlan::platform
