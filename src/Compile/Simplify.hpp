#pragma once
// Simplification of named syntax for display.
//
// `clean` removes what the type checker added and the user did not write: inserted implicit and
// instance arguments, relevance markings, the casts from natural and rational literals and the
// overloaded literal operations (each shown as its last argument); it shows list and stack literals
// as vector literals and a tensor type of no dimensions as its element type. `shortenVec` shows a
// vector literal of six or more elements as its first element, a marker "<k more>" and its last
// element. Both are pure and total.

#include <functional>
#include <vector>

#include "Syntax/Decl.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan {

// Rebuilds `e`, handing every application it meets (its function and arguments) to `step`, whose
// result replaces the application; `mapApp` itself goes inside binders, lets and records only, so
// a step that wants the inside of an application processed calls `mapApp` again.
syntax::Expr mapApp(const std::function<syntax::Expr(const syntax::Expr&, const std::vector<syntax::NamedArg>&)>& step,
                    const syntax::Expr& e);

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
