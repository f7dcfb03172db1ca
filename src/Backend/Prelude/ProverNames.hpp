#pragma once
// The names a theorem-prover module prints, checked before the module is written: each prover
// supplies the rule that says why it cannot read a name, and these walks apply it to every printed
// name of a decidability program and to the module name, raising the user errors of
// `CompileError`.
//
// Clashes with the names of the prover's own libraries are not detected.

#include <optional>
#include <string>
#include <string_view>

#include "Backend/Prelude/Target.hpp"
#include "Data/Builtin/Decidability/Core.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// Why a prover cannot read a name, as a clause ("it is a keyword"), or nothing when it can.
using ProverNameRule = std::optional<std::string> (*)(std::string_view name);

// Checks the declaration names as printed (after any renaming the back end does), the record field
// names and the names of every named binder of a decidability program. A refused name raises
// `UnusableProverName` at its declaration or binder; two declarations under one name raise
// `ProverNameClash`.
void checkProverNames(ITP prover, ProverNameRule rule,
                      const syntax::GenericProg<Expr<DecidabilityBuiltin>>& prog);

// Checks each dot-separated part of a module name; a refused one raises `UnusableProverModuleName`
// for the whole name.
void checkProverModuleName(ITP prover, ProverNameRule rule, const std::string& moduleName);

// A verification cache path written into a module must be valid UTF-8, or `CachePathNotUTF8`.
void checkProverCachePath(const std::string& path);

}  // namespace quorlan
