#include "Compile/Type/Linearity/Solvers.hpp"
QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::LinearityBuiltin)
