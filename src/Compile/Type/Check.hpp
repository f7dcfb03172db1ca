#pragma once
// The top of the type checker: a whole program checked declaration by declaration in one type
// system, and a single closed expression checked outside any program.
//
// Each declaration is converted from the standard builtins into the type system's vocabulary,
// elaborated by bidirectional checking (implicit and instance arguments inserted), restricted where
// its sort asks, solved, generalised where its kind allows, and must then hold no unsolved
// constraint or meta. The result has the same declarations in the same order. The first error of
// any step stops the whole run and reaches the caller unchanged as a `CompileError`; no partial
// program is returned.
//
// The definitions are in CheckImpl.hpp, instantiated once per type system.

#include "Compile/Type/Core.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/FreeEnv.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Module.hpp"

namespace quorlan::typecheck {

// Only for `User` are the declarations that nothing uses computed (the instance defaults read it).
template <Vocabulary B>
syntax::GenericProg<Expr<B>> typeCheckProg(Logger& logger, const syntax::Module& module,
                                           const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                                           const syntax::GenericProg<Expr<Builtin>>& prog);

// The same for a program given away: each declaration is released once checked, and a function's
// body once elaborated, instead of staying alive to the end.
template <Vocabulary B>
syntax::GenericProg<Expr<B>> typeCheckProg(Logger& logger, const syntax::Module& module,
                                           const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                                           syntax::GenericProg<Expr<Builtin>>&& prog);

template <Vocabulary B>
Expr<B> typeCheckSolitaryExpr(Logger& logger, const InstanceDatabase<B>& instances, const FreeCtx<B>& declCtx,
                              const Expr<Builtin>& expr);

}  // namespace quorlan::typecheck
