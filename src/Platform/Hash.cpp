#include "Platform/Hash.hpp"

#include <cstddef>

namespace quorlan::platform {

namespace {
constexpr std::uint64_t fnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t fnvPrime = 1099511628211ull;
// Distinguishes structural hashes from the FNV-1 hashes stored in files.
constexpr std::uint64_t structuralSalt = 0x51756f726c616e21ull;

// FNV-1 step: multiply, then exclusive-or. Unsigned arithmetic wraps modulo 2^64 by definition.
inline std::uint64_t fnv1Step(std::uint64_t state, std::uint64_t unit) { return (state * fnvPrime) ^ unit; }
} // namespace

Fnv1Hasher::Fnv1Hasher(std::uint64_t totalLength) : state_(fnvOffsetBasis) {
  for (int shift = 48; shift >= 0; shift -= 16) state_ = fnv1Step(state_, (totalLength >> shift) & 0xFFFFu);
}

namespace {
// The byte steps over a block. Each step waits for the multiplication before it, so the loop is as
// fast as that chain allows; unrolled by eight, it leaves little more than a load, the multiply and
// the exclusive-or per byte (a 400 KB network file is hashed on every compile run).
std::uint64_t fnv1Bytes(std::uint64_t state, const unsigned char* at, std::size_t n) {
  const unsigned char* end = at + n;
  for (; end - at >= 8; at += 8) {
    state = fnv1Step(state, at[0]);
    state = fnv1Step(state, at[1]);
    state = fnv1Step(state, at[2]);
    state = fnv1Step(state, at[3]);
    state = fnv1Step(state, at[4]);
    state = fnv1Step(state, at[5]);
    state = fnv1Step(state, at[6]);
    state = fnv1Step(state, at[7]);
  }
  for (; at != end; ++at) state = fnv1Step(state, *at);
  return state;
}
} // namespace

void Fnv1Hasher::update(std::span<const std::uint8_t> bytes) { state_ = fnv1Bytes(state_, bytes.data(), bytes.size()); }

void Fnv1Hasher::update(std::string_view bytes) {
  state_ = fnv1Bytes(state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::int64_t Fnv1Hasher::finish() const { return static_cast<std::int64_t>(state_); }

std::int64_t fnv1Hash(std::span<const std::uint8_t> bytes) {
  Fnv1Hasher h(bytes.size());
  h.update(bytes);
  return h.finish();
}

std::int64_t fileHash(std::string_view text) {
  Fnv1Hasher h(text.size());
  h.update(text);
  return h.finish();
}

StructuralHasher::StructuralHasher() : state_(fnvOffsetBasis ^ structuralSalt) {}

void StructuralHasher::mixByte(std::uint8_t b) { state_ = (state_ ^ b) * fnvPrime; }

namespace {
// A zero byte's step is a multiplication by the prime alone, so the seven leading zero bytes of a
// word below 256 are one multiplication by the prime's seventh power.
constexpr std::uint64_t fnvPrimeToTheSeventh = [] {
  std::uint64_t power = 1;
  for (int k = 0; k < 7; ++k) power *= fnvPrime;
  return power;
}();
} // namespace

void StructuralHasher::mixWord(std::uint64_t v) {
  // Most words are small (constructor positions, lengths, small integers): the same value as
  // stepping through their bytes, in two multiplications.
  if (v < 256) {
    state_ = ((state_ * fnvPrimeToTheSeventh) ^ v) * fnvPrime;
    return;
  }
  for (int shift = 56; shift >= 0; shift -= 8) mixByte(static_cast<std::uint8_t>(v >> shift));
}

StructuralHasher& StructuralHasher::integer(std::int64_t v) {
  mixByte(1);
  mixWord(static_cast<std::uint64_t>(v));
  return *this;
}

StructuralHasher& StructuralHasher::unsignedInteger(std::uint64_t v) {
  mixByte(1);
  mixWord(v);
  return *this;
}

StructuralHasher& StructuralHasher::constructor(std::uint32_t index) {
  mixByte(2);
  mixWord(index);
  return *this;
}

StructuralHasher& StructuralHasher::bytes(std::span<const std::uint8_t> data) {
  mixByte(3);
  mixWord(data.size());
  for (std::uint8_t b : data) mixByte(b);
  return *this;
}

StructuralHasher& StructuralHasher::text(std::string_view s) {
  mixByte(4);
  mixWord(s.size());
  for (char c : s) mixByte(static_cast<unsigned char>(c));
  return *this;
}

StructuralHasher& StructuralHasher::combine(std::uint64_t hash) {
  mixByte(5);
  mixWord(hash);
  return *this;
}

} // namespace quorlan::platform
