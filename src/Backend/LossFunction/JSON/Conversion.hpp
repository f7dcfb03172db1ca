#pragma once
// Conversion between loss programs and JSON loss programs.
//
// `convertToJSONProg` erases irrelevant code, then normalises each declaration's type and body (no
// declaration is unfolded) and reads the values back into JSON constructors: only the explicit
// arguments of builtin operations survive, variables are written by name. Where a binder's name is
// already taken by an enclosing binder, it gets the first of name', name'', ... that no enclosing
// binder has, so that every name resolves to the binder it means under the innermost-binder rule.
//
// `convertFromJSONProg` rebuilds each JSON declaration as a property over the loss vocabulary,
// resolving every name to the innermost enclosing binder of that name.

#include <vector>

#include "Backend/LossFunction/JSON/Core.hpp"
#include "Data/Builtin/Loss/Core.hpp"
#include "Data/Code/Value.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

using LossProg = syntax::GenericProg<Expr<LossBuiltin>>;
using LossDecl = syntax::GenericDecl<Expr<LossBuiltin>>;

// Fails through the compile-error channel (abstract or record declarations, a wrong number of
// explicit arguments) and with developer or resolution errors for what a loss program cannot hold.
JProg convertToJSONProg(Logger& logger, const LossProg& prog);

// One declaration as `convertToJSONProg` converts it, logged as a pass "conversion to JSON" of its
// own: what the compile mode's road converts each property with, one at a time.
JDecl convertToJSONDecl(Logger& logger, LossDecl decl);

// The steps of `convertToJSONProg`, on values that use no bound variable from outside.
JType valueToJType(Logger& logger, const Value<LossBuiltin>& v);
JExpr valueToJExpr(Logger& logger, const Value<LossBuiltin>& v);

// A name no enclosing binder has is the developer error "ill-scoped JExpr, no variable 'x'".
LossProg convertFromJSONProg(const JProg& prog);
Expr<LossBuiltin> fromJType(const JType& t);
Expr<LossBuiltin> fromJExpr(const JExpr& e);

}  // namespace quorlan
