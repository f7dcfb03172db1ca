#pragma once
// Scope checking: the named tree of an elaborated program into core expressions. Variables become
// references to declarations (`FreeVar`) or De Bruijn indices, record literals and accesses are
// tied to their record declarations, and unbound names in the types of functions become implicit
// arguments. Every mistake is raised as a `CompileError`; the first one ends the check.

#include <vector>

#include "Compile/Context/Bound.hpp"
#include "Compile/Error.hpp"
#include "Compile/Scope/Record.hpp"
#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan {

using CoreProg = syntax::GenericProg<Expr<Builtin>>;
using NamedProg = syntax::GenericProg<syntax::Expr>;

// Enters the declarations of the imported programs (their expressions are not looked at), then
// checks the program's declarations in order. Returns them in the same order.
CoreProg scopeCheck(Logger& logger, const std::vector<CoreProg>& imports, const NamedProg& program);

// One expression with nothing declared and nothing bound; nothing is logged.
Expr<Builtin> scopeCheckClosedExpr(const syntax::Expr& e);

// The worker over expressions: `e` under the declarations of `decls` and the bound names `names`
// (innermost first).
Expr<Builtin> scopeExpr(const DeclCtx& decls, const NamedBoundCtx& names, const syntax::Expr& e);

// The type of a function with every name that resolves to nothing bound by a new outermost
// implicit argument (see Scope.cpp); the expression unchanged when there is none.
syntax::Expr generaliseOverUnboundVariables(Logger& logger, const DeclCtx& decls, const syntax::Expr& type);

}  // namespace quorlan
