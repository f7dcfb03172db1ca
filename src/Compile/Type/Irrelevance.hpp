#pragma once
// Erasure of irrelevant code: binders and arguments whose relevance is `Irrelevant` exist for
// typing only, and passes that compute with a checked program need them gone.
//
// `removeIrrelevantCode` of an expression drops every `Pi` and `Lam` over an irrelevant binder
// (its body keeps the other variables, renumbered) and every irrelevant argument of an
// application; a `Let` keeps its binder whatever its relevance. Everything else (provenances,
// visibilities, names, relevant binders and arguments) is kept. On an argument, a binder, a
// declaration or a program it erases inside every expression held, without looking at the
// holder's own relevance.
//
// The variable of an erased binder stands for nothing. Where it occurs in a position that the
// erasure keeps (outside every irrelevant argument and every erased binder's type) the erasure
// stops with the developer error "arbitrary expression should not be evaluated"; occurrences
// inside dropped arguments vanish with them. The erasure placeholder, a hole whose name no source
// text can produce, stands for such a variable; meeting it is the same developer error.
//
// The walk keeps application spines in loops and recurses once per level of nesting with small
// frames; it needs no checker, no state and no logging.

#include "Data/Code/Expr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// The name of the erasure placeholder's hole.
inline constexpr const char* erasedVariableHoleName = "<erased variable>";

// The erasure placeholder.
template <Vocabulary B>
Expr<B> erasurePlaceholder() {
  return Expr<B>::Hole(noProvenance, erasedVariableHoleName);
}

template <Vocabulary B>
Expr<B> removeIrrelevantCode(const Expr<B>& e);
template <Vocabulary B>
ExprArg<B> removeIrrelevantCode(const ExprArg<B>& a);
template <Vocabulary B>
ExprBinder<B> removeIrrelevantCode(const ExprBinder<B>& b);
template <Vocabulary B>
syntax::GenericDecl<Expr<B>> removeIrrelevantCode(const syntax::GenericDecl<Expr<B>>& d);
template <Vocabulary B>
syntax::GenericProg<Expr<B>> removeIrrelevantCode(const syntax::GenericProg<Expr<B>>& p);

// The logged pass "removal of irrelevant code" over a whole program; the erased program is logged
// at MaxDetail, declaration by declaration.
template <Vocabulary B>
syntax::GenericProg<Expr<B>> removeIrrelevantCodeFromProg(Logger& logger, const syntax::GenericProg<Expr<B>>& p);

extern template Expr<Builtin> removeIrrelevantCode(const Expr<Builtin>&);
extern template ExprArg<Builtin> removeIrrelevantCode(const ExprArg<Builtin>&);
extern template ExprBinder<Builtin> removeIrrelevantCode(const ExprBinder<Builtin>&);
extern template syntax::GenericDecl<Expr<Builtin>> removeIrrelevantCode(const syntax::GenericDecl<Expr<Builtin>>&);
extern template syntax::GenericProg<Expr<Builtin>> removeIrrelevantCode(const syntax::GenericProg<Expr<Builtin>>&);
extern template syntax::GenericProg<Expr<Builtin>> removeIrrelevantCodeFromProg(Logger&,
                                                                                const syntax::GenericProg<Expr<Builtin>>&);

}  // namespace quorlan
