// The evaluator, read-back, monomorphisation, resolution of instance arguments and casts, and the
// explanation of typing errors over the decidability vocabulary.
#include "Compile/MonomorphisationImpl.hpp"
#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Compile/Type/SubsystemImpl.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(, DecidabilityBuiltin, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(, DecidabilityBuiltin, Builtin)
QUORLAN_MONOMORPHISATION_DECLARE(, DecidabilityBuiltin)

template Expr<DecidabilityBuiltin> setProvenanceThroughout(const Provenance&, const Expr<DecidabilityBuiltin>&);
template syntax::GenericProg<Expr<DecidabilityBuiltin>> resolveInstanceArgumentsAndCasts(
    Logger&, const syntax::GenericProg<Expr<DecidabilityBuiltin>>&);
template UserError typecheck::typingErrorDetails<DecidabilityBuiltin>(const typecheck::TypingError<DecidabilityBuiltin>&);

}  // namespace quorlan
