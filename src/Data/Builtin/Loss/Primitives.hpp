#pragma once
// The loss vocabulary's tensor primitives: the natural and rational tensor literal kinds, in that
// order; one unary pointwise operation (rational negation); six binary ones (addition,
// multiplication, subtraction, division, minimum, maximum of rational tensors). Powers, reductions
// and natural arithmetic are not primitives. The tables are constants built on first use.

#include <vector>

#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Loss/Access.hpp"

namespace quorlan {

template <>
struct HasPrimitivesTraits<LossBuiltin> {
  static const std::vector<TensorLiteralAccessor<LossBuiltin>>& tensorLiterals();
  static const std::vector<TensorOp1Entry<LossBuiltin>>& tensorOp1s();
  static const std::vector<TensorOp2Entry<LossBuiltin>>& tensorOp2s();
};

static_assert(HasPrimitives<LossBuiltin>);

}  // namespace quorlan
