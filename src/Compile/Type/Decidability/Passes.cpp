// Monomorphisation, the resolution of instance arguments and casts, and the explanation of typing
// errors over the decidability vocabulary.
#include "Compile/MonomorphisationImpl.hpp"
#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Compile/Type/SubsystemImpl.hpp"

namespace quorlan {

QUORLAN_MONOMORPHISATION_DECLARE(, DecidabilityBuiltin)

template Expr<DecidabilityBuiltin> setProvenanceThroughout(const Provenance&, const Expr<DecidabilityBuiltin>&);
template syntax::GenericProg<Expr<DecidabilityBuiltin>> resolveInstanceArgumentsAndCasts(
    Logger&, const syntax::GenericProg<Expr<DecidabilityBuiltin>>&);
template UserError typecheck::typingErrorDetails<DecidabilityBuiltin>(const typecheck::TypingError<DecidabilityBuiltin>&);

}  // namespace quorlan
