/*
 * Appends primitive values to a growing byte buffer and reads them back from a borrowed span. Most
 * fixed-width writes funnel through the big-endian `uint64`, and lengths go in front of their
 * data. On the reading side, `take` is the bounds-checked step that moves the position, while
 * `varUint` advances it byte by byte; both count towards the periodic deadline check. Failures
 * leave by exception, so a decoder built on these calls needs no checks of its own between reads.
 */
#include "Platform/Binary.hpp"

#include <bit>
#include <cstring>

#include "Platform/Utf8.hpp"

namespace quorlan::platform {

namespace {
constexpr unsigned readsBetweenDeadlineChecks = 256;
} // namespace

// ---- Writer -----------------------------------------------------------------------------------

void ByteWriter::uint64(std::uint64_t v) {
  std::uint8_t big[8];
  for (int i = 0; i < 8; ++i) big[i] = static_cast<std::uint8_t>(v >> (56 - 8 * i));
  bytes_.insert(bytes_.end(), big, big + 8);
}

void ByteWriter::int64(std::int64_t v) { uint64(static_cast<std::uint64_t>(v)); }

// An empty sink turns spilling off again: the threshold goes back to the largest size, which keeps
// `tag` from calling `spill` with no sink set.
void ByteWriter::spillTo(std::size_t threshold, std::function<void(std::span<const std::uint8_t>)> sink) {
  sink_ = std::move(sink);
  spillAt_ = sink_ ? threshold : static_cast<std::size_t>(-1);
}

void ByteWriter::spill() {
  sink_(bytes_);
  bytes_.clear();  // the buffer is kept for what follows
}

void ByteWriter::text(std::string_view s) {
  count(s.size());
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void ByteWriter::varText(std::string_view s) {
  varCount(s.size());
  bytes_.insert(bytes_.end(), s.begin(), s.end());
}

void ByteWriter::characters(std::string_view s) {
  // Sanitising comes before counting, so the count matches the bytes really written.
  std::string valid = sanitiseUtf8(s);
  std::uint64_t n = 0;
  for (char c : valid)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  uint64(n);
  bytes_.insert(bytes_.end(), valid.begin(), valid.end());
}

void ByteWriter::byteBlock(std::span<const std::uint8_t> block) {
  count(block.size());
  raw(block);
}

// ---- Reader -----------------------------------------------------------------------------------

void ByteReader::fail(std::string message) { throw DecodeError(std::move(message)); }

void ByteReader::checkDeadline() const {
  if (deadline_ && std::chrono::steady_clock::now() >= *deadline_) throw DecodeTimeout{};
}

void ByteReader::countRead() {
  // Reading the clock for every primitive would be costly, so it is consulted on each 256th
  // counted read.
  if (++readsSinceCheck_ >= readsBetweenDeadlineChecks) {
    readsSinceCheck_ = 0;
    checkDeadline();
  }
}

const std::uint8_t* ByteReader::take(std::size_t n) {
  countRead();
  // Checked before the position moves, so a failed read consumes nothing and the returned pointer
  // has n readable bytes behind it.
  if (n > remaining()) fail(std::string(tooFewBytesMessage));
  const std::uint8_t* at = input_.data() + position_;
  position_ += n;
  return at;
}

std::uint8_t ByteReader::byte() { return *take(1); }

std::uint8_t ByteReader::tag(unsigned constructorCount) {
  std::uint8_t t = byte();
  if (t >= constructorCount) fail(std::string(unknownConstructorMessage));
  return t;
}

bool ByteReader::boolean() {
  std::uint8_t b = byte();
  if (b > 1) fail("Failed reading: invalid boolean byte");
  return b == 1;
}

std::uint64_t ByteReader::uint64() {
  // Big-endian: one load and a byte swap.
  const std::uint8_t* p = take(8);
  std::uint64_t v = 0;
  // Copied rather than dereferenced, since the position need not be aligned for a 64-bit load.
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

std::int64_t ByteReader::int64() { return static_cast<std::int64_t>(uint64()); }

std::uint64_t ByteReader::varUint() {
  // Counted here because the bytes are read without `take`.
  countRead();
  std::uint64_t v = 0;
  for (unsigned shift = 0; position_ < input_.size(); shift += 7) {
    const std::uint8_t b = input_[position_++];
    // Nine groups fill bits 0 to 62, so the tenth byte may only supply bit 63. A larger value, or
    // a continuation bit, fails here, which also keeps the shift below 64.
    if (shift == 63 && b > 1) fail("Failed reading: variable-length integer beyond 64 bits");
    // The bytes AC 02 give 44, then 2 << 7 = 256, together 300.
    v |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      if (b == 0 && shift != 0) fail("Failed reading: variable-length integer not in its shortest form");
      return v;
    }
  }
  fail(std::string(tooFewBytesMessage));
}

std::size_t ByteReader::varCount(std::size_t minElementBytes) {
  std::uint64_t n = varUint();
  if (minElementBytes == 0) minElementBytes = 1;
  // Dividing avoids the overflow that multiplying n could cause. With 20 bytes left and 8 per
  // element, 20 / 8 = 2, so a count of 3 fails.
  if (n > remaining() / minElementBytes) fail(std::string(tooFewBytesMessage));
  return static_cast<std::size_t>(n);
}

std::string_view ByteReader::varText() {
  std::size_t n = varCount();
  std::string_view s(reinterpret_cast<const char*>(take(n)), n);
  if (!isValidUtf8(s)) fail("Failed reading: invalid UTF-8");
  return s;
}

std::size_t ByteReader::count(std::size_t minElementBytes) {
  std::int64_t n = int64();
  // Tested while still signed; after the cast below, a negative count would look like a huge one.
  if (n < 0) fail("Failed reading: negative length");
  if (minElementBytes == 0) minElementBytes = 1;
  if (static_cast<std::uint64_t>(n) > remaining() / minElementBytes) fail(std::string(tooFewBytesMessage));
  return static_cast<std::size_t>(n);
}

std::span<const std::uint8_t> ByteReader::raw(std::size_t n) { return {take(n), n}; }

std::span<const std::uint8_t> ByteReader::byteBlock() { return raw(count()); }

std::string ByteReader::text() {
  auto bytes = byteBlock();
  std::string s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!isValidUtf8(s)) fail("Failed reading: invalid UTF-8");
  return s;
}

std::string ByteReader::characters() {
  std::uint64_t n = uint64();
  if (n > remaining()) fail(std::string(tooFewBytesMessage)); // every character takes a byte at least
  std::string_view rest(reinterpret_cast<const char*>(input_.data() + position_), remaining());
  std::size_t length = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    // The count check above assumes one byte per character, so wider characters can still use up
    // the input early.
    if (length >= rest.size()) fail(std::string(tooFewBytesMessage));
    std::size_t k = utf8CharLength(rest, length);
    if (k == 0) fail("Failed reading: invalid UTF-8 character");
    length += k;
  }
  std::string s(rest.substr(0, length));
  // The length was measured on a view without moving the position; this consumes those bytes.
  take(length);
  return s;
}

ByteReader::Nesting::Nesting(ByteReader& reader) : reader_(reader) {
  // Throwing before the increment keeps the depth balanced, as the destructor does not run for a
  // guard whose constructor threw.
  if (reader_.depth_ >= reader_.depthLimit_) fail("Failed reading: nesting too deep");
  ++reader_.depth_;
}

} // namespace quorlan::platform
