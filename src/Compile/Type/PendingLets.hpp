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

// Carries out the substitutions left pending in the type of a let (see `inferExpr`): each `Let` at
// the head of `type` becomes its body with the let variable replaced by the bound expression and
// the other indices lowered, innermost first.
template <Vocabulary B>
Expr<B> substitutePendingLets(const Expr<B>& type) {
  std::vector<const node::Let<B>*> lets;
  for (const auto* let = type.asLet(); let != nullptr; let = let->body.asLet()) lets.push_back(let);
  if (lets.empty()) return type;
  Expr<B> result = pendingLetsBody(type);
  for (auto it = lets.rbegin(); it != lets.rend(); ++it) result = substDBInto<B>((*it)->bound, result);
  return result;
}

}  // namespace quorlan::typecheck
