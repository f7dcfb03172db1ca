/*
 * Emits the definitions behind the header's `extern` declarations for `Builtin`.
 */
#include "Data/Code/DSL.hpp"

#include "Data/Code/DSLImpl.hpp"

namespace quorlan::dsl {

QUORLAN_DSL_DECLARE(, Builtin)

}  // namespace quorlan::dsl
