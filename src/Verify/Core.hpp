#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

// Names one property, or one element of a tensor of properties. Ordered by identifier, then
// name (by UTF-8 bytes, which is code-point order), then indices.
struct PropertyAddress {
    std::int64_t propertyID = 0;
    std::string propertyName;
    std::vector<std::int64_t> propertyIndices;

    friend bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
    friend std::strong_ordering operator<=>(const PropertyAddress&, const PropertyAddress&) = default;
};

// A query: the property it belongs to and its number within that property.
using QueryAddress = std::pair<PropertyAddress, std::int64_t>;

// The printed form: the name, then "!" and each index in decimal (p!0!1). The identifier is not
// printed.
platform::Doc pretty(const PropertyAddress& address);
std::string prettyPropertyAddress(const PropertyAddress& address);

// The debug form: PropertyAddress {propertyID = 1, propertyName = "p", propertyIndices = [0,1]}.
std::string show(const PropertyAddress& address);

}  // namespace quorlan
