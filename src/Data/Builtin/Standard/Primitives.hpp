#pragma once
// The standard vocabulary's tensor primitives: its literal kinds in the order the generic tensor
// rules try them (boolean, natural, rational tensor literals) and its pointwise operations with
// their evaluation rules (negation, not; addition, multiplication, subtraction, division, minimum,
// maximum, and, or). The tables are constants built on first use.

#include <cstdint>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Standard/Access.hpp"

namespace quorlan {

template <>
struct HasPrimitivesTraits<Builtin> {
  static const std::vector<TensorLiteralAccessor<Builtin>>& tensorLiterals();
  static const std::vector<TensorOp1Entry<Builtin>>& tensorOp1s();
  static const std::vector<TensorOp2Entry<Builtin>>& tensorOp2s();
};

// The literal kinds are the boolean, natural and rational tensor literal constructors, each holding
// its tensor; a literal is one applied to no arguments.
template <>
struct TensorLiteralPeek<Builtin, bool> {
  static const syntax::Tensor<bool>* peek(const Value<Builtin>& v);
  static Value<Builtin> make(syntax::Tensor<bool> t);
};
template <>
struct TensorLiteralPeek<Builtin, std::int64_t> {
  static const syntax::Tensor<std::int64_t>* peek(const Value<Builtin>& v);
  static Value<Builtin> make(syntax::Tensor<std::int64_t> t);
};
template <>
struct TensorLiteralPeek<Builtin, mpq_class> {
  static const syntax::Tensor<mpq_class>* peek(const Value<Builtin>& v);
  static Value<Builtin> make(syntax::Tensor<mpq_class> t);
};

}  // namespace quorlan
