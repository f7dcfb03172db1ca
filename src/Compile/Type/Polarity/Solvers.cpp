/*
 * Instantiates here the solver templates that the header declares extern.
 */
#include "Compile/Type/Polarity/Solvers.hpp"
QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::PolarityBuiltin)
