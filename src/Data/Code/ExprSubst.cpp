/*
 * Instantiates the substitution templates for `Builtin`, which the header's `extern template`
 * lines leave to one translation unit.
 */
#include "Data/Code/ExprSubst.hpp"

#include "Data/Code/ExprSubstImpl.hpp"

namespace quorlan {

QUORLAN_INSTANTIATE_EXPR_SUBST(Builtin)

}  // namespace quorlan
