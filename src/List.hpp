#pragma once

#include <iosfwd>
#include <string>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the list mode.
struct ListOptions {
    ListableEntities listEntities = ListableEntities::ExternalResources;
    std::string specification;
    bool outputAsJSON = false;

    bool operator==(const ListOptions&) const = default;
};

std::string show(const ListOptions& options);
std::ostream& operator<<(std::ostream& out, const ListOptions& options);

// The list mode.
void list(StdIO& console, const LoggingSettings& settings, const ListOptions& options);

}  // namespace quorlan
