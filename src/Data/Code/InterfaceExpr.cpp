// The builtin patterns over the standard vocabulary's expressions.

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/InterfaceImpl.hpp"

namespace quorlan {

using E = Expr<Builtin>;
QUORLAN_INSTANTIATE_INTERFACE()

}  // namespace quorlan
