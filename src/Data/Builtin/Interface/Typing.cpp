/*
 * Emits the `Builtin` instantiations that the header's extern declarations promise.
 */
#include "Data/Builtin/Interface/Typing.hpp"

#include "Data/Builtin/Interface/TypingImpl.hpp"

namespace quorlan {

// An empty EXTERN makes these instantiation definitions.
QUORLAN_TYPING_DECLARE(, Builtin)

}  // namespace quorlan
