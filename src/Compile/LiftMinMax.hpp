#pragma once
// Min/max elimination over normalised values of the standard vocabulary: a transformation pushed
// through the minimum of two rational tensors, and the unfolding of a boolean conditional.

#include <utility>

#include "Data/BoundCtx.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::lift_min_max {

// For the minimum of two rational tensors, the minimum of k applied to each operand (first, then
// second; the dimensions kept); k(v) for any other rational tensor. One level deep. A value that is
// no rational tensor is the developer error of the rational-tensor view.
template <class K>
StdValue liftMinMax(const StdValue& v, K&& k) {
  RatTensorValue view = toRatTensorValue(v);
  if (const auto* min = std::get_if<VMinRatTensor>(&view))
    return fromRatTensorValue(VMinRatTensor{traverseTensorOp2Args(k, min->args)});
  return k(v);
}

// The same unfolding as conditional lifting's, its log line beginning with "elim-if".
StdValue unfoldIf(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args);

}  // namespace quorlan::lift_min_max
