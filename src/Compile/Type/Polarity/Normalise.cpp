// The evaluator and the read-back over the polarity vocabulary.

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Type/Polarity/Instances.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(, PolarityBuiltin)
QUORLAN_QUOTE_DECLARE(, PolarityBuiltin, PolarityBuiltin)
QUORLAN_QUOTE_DECLARE(, PolarityBuiltin, Builtin)

}  // namespace quorlan
