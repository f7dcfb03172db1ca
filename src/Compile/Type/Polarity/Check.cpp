/*
 * Runs the generic checker over the polarity vocabulary by handing the standard program to
 * `typeCheckWithSubsystem` with an instance database that has no entries. `typeCheckProg` is
 * instantiated here to match the header's `extern template`.
 */
#include "Compile/Type/Polarity/Check.hpp"

#include "Compile/Type/Polarity/Solvers.hpp"
#include "Compile/Type/Recheck.hpp"

namespace quorlan::typecheck {

template syntax::GenericProg<Expr<PolarityBuiltin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                  const InstanceDatabase<PolarityBuiltin>&,
                                                                  const FreeCtx<PolarityBuiltin>&,
                                                                  const syntax::GenericProg<Expr<Builtin>>&);

std::variant<syntax::GenericProg<Expr<PolarityBuiltin>>, CompileError> polarityTypeCheck(
    Logger& logger, const syntax::GenericProg<Expr<Builtin>>& prog) {
  // Built on the first call and shared by later ones, which only read it.
  static const InstanceDatabase<PolarityBuiltin> noInstances = emptyInstanceDatabase<PolarityBuiltin>();
  return typeCheckWithSubsystem<PolarityBuiltin>(logger, SecondaryTypeSystem::PolarityTypes, noInstances, prog);
}

}  // namespace quorlan::typecheck
