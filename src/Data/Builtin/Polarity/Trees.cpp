// Expressions and values over the polarity vocabulary, compiled once.

#include "Data/Builtin/Polarity/Core.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/ValueImpl.hpp"

namespace quorlan {

QUORLAN_INSTANTIATE_EXPR(PolarityBuiltin)
QUORLAN_INSTANTIATE_EXPR_SUBST(PolarityBuiltin)
QUORLAN_INSTANTIATE_VALUE(PolarityBuiltin)

}  // namespace quorlan
