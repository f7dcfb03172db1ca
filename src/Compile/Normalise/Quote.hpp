#pragma once
// Read-back of values into expressions.

#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan {

// The expression read back from `v` at binding depth `depth`: levels become indices relative to
// the depth, and every node gets the provenance `p`. The builtins stay in their vocabulary.
template <Vocabulary B>
Expr<B> quote(const Provenance& p, Lv depth, const Value<B>& v);

extern template Expr<Builtin> quote<Builtin>(const Provenance&, Lv, const Value<Builtin>&);

}  // namespace quorlan
