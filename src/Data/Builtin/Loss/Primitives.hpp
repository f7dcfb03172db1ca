#pragma once
// The loss vocabulary's tensor primitives: the natural and rational tensor literal kinds, in that
// order; one unary pointwise operation (rational negation); six binary ones (addition,
// multiplication, subtraction, division, minimum, maximum of rational tensors). Powers, reductions
// and natural arithmetic are not primitives. The tables are constants built on first use.

#include <cstdint>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Loss/Access.hpp"

namespace quorlan {

template <>
struct HasPrimitivesTraits<LossBuiltin> {
  static const std::vector<TensorLiteralAccessor<LossBuiltin>>& tensorLiterals();
  static const std::vector<TensorOp1Entry<LossBuiltin>>& tensorOp1s();
  static const std::vector<TensorOp2Entry<LossBuiltin>>& tensorOp2s();
};

// The literal kinds keep their tensor in the literal constructor; the generic rules read it in
// place instead of copying it through the accessor.
template <>
struct TensorLiteralPeek<LossBuiltin, std::int64_t> {
  static const syntax::Tensor<std::int64_t>* peek(const Value<LossBuiltin>& v);
  static Value<LossBuiltin> make(syntax::Tensor<std::int64_t> t);
};
template <>
struct TensorLiteralPeek<LossBuiltin, mpq_class> {
  static const syntax::Tensor<mpq_class>* peek(const Value<LossBuiltin>& v);
  static Value<LossBuiltin> make(syntax::Tensor<mpq_class> t);
};

static_assert(HasPrimitives<LossBuiltin>);

}  // namespace quorlan
