#pragma once
// Meta-variable identifiers: the number under which the type checker keeps a meta-variable's
// type, context and solution. No arithmetic.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "Data/Hashing.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Json.hpp"

namespace quorlan {

struct MetaID {
  std::int64_t id = 0;

  constexpr MetaID() = default;
  constexpr explicit MetaID(std::int64_t n) : id(n) {}

  // Ordered as their numbers.
  friend auto operator<=>(const MetaID&, const MetaID&) = default;
};

// "?" immediately followed by the number: ?3, ?-2.
platform::Doc pretty(MetaID m);
platform::Doc prettyList(const std::vector<MetaID>& ms);

// "MetaID 3", "(MetaID 0)" at precedence 11 or more, "MetaID (-2)" for a negative number.
std::string showMetaID(MetaID m, int prec = 0);
std::string showMetaIDs(const std::vector<MetaID>& ms);

template <FeedHasher H>
void hashInto(H& h, MetaID m) {
  h.integer(m.id);
}

// A JSON integer; a list is an array of integers.
platform::Json metaIDToJson(MetaID m);
platform::Json metaIDsToJson(const std::vector<MetaID>& ms);

}  // namespace quorlan
