// Bidirectional checking and the solvers over the decidability vocabulary.
#include "Compile/Type/Decidability/Instances.hpp"

QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::DecidabilityBuiltin)
