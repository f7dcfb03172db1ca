// Monomorphisation over the standard vocabulary.

#include "Compile/MonomorphisationImpl.hpp"
#include "Data/Builtin/Standard/Printable.hpp"

namespace quorlan {

QUORLAN_MONOMORPHISATION_DECLARE(, Builtin)

}  // namespace quorlan
