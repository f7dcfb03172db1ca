// GCC 12 takes the move of a constraint origin's variant (a name or a one-pointer expression handle)
// for a read of uninitialised memory once it has inlined it: a false positive of its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Compile/Type/Linearity/Solvers.hpp"
QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::LinearityBuiltin)
