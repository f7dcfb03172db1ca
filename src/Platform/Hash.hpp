#pragma once
// Hashing: the FNV-1 hash stored in files, and the structural hasher for in-memory values.

#include <cstdint>
#include <span>
#include <string_view>

namespace quorlan::platform {

// 64-bit FNV-1 (multiply by the prime, then exclusive-or) over the byte length split into four
// 16-bit units, most significant first, then the bytes. Stable across runs and machines: the value
// is stored in files. The final state is read as a signed 64-bit integer.
std::int64_t fnv1Hash(std::span<const std::uint8_t> bytes);

// `fnv1Hash` of the text's UTF-8 bytes: the hash of a specification text.
std::int64_t fileHash(std::string_view text);

// The same hash fed in pieces (for large files): the total byte length must be known up front.
class Fnv1Hasher {
public:
  explicit Fnv1Hasher(std::uint64_t totalLength);
  void update(std::span<const std::uint8_t> bytes);
  void update(std::string_view bytes);
  std::int64_t finish() const;

private:
  std::uint64_t state_;
};

// A deterministic 64-bit hasher for structural hashes of values (never `std::hash`): FNV-1a style
// mixing from a fixed salted start, no per-run seed. Each step also mixes a marker of its kind, so
// that, for example, the text "a" and the byte block "a" hash differently, and texts carry their
// length so that concatenations do not collide.
class StructuralHasher {
public:
  StructuralHasher();
  StructuralHasher& integer(std::int64_t v);
  StructuralHasher& unsignedInteger(std::uint64_t v);
  // The position of a constructor among its type's constructors.
  StructuralHasher& constructor(std::uint32_t index);
  StructuralHasher& bytes(std::span<const std::uint8_t> data);
  StructuralHasher& text(std::string_view s);
  // Folds in a hash computed elsewhere (a child's cached hash).
  StructuralHasher& combine(std::uint64_t hash);
  std::uint64_t value() const { return state_; }

private:
  void mixByte(std::uint8_t b);
  void mixWord(std::uint64_t v);
  std::uint64_t state_;
};

} // namespace quorlan::platform
