#pragma once
// Types of lets whose substitution is left pending: `Let bound binder bodyType` standing for
// `bodyType` with the let variable replaced by `bound` (see `inferExpr`).

#include <vector>

#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprSubst.hpp"

namespace quorlan::typecheck {

// The type under the `Let`s at the head of `type`.
template <Vocabulary B>
const Expr<B>& pendingLetsBody(const Expr<B>& type) {
  const Expr<B>* t = &type;
  while (const auto* let = t->asLet()) t = &let->body;
  return *t;
}

// Carries out the substitutions left pending in the type of a let (see `inferExpr`): the `Let`s at
// the head of `type` give way to their innermost body, each let variable replaced by its bound
// expression and the other indices lowered. All of them are carried out in one walk of the body
// (`substDBIntoNested`), each bound expression substituted once and shared: one at a time, each
// would walk the whole type again.
template <Vocabulary B>
Expr<B> substitutePendingLets(const Expr<B>& type) {
  std::vector<Expr<B>> bounds;
  for (const auto* let = type.asLet(); let != nullptr; let = let->body.asLet()) bounds.push_back(let->bound);
  if (bounds.empty()) return type;
  return substDBIntoNested<B>(bounds, pendingLetsBody(type));
}

}  // namespace quorlan::typecheck
