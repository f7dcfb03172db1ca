#pragma once

#include <iosfwd>
#include <optional>
#include <string>

#include "Backend/Prelude/Target.hpp"

namespace quorlan {

class StdIO;
struct CompileOptions;
struct LoggingSettings;
struct SpecificationCacheIndex;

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

// The compile options of an export: the specification, the recorded property names (in stored
// order), the resource locations (the first record of a name wins) and the parameter values come
// from the index; the target, the output, the module name and the cache folder (exactly as given)
// from the options. Recorded paths are used as they stand, so relative ones are read from the
// current folder, as the validate and verify modes read them.
CompileOptions exportCompileOptions(const SpecificationCacheIndex& index, const ExportOptions& options);

// The export mode (`export` is a keyword): reads the cache index of the folder (an unreadable or
// undecodable index ends the run before any compilation) and runs the compile mode with a
// theorem-prover target. The module is the only file written, and only once it is complete.
void export_(StdIO& console, const LoggingSettings& settings, const ExportOptions& options);

}  // namespace quorlan
