#include "Compile/Type/Support/TestTypeSystem.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {
template Expr<test::TB> convertExprBuiltins<Builtin, test::TB>(const Expr<Builtin>&);
template Expr<test::FlatTB> convertExprBuiltins<Builtin, test::FlatTB>(const Expr<Builtin>&);
}  // namespace quorlan
