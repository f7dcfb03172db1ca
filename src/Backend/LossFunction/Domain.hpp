#pragma once
// The view of a value as a function of two arguments, and the search domain of a quantified
// variable. Every quantified variable currently gets the domain from the scalar 0 to the scalar 0.

#include <optional>
#include <utility>

#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

// A lambda value whose closure's body is itself a lambda: the outer binder, the closure's
// environment, the inner binder and the inner body.
struct VLam2 {
  ValueBinder<Builtin> outerBinder;
  BoundEnv<Builtin> env;
  ExprBinder<Builtin> innerBinder;
  Expr<Builtin> body;
};
std::optional<VLam2> matchVLam2(const Value<Builtin>& v);

struct Domain {
  Value<Builtin> lowerBound;
  Value<Builtin> upperBound;
};

// The scalar rational 0 as a standard literal value; one shared constant.
const Value<Builtin>& fakeBound();

// The domain of a quantified search, whatever its inputs, paired with the fourth input unchanged.
// Never fails and never logs.
template <class A, class B, class C, class D>
std::pair<Domain, D> extractSearchDomain(const A&, const B&, const C&, D passedThrough) {
  return {Domain{fakeBound(), fakeBound()}, std::move(passedThrough)};
}

}  // namespace quorlan
