/*
 * Emits the one definition of each builder template listed for Builtin.
 */
#include "Data/DSL.hpp"

#include "Data/DSLImpl.hpp"

namespace quorlan::dsl {

QUORLAN_DSL_TYPES_DECLARE(, Builtin)
QUORLAN_DSL_CLASSES_DECLARE(, Builtin)

}  // namespace quorlan::dsl
