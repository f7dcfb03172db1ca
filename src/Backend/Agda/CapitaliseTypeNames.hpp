#pragma once
// Gives every predicate declaration (a function whose result, after all its arguments, is a
// proposition) a name starting with an upper-case letter, and makes every reference to it follow.
// Only names change: no declaration is added, removed or reordered.

#include "Data/Builtin/Decidability/Core.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan::agda {

using DProg = syntax::GenericProg<Expr<DecidabilityBuiltin>>;

DProg capitaliseTypeNames(Logger& logger, const DProg& prog);

}  // namespace quorlan::agda
