#pragma once
// Simplification of named syntax for display: `clean` tidies what the checker inserted,
// `shortenVec` abbreviates long vector literals.

#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan {

syntax::Expr clean(const syntax::Expr& e);
syntax::NamedArg clean(const syntax::NamedArg& a);
syntax::NamedBinder clean(const syntax::NamedBinder& b);
syntax::GenericDecl<syntax::Expr> clean(const syntax::GenericDecl<syntax::Expr>& d);
syntax::GenericProg<syntax::Expr> clean(const syntax::GenericProg<syntax::Expr>& p);

syntax::Expr shortenVec(const syntax::Expr& e);
syntax::NamedArg shortenVec(const syntax::NamedArg& a);
syntax::NamedBinder shortenVec(const syntax::NamedBinder& b);
syntax::GenericDecl<syntax::Expr> shortenVec(const syntax::GenericDecl<syntax::Expr>& d);
syntax::GenericProg<syntax::Expr> shortenVec(const syntax::GenericProg<syntax::Expr>& p);

}  // namespace quorlan
