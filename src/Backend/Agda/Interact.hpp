#pragma once
// The Agda backend's entry: a decidability-checked, monomorphised program in, the text of an Agda
// module out (options pragma, import block, module line, declarations), and its writer.

#include <filesystem>
#include <optional>
#include <string>

#include "Backend/Agda/CapitaliseTypeNames.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::agda {

struct AgdaOptions {
  // With a cache folder, properties are defined by `checkSpecification` from it instead of being
  // postulated.
  std::optional<std::filesystem::path> verificationCache;
  // Where the module is written (standard output when absent); also the default module name.
  std::optional<std::filesystem::path> output;
  std::optional<std::string> moduleName;
};

const ExternalOutputFormat& agdaOutputFormat();

// The module name: `moduleName` when given, else the output file's name up to its last ".", else
// "Spec".
std::string agdaModuleName(const AgdaOptions& options);

// The whole module as a document without annotations. Every printed name, the module name and the
// cache path are checked first: one that Agda cannot read, or two declarations under one name, is
// a user `CompileError`; anything else that cannot be printed is a developer error. Either way it
// fails before anything is written.
platform::Doc compileProgToAgda(Logger& logger, const DProg& prog, const AgdaOptions& options);

// Writes the module with the generated-file header: to standard output without a path; to a
// regular or absent file through a temporary file renamed over it, so a failed write leaves no
// part of a module under the name; to any other existing target (a device, a FIFO) in place.
void writeAgdaFile(StdIO& io, Logger& logger, const std::optional<std::filesystem::path>& output,
                   const platform::Doc& doc);

}  // namespace quorlan::agda
