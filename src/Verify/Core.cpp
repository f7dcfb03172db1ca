#include "Verify/Core.hpp"

namespace quorlan {

std::string prettyPropertyAddress(const PropertyAddress& address) {
    std::string out = address.propertyName;
    for (std::int64_t index : address.propertyIndices) {
        out += '!';
        out += std::to_string(index);
    }
    return out;
}

platform::Doc pretty(const PropertyAddress& address) {
    return platform::text(prettyPropertyAddress(address));
}

namespace {

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string show(const PropertyAddress& address) {
    std::string indices = "[";
    for (std::size_t i = 0; i < address.propertyIndices.size(); ++i) {
        if (i > 0) indices += ',';
        indices += std::to_string(address.propertyIndices[i]);
    }
    indices += ']';
    return "PropertyAddress {propertyID = " + std::to_string(address.propertyID) +
           ", propertyName = " + quoted(address.propertyName) + ", propertyIndices = " + indices +
           "}";
}

}  // namespace quorlan
