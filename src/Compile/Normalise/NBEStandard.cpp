// The evaluator for the standard vocabulary.

#include "Compile/Normalise/NBEImpl.hpp"
#include "Data/Builtin/Standard/BlockingSummary.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"

namespace quorlan {

// The evaluator's stuck test reads the standard vocabulary's blocking summaries.
static_assert(HasBlockingSummary<Builtin>);

QUORLAN_NBE_DECLARE(, Builtin)

}  // namespace quorlan
