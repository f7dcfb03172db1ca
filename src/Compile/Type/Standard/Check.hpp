/*
 * Declares the `Builtin` checkers as `extern` templates, so that including code calls them without
 * instantiating them again.
 */
#pragma once
// The program checker and the solitary-expression checker over the standard vocabulary with its
// type system, instantiated once in Check.cpp.

#include "Compile/Type/Check.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::typecheck {

// Chosen when the caller keeps its program, which is taken by const reference.
extern template syntax::GenericProg<Expr<Builtin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                 const InstanceDatabase<Builtin>&,
                                                                 const FreeCtx<Builtin>&,
                                                                 const syntax::GenericProg<Expr<Builtin>>&);
// Chosen for a temporary or moved program; both overloads need their own declaration, since each
// is a separate instantiation.
extern template syntax::GenericProg<Expr<Builtin>> typeCheckProg(Logger&, const syntax::Module&,
                                                                 const InstanceDatabase<Builtin>&,
                                                                 const FreeCtx<Builtin>&,
                                                                 syntax::GenericProg<Expr<Builtin>>&&);
// A signature changed here must change in the matching definition as well.
extern template Expr<Builtin> typeCheckSolitaryExpr(Logger&, const InstanceDatabase<Builtin>&,
                                                    const FreeCtx<Builtin>&, const Expr<Builtin>&);

}  // namespace quorlan::typecheck
