#pragma once
// The access interfaces the loss vocabulary has: natural, list, tensor, rational and index
// literals and the natural type. Each accessor recognises exactly the one builtin it builds (for
// `Add` and `Mul` the domain included). The vocabulary has no booleans, vectors, iteration,
// foreach, binders, type classes or standard data, so generic code needing them does not compile
// for it. The accessors are constants built on first use.

#include <cstdint>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Loss/Core.hpp"

namespace quorlan {

template <>
struct BuiltinHasNatLiteralsTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<LossBuiltin, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessAddNatBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, Unit>& accessNilBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessConsBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessMapListBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessFoldListBuiltin();
};

template <>
struct BuiltinHasTensorsTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, Unit>& accessStackTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessConstTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessAtTensorBuiltin();
};

template <>
struct BuiltinHasRatLiteralsTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, syntax::Tensor<mpq_class>>& accessRatTensorLitBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessNegRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessAddRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessMulRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessSubRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessDivRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessMinRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessMaxRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessPowRatTensorBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessReduceAddRatBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessReduceMulRatBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessReduceMinRatBuiltin();
  static const Accessor<LossBuiltin, Unit>& accessReduceMaxRatBuiltin();
};

template <>
struct BuiltinHasIndexLiteralsTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, std::int64_t>& accessIndexLitBuiltin();
};

template <>
struct BuiltinHasNatTypeTraits<LossBuiltin> {
  static const Accessor<LossBuiltin, Unit>& accessNatTypeBuiltin();
};

static_assert(BuiltinHasNatLiterals<LossBuiltin> && BuiltinHasListLiterals<LossBuiltin> &&
              BuiltinHasRatLiterals<LossBuiltin> && BuiltinHasIndexLiterals<LossBuiltin> &&
              BuiltinHasNatType<LossBuiltin>);

}  // namespace quorlan
