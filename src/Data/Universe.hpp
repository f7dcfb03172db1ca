#pragma once
// Universe levels: the level of a `Universe` expression or a `VUniverse` value.
//
// Integer arithmetic as on the underlying number; an overflow raises a developer error instead of
// being undefined behaviour.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "Data/Hashing.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

struct UniverseLevel {
  std::int64_t level = 0;

  constexpr UniverseLevel() = default;
  constexpr explicit UniverseLevel(std::int64_t n) : level(n) {}

  friend auto operator<=>(const UniverseLevel&, const UniverseLevel&) = default;

  friend UniverseLevel operator+(UniverseLevel a, UniverseLevel b);
  friend UniverseLevel operator-(UniverseLevel a, UniverseLevel b);
  friend UniverseLevel operator*(UniverseLevel a, UniverseLevel b);
  friend UniverseLevel operator-(UniverseLevel a);
};

UniverseLevel abs(UniverseLevel l);
UniverseLevel signum(UniverseLevel l);

// "Type", one space and the number, as one text that a layout never breaks: Type 0.
platform::Doc pretty(UniverseLevel l);
platform::Doc prettyList(const std::vector<UniverseLevel>& ls);

// "UniverseLevel 1", parenthesised at precedence 11, "UniverseLevel (-1)" for a negative number.
std::string showUniverseLevel(UniverseLevel l, int prec = 0);

template <FeedHasher H>
void hashInto(H& h, UniverseLevel l) {
  h.integer(l.level);
}

}  // namespace quorlan
