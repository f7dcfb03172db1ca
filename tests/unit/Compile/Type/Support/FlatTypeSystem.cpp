#include "Compile/Type/Support/TestTypeSystem.hpp"

#include "Compile/Type/Support/SolveHelper.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"

// The solvers over the flat test vocabulary.
namespace quorlan {
template Expr<test::FlatTB> convertExprBuiltins<Builtin, test::FlatTB>(const Expr<Builtin>&);
}  // namespace quorlan

QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::test::FlatTB)
