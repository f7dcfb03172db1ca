#pragma once
// The Rocq backend's entry: a decidability-checked, monomorphised program in, the text of a Rocq
// module out (import block, reals preamble, one command per declaration), and its writer.

#include <filesystem>
#include <optional>
#include <string>

#include "Data/Builtin/Decidability/Core.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::rocq {

using DProg = syntax::GenericProg<Expr<DecidabilityBuiltin>>;

// Accepted for symmetry with the Agda backend; the module text reads neither field (the compile
// mode writes to `output` itself).
struct RocqOptions {
  std::optional<std::filesystem::path> output;
  std::optional<std::string> moduleName;
};

const ExternalOutputFormat& rocqOutputFormat();

// The whole module as a document without annotations: `Parameter` for abstract declarations,
// `Axiom` for properties, `Definition` for other functions. Every printed name is checked: one
// that Rocq cannot read (`R` included when the module declares the reals), or two declarations
// under one name, is a user `CompileError`; anything else that cannot be printed is a developer
// error or the tensor quantifier's compile error. Either way it fails before anything is written.
platform::Doc compileProgToRocq(Logger& logger, const DProg& prog, const RocqOptions& options);

// Writes the module with the generated-file header, as the Agda module is written: standard
// output without a path, else through a temporary file renamed over the target.
void writeRocqFile(StdIO& io, Logger& logger, const std::optional<std::filesystem::path>& output,
                   const platform::Doc& doc);

}  // namespace quorlan::rocq
