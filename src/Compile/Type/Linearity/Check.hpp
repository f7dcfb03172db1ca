#pragma once
// The linearity re-check of a prepared standard program (see `prepareForAuxiliaryRecheck`):
// every numeric and boolean expression gets a linearity, and a non-linear one carries the
// operation and the quantified variables or network outputs behind it. The re-check's failure is
// returned as a value; the log's indentation is the same after the call as before it.
#include <variant>

#include "Compile/Error.hpp"
#include "Compile/Type/Check.hpp"
#include "Data/Builtin/Linearity/Core.hpp"

namespace quorlan::typecheck {

std::variant<syntax::GenericProg<Expr<LinearityBuiltin>>, CompileError> linearityTypeCheck(
    Logger& logger, const syntax::GenericProg<Expr<Builtin>>& prog);

extern template syntax::GenericProg<Expr<LinearityBuiltin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                          const InstanceDatabase<LinearityBuiltin>&,
                                                                          const FreeCtx<LinearityBuiltin>&,
                                                                          const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan::typecheck
