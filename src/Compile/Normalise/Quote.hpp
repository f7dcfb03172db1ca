#pragma once
// Read-back of values into expressions at a binding depth.
//
// Levels become indices relative to the depth. A closure is read back by substituting the read-back
// of its environment into its stored body, which is not evaluated: a value read back shows exactly
// as much reduction as evaluation performed. On the way every builtin is converted from the value's
// vocabulary A to the expression's vocabulary B (`ConvertableBuiltin<A, B>`); with B = A the
// builtins stay as they are.
//
// Nothing here logs or reads a context. Its failures are developer errors: "malformed ix" for a
// level the depth does not include, "Mis-sized environment" for a closure whose body refers past
// its environment. The definitions are in QuoteImpl.hpp.

#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

// The expression read back from `v` at binding depth `depth`. Every node gets the provenance `p`,
// except lambdas, which get none.
template <Vocabulary A, Vocabulary B = A>
  requires ConvertableBuiltin<A, B>
Expr<B> quote(const Provenance& p, Lv depth, const Value<A>& v);

// The head applied to the spine read back at (p, depth); no new application for an empty spine, and
// a head that is an application absorbs the arguments.
template <Vocabulary A, Vocabulary B = A>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteApp(const Provenance& p, Lv depth, const Expr<B>& head, const Spine<A>& spine);

// The body of the closure under its binder: the closure's own variable is the variable of level
// `depth`, every other variable of the body is replaced by its environment entry read back at
// depth + 1. Each entry is read back at most once, and only when the body refers to it.
template <Vocabulary A, Vocabulary B = A>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteClosure(const Provenance& p, Lv depth, const ValueBinder<A>& binder, const Closure<A>& closure);

// Entry `i` of `env` read back at (p, depth).
template <Vocabulary A, Vocabulary B = A>
  requires ConvertableBuiltin<A, B>
Expr<B> quoteCtx(const Provenance& p, Lv depth, const BoundEnv<A>& env, Ix i);

// `quote` with no provenance.
template <Vocabulary A, Vocabulary B = A>
  requires ConvertableBuiltin<A, B>
Expr<B> unnormalise(Lv depth, const Value<A>& v) {
  return quote<A, B>(noProvenance, depth, v);
}

#define QUORLAN_QUOTE_DECLARE(EXTERN, A, B)                                                              \
  EXTERN template Expr<B> quote<A, B>(const Provenance&, Lv, const Value<A>&);                           \
  EXTERN template Expr<B> quoteApp<A, B>(const Provenance&, Lv, const Expr<B>&, const Spine<A>&);        \
  EXTERN template Expr<B> quoteClosure<A, B>(const Provenance&, Lv, const ValueBinder<A>&, const Closure<A>&); \
  EXTERN template Expr<B> quoteCtx<A, B>(const Provenance&, Lv, const BoundEnv<A>&, Ix);

QUORLAN_QUOTE_DECLARE(extern, Builtin, Builtin)

}  // namespace quorlan
