#pragma once
// Structural hashing of the core data types.
//
// A hash is built by feeding values to a hasher, one primitive step at a time: an integer, the
// choice of a constructor (its position), a text, or a hash computed elsewhere (a child's cached
// hash). The real hasher is the platform's deterministic `StructuralHasher`; tests substitute a
// hasher that records the steps, so every feed is written against the `FeedHasher` concept.
//
// Hashes live in memory only: they are never written to files.

#include <cstdint>
#include <string_view>

#include "Platform/Hash.hpp"

namespace quorlan {

using Hasher = platform::StructuralHasher;

template <class H>
concept FeedHasher = requires(H& h, std::int64_t i, std::uint32_t c, std::string_view t, std::uint64_t x) {
  h.integer(i);
  h.constructor(c);
  h.text(t);
  h.combine(x);
};

// The plain hash of a value that has a feed `hashInto(Hasher&, const T&)`, from the hasher's fixed
// default salt.
template <class T>
std::uint64_t hash(const T& value) {
  Hasher h;
  hashInto(h, value);
  return h.value();
}

// The hash of a value under a salt: the salt, then the value's feed.
template <class T>
std::uint64_t hashWithSalt(std::uint64_t salt, const T& value) {
  Hasher h;
  h.combine(salt);
  hashInto(h, value);
  return h.value();
}

}  // namespace quorlan
