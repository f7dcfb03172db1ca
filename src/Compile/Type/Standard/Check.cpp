/*
 * Emits the program checker and the solitary-expression checker for `Builtin`, as the definitions
 * that the `extern` declarations in the header refer to.
 */
#include "Compile/Type/Standard/Check.hpp"

#include "Compile/Type/CheckImpl.hpp"
#include "Compile/Type/Standard/Solvers.hpp"
#include "Compile/Type/Standard/System.hpp"

namespace quorlan::typecheck {

// The vocabulary is deduced from the parameter types, so no explicit template argument is needed.
template syntax::GenericProg<Expr<Builtin>> typeCheckProg(Logger&, const syntax::Module&,
                                                          const InstanceDatabase<Builtin>&, const FreeCtx<Builtin>&,
                                                          const syntax::GenericProg<Expr<Builtin>>&);
// Overload chosen for a program passed as an rvalue.
template syntax::GenericProg<Expr<Builtin>> typeCheckProg(Logger&, const syntax::Module&,
                                                          const InstanceDatabase<Builtin>&, const FreeCtx<Builtin>&,
                                                          syntax::GenericProg<Expr<Builtin>>&&);
// Yields a single expression and, unlike the two above, takes no module.
template Expr<Builtin> typeCheckSolitaryExpr(Logger&, const InstanceDatabase<Builtin>&, const FreeCtx<Builtin>&,
                                             const Expr<Builtin>&);

}  // namespace quorlan::typecheck
