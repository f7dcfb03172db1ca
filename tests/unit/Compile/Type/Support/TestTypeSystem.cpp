#include "Compile/Type/Support/TestTypeSystem.hpp"

#include "Compile/Type/Support/SolveHelper.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {
template Expr<test::TB> convertExprBuiltins<Builtin, test::TB>(const Expr<Builtin>&);
template Expr<test::FlatTB> convertExprBuiltins<Builtin, test::FlatTB>(const Expr<Builtin>&);
}  // namespace quorlan

QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::test::TB)
QUORLAN_TYPECHECK_SOLVERS_DECLARE(, quorlan::test::FlatTB)
