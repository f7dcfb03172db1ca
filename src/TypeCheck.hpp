#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;
struct StandardTypeChecking;

// The options of the check mode.
struct TypeCheckOptions {
    std::string specification;
    // Absent: no re-check in an auxiliary type system.
    std::optional<SecondaryTypeSystem> secondaryTypeSystem;

    bool operator==(const TypeCheckOptions&) const = default;
};

std::string show(const TypeCheckOptions& options);
std::ostream& operator<<(std::ostream& out, const TypeCheckOptions& options);

// The check mode, with the standard type checker.
void typeCheck(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options);

// The check mode's work with the given checker: the front end as one compile action, then, when
// an auxiliary type system is chosen, the re-check of the program joined with its imports in that
// system. Nothing is printed for a specification that checks.
void typeCheckWith(StdIO& console, const LoggingSettings& settings, const TypeCheckOptions& options,
                   const StandardTypeChecking& checking);

}  // namespace quorlan
