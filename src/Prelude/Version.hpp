#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

// The program's release number. Written into stored files, generated-file headers and --version.
inline constexpr std::string_view impreciseQuorlanVersion = "0.18.0";
inline constexpr std::string_view preciseQuorlanVersion = impreciseQuorlanVersion;

// A version number, such as that of a generated file format.
struct Version {
    std::vector<std::int64_t> numbers;
    std::vector<std::string> tags;

    friend bool operator==(const Version&, const Version&) = default;
};

// The numbers joined by ".", each tag after "-" (1.2.3, 1.2-beta).
platform::Doc prettyVersion(const Version& version);

}  // namespace quorlan
