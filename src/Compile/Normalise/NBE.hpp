#pragma once
// Normalisation by evaluation: expressions to weak-head values.

#include "Compile/Context/FreeEnv.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The weak-head value of `e` in the bound environment `env`, unfolding references to declarations
// from `freeEnv`. Nothing is logged.
template <Vocabulary B>
Value<B> normaliseInEnv(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e);

extern template Value<Builtin> normaliseInEnv<Builtin>(Logger&, const FreeEnv<Builtin>&, const BoundEnv<Builtin>&,
                                                       const Expr<Builtin>&);

}  // namespace quorlan
