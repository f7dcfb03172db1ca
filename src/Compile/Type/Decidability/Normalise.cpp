// The evaluator and read-back over the decidability vocabulary. Monomorphisation, resolution and
// the typing-error texts are in Passes.cpp, so that the two compile side by side.
#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Type/Decidability/Instances.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(, DecidabilityBuiltin, DecidabilityBuiltin)
QUORLAN_QUOTE_DECLARE(, DecidabilityBuiltin, Builtin)

}  // namespace quorlan
