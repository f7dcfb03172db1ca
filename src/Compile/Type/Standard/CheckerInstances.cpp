/*
 * Expands the checker's declaration macro for `quorlan::Builtin`, without `extern`.
 */
#include "Compile/Type/Standard/Instances.hpp"

QUORLAN_TYPECHECK_DECLARE(, quorlan::Builtin)
