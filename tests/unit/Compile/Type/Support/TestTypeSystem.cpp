// GCC 12 takes the move of a constraint origin's variant (a name or a one-pointer expression handle)
// for a read of uninitialised memory once it has inlined it: a false positive of its analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Compile/Type/Support/TestTypeSystem.hpp"

#include "Compile/Type/Support/SolveHelper.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"

// The solvers over the dependent test vocabulary; the flat one's are in FlatTypeSystem.cpp, so
// that the two compile side by side.
namespace quorlan {
template Expr<test::TB> convertExprBuiltins<Builtin, test::TB>(const Expr<Builtin>&);
}  // namespace quorlan

QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::test::TB)
