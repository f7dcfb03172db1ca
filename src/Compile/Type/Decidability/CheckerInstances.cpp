// The checker's state and constraint operations over the decidability vocabulary. The solvers are
// in Solvers.cpp and the program checker in Check.cpp, so that the three compile side by side.
#include "Compile/Type/Decidability/Instances.hpp"

QUORLAN_TYPECHECK_DECLARE(, quorlan::DecidabilityBuiltin)
