#pragma once
// Elaboration: the raw syntax tree to the named tree and declarations that scope checking takes.
//
// Overloaded surface forms become type-class operations applied to their explicit operands
// (the type checker inserts the rest); sugar (chains of comparisons, folded binders, list
// literals, definitions with arguments) is unfolded. Nothing throws: a bad declaration gives a
// `ParseError`. Long chains are folded in loops.

#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"
#include "Syntax/Parse/ParseError.hpp"
#include "Syntax/Parse/RawSyntax.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax {

// One declaration, under the origin of its text. Checks, in this order: annotation options,
// sort annotations, the definition's name, the presence of a definition, then the expressions.
ParseResult<GenericDecl<Expr>> elaborateDecl(const Origin& origin, const RawDecl& decl);

// One expression, with the origin stamped on every provenance.
ParseResult<Expr> elabExpr(const Origin& origin, const RawExpr& expr);
ParseResult<Expr> elabExpr(const Origin& origin, const RawExprPtr& expr);

}  // namespace quorlan::syntax
