#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the compile mode; also built by the verify and export modes.
struct CompileOptions {
    Target target;
    std::string specification;
    // Empty: every declaration.
    std::vector<std::string> declarationsToCompile;
    std::map<std::string, std::string> networkLocations;
    std::map<std::string, std::string> datasetLocations;
    // The values as the user typed them.
    std::map<std::string, std::string> parameterValues;
    // Absent: standard output.
    std::optional<std::string> output;
    std::optional<std::string> moduleName;
    std::optional<std::string> verificationCache;
    bool outputAsJSON = false;

    bool operator==(const CompileOptions&) const = default;
};

std::string show(const CompileOptions& options);
std::ostream& operator<<(std::ostream& out, const CompileOptions& options);

// The compile mode.
void compile(StdIO& console, const LoggingSettings& settings, const CompileOptions& options);

}  // namespace quorlan
