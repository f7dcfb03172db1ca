#pragma once
// The standard vocabulary's tensor primitives: its literal kinds in the order the generic tensor
// rules try them (boolean, natural, rational tensor literals) and its pointwise operations with
// their evaluation rules (negation, not; addition, multiplication, subtraction, division, minimum,
// maximum, and, or). The tables are constants built on first use.

#include <vector>

#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Standard/Access.hpp"

namespace quorlan {

template <>
struct HasPrimitivesTraits<Builtin> {
  static const std::vector<TensorLiteralAccessor<Builtin>>& tensorLiterals();
  static const std::vector<TensorOp1Entry<Builtin>>& tensorOp1s();
  static const std::vector<TensorOp2Entry<Builtin>>& tensorOp2s();
};

}  // namespace quorlan
