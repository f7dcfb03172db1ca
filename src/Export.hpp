#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the export mode.
struct ExportOptions {
    ITP target = ITP::Agda;
    // The cache folder whose index is read.
    std::string verificationCache;
    // Absent: standard output.
    std::optional<std::string> output;
    std::optional<std::string> moduleName;

    bool operator==(const ExportOptions&) const = default;
};

std::string show(const ExportOptions& options);
std::ostream& operator<<(std::ostream& out, const ExportOptions& options);

// The export mode (`export` is a keyword).
void export_(StdIO& console, const LoggingSettings& settings, const ExportOptions& options);

}  // namespace quorlan
