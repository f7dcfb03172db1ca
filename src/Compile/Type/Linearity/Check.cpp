/*
 * Re-checks a standard-vocabulary program under the linearity vocabulary by handing it to the
 * shared subsystem checker, and returns either the re-typed program or the error.
 */
#include "Compile/Type/Linearity/Check.hpp"

#include "Compile/Type/Linearity/Solvers.hpp"
#include "Compile/Type/Recheck.hpp"

namespace quorlan::typecheck {

// Counterpart of the `extern template` in Check.hpp: files including that header link against this
// one copy.
template syntax::GenericProg<Expr<LinearityBuiltin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                   const InstanceDatabase<LinearityBuiltin>&,
                                                                   const FreeCtx<LinearityBuiltin>&,
                                                                   const syntax::GenericProg<Expr<Builtin>>&);

std::variant<syntax::GenericProg<Expr<LinearityBuiltin>>, CompileError> linearityTypeCheck(
    Logger& logger, const syntax::GenericProg<Expr<Builtin>>& prog) {
  // Built on the first call and kept for the whole run, so the reference passed on stays valid and
  // later calls reuse it.
  static const InstanceDatabase<LinearityBuiltin> noInstances = emptyInstanceDatabase<LinearityBuiltin>();
  return typeCheckWithSubsystem<LinearityBuiltin>(logger, SecondaryTypeSystem::LinearityTypes, noInstances, prog);
}

}  // namespace quorlan::typecheck
