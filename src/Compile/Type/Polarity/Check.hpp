#pragma once
// The polarity re-check of a prepared standard program (see `prepareForAuxiliaryRecheck`): every
// boolean formula gets a polarity, which says whether its quantifiers are of one kind, side by side
// or alternating, with the chain that explains them. The re-check's failure is returned as a
// value; the log's indentation is the same after the call as before it.
#include <variant>

#include "Compile/Error.hpp"
#include "Compile/Type/Check.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan::typecheck {

std::variant<syntax::GenericProg<Expr<PolarityBuiltin>>, CompileError> polarityTypeCheck(
    Logger& logger, const syntax::GenericProg<Expr<Builtin>>& prog);

extern template syntax::GenericProg<Expr<PolarityBuiltin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                         const InstanceDatabase<PolarityBuiltin>&,
                                                                         const FreeCtx<PolarityBuiltin>&,
                                                                         const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan::typecheck
