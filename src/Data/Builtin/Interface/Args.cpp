// The argument records over the standard vocabulary's expressions and values.

#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

QUORLAN_INSTANTIATE_ARGS(Expr<Builtin>)
QUORLAN_INSTANTIATE_ARGS(Value<Builtin>)

}  // namespace quorlan
