// The evaluator for the standard vocabulary.

#include "Compile/Normalise/NBEImpl.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(, Builtin)

}  // namespace quorlan
