#pragma once
// Counting the arguments of functions, syntactically: nothing is evaluated or unfolded.

#include <cstdint>

#include "Data/Code/Expr.hpp"

namespace quorlan {

// The explicit binders of the chain of `Pi` types at the top of `type`.
template <Vocabulary B>
std::int64_t explicitArityFromType(const Expr<B>& type) {
  std::int64_t arity = 0;
  for (const Expr<B>* t = &type; const auto* pi = t->asPi(); t = &pi->result)
    if (syntax::isExplicit(pi->binder.visibility)) ++arity;
  return arity;
}

// The leading lambdas of `e`, whatever their visibility.
template <Vocabulary B>
std::int64_t lamArity(const Expr<B>& e) {
  std::int64_t arity = 0;
  for (const Expr<B>* x = &e; const auto* lam = x->asLam(); x = &lam->body) ++arity;
  return arity;
}

}  // namespace quorlan
