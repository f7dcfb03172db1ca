#pragma once
// The checker's operations, the normaliser and read-back, monomorphisation, resolution and the
// program checker over the decidability vocabulary, each compiled once in this folder
// (CheckerInstances.cpp, Solvers.cpp, Normalise.cpp, Passes.cpp, Check.cpp). Every file that uses
// the decidability checker includes this, so none compiles its own copy. Only the files of this
// folder, the decidability check's entry and their tests include it.

#include "Compile/Monomorphisation.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Check.hpp"
#include "Compile/Type/Decidability/System.hpp"
#include "Compile/Type/Instances.hpp"
#include "Compile/Type/Solvers.hpp"
#include "Compile/Type/Subsystem.hpp"
#include "Compile/Type/TypingError.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(extern, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, DecidabilityBuiltin, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, DecidabilityBuiltin, Builtin)
QUORLAN_MONOMORPHISATION_DECLARE(extern, DecidabilityBuiltin)

extern template Expr<DecidabilityBuiltin> setProvenanceThroughout(const Provenance&, const Expr<DecidabilityBuiltin>&);
extern template syntax::GenericProg<Expr<DecidabilityBuiltin>> resolveInstanceArgumentsAndCasts(
    Logger&, const syntax::GenericProg<Expr<DecidabilityBuiltin>>&);
extern template UserError typecheck::typingErrorDetails<DecidabilityBuiltin>(
    const typecheck::TypingError<DecidabilityBuiltin>&);

}  // namespace quorlan

QUORLAN_TYPECHECK_DECLARE(extern, quorlan::DecidabilityBuiltin)
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::DecidabilityBuiltin)

namespace quorlan::typecheck {

extern template syntax::GenericProg<Expr<DecidabilityBuiltin>> typeCheckProg(
    Logger&, const syntax::Module&, const InstanceDatabase<DecidabilityBuiltin>&, const FreeCtx<DecidabilityBuiltin>&,
    const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan::typecheck
