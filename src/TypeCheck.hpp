#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the check mode.
struct TypeCheckOptions {
    std::string specification;
    // Absent: no re-check in an auxiliary type system.
    std::optional<SecondaryTypeSystem> secondaryTypeSystem;

    bool operator==(const TypeCheckOptions&) const = default;
};

std::string show(const TypeCheckOptions& options);
std::ostream& operator<<(std::ostream& out, const TypeCheckOptions& options);

// The check mode.
void typeCheck(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options);

}  // namespace quorlan
