/*
 * Expands the solvers' declaration macro with an empty first argument, where the header passes
 * extern, so their code is compiled here.
 */
#include "Compile/Type/Standard/Solvers.hpp"

QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::Builtin)
