// The builtin patterns over the standard vocabulary's values.

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/InterfaceImpl.hpp"

namespace quorlan {

using E = Value<Builtin>;
QUORLAN_INSTANTIATE_INTERFACE()

}  // namespace quorlan
