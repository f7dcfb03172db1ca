#pragma once
// Negation lowering over normalised boolean values of the standard vocabulary: one negation pushed
// through conjunctions, disjunctions, reductions and conditionals down to comparisons (flipped) and
// literals; a double negation removed; a quantifier's kind flipped and its predicate negated inside
// its closure, unevaluated.

#include <functional>

#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/TypedView.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The negation of the operand of `notArgs`, whose value stands at binding depth `depth`. An element
// of a boolean tensor, whose negation cannot be pushed further, goes to `fallback` whole. Writes one
// "push-not" line at MaxDetail. A value that is not boolean is the developer error of the boolean
// view.
StdValue lowerNot(Logger& logger, Lv depth, const std::function<StdValue(const StdValue&)>& fallback,
                  const TensorOp1Args<StdValue>& notArgs);

// The closure with the same environment whose body is `Not` applied to the dimensions read back at
// `depth` (implicit, irrelevant) and to the old body (explicit, relevant).
Closure<Builtin> notClosure(Lv depth, const ValueArg<Builtin>& dims, const Closure<Builtin>& closure);

}  // namespace quorlan
