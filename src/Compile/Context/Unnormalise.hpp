#pragma once
// Reading a value back under a bound context.

#include "Compile/Context/Bound.hpp"
#include "Compile/Normalise/Quote.hpp"

namespace quorlan {

// The expression read back from `v` at the depth of `ctx`, with no provenance; the builtins stay
// in their vocabulary.
template <Vocabulary B, class X>
Expr<B> unnormalise(const PersistentList<X>& ctx, const Value<B>& v) {
  return quote<B>(noProvenance, getCurrentLv(ctx), v);
}

}  // namespace quorlan
