/*
 * Specialises the capability traits of the access interface for `Builtin`, so generic code can
 * match and build standard builtins without naming their constructors. All members are static, and
 * all but two return a reference to a shared `Accessor`, which pairs a reader giving an optional
 * payload with a builder taking one. The payload type says what a match yields: `Unit` for a bare
 * yes, a number or tensor for a literal, an operator or quantifier for a parametrised builtin. The
 * two exceptions work one way: `mkBuiltinTypeClass` only builds and `getBuiltinBinder` only reads.
 */
#pragma once
// The standard vocabulary's answer to every access interface: each operation recognises exactly
// one constructor path of the syntax library's `Builtin` (the group, the member, and for `Add` and
// `Mul` the domain) and builds that builtin. The tables are constants built on first use; builders
// of payload-free builtins return copies of one shared constant builtin.

#include <cstdint>
#include <optional>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Access.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

using syntax::Builtin;

template <>
struct BuiltinHasStandardDataTraits<Builtin> {
  static const Accessor<Builtin, syntax::BuiltinConstructor>& accessBuiltinConstructor();
  static const Accessor<Builtin, syntax::BuiltinFunction>& accessBuiltinFunction();
};

template <>
struct BuiltinHasStandardTypesTraits<Builtin> {
  static const Accessor<Builtin, syntax::BuiltinType>& accessBuiltinType();
};

template <>
struct BuiltinHasStandardTypeClassesTraits<Builtin> {
  // Returns a fresh builtin by value because the class is an argument, so there is no single
  // constant to share.
  static Builtin mkBuiltinTypeClass(const syntax::TypeClass& tc);
};

template <>
struct BuiltinHasBindersTraits<Builtin> {
  // `QuantifierBinder` q for `QuantifyRatTensor` q, `ForeachBinder` for the two foreach functions.
  static std::optional<syntax::BinderType> getBuiltinBinder(const Builtin& b);
};

template <>
struct BuiltinHasIterateTraits<Builtin> {
  // `Iterate` evaluates through a non-simple scheme, whose rule is also given the means to
  // evaluate applications.
  static const Accessor<Builtin, Unit>& accessIterateBuiltin();
};

template <>
struct BuiltinHasNatTypeTraits<Builtin> {
  static const Accessor<Builtin, Unit>& accessNatTypeBuiltin();
};

template <>
struct BuiltinHasIndexLiteralsTraits<Builtin> {
  // The payload is a plain signed 64-bit number. Evaluating a natural-to-index cast stores the
  // number here whatever the size of the index type.
  static const Accessor<Builtin, std::int64_t>& accessIndexLitBuiltin();
};

template <>
struct BuiltinHasNatLiteralsTraits<Builtin> {
  static const Accessor<Builtin, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<Builtin, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  // Must match `Add` in the `AddNat` domain only. Evaluation reads natural addition into `Op2Args`
  // but rational addition into `TensorOp2Args`, so confusing the domains would misread the
  // arguments.
  static const Accessor<Builtin, Unit>& accessAddNatBuiltin();
  // `Mul` is split by domain in the same way as `Add`.
  static const Accessor<Builtin, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasTensorsTraits<Builtin> {
  static const Accessor<Builtin, Unit>& accessStackTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessConstTensorBuiltin();
  // The neutral form of a tensor lookup is headed by this builtin, built from `unit`.
  static const Accessor<Builtin, Unit>& accessAtTensorBuiltin();
};

template <>
struct BuiltinHasRatLiteralsTraits<Builtin> {
  // Entries are exact GMP rationals, so reading a literal out and building it again involves no
  // rounding.
  static const Accessor<Builtin, syntax::Tensor<mpq_class>>& accessRatTensorLitBuiltin();
  static const Accessor<Builtin, Unit>& accessNegRatTensorBuiltin();
  // The rational counterpart of `accessAddNatBuiltin`: the same `Add` constructor with the other
  // domain.
  static const Accessor<Builtin, Unit>& accessAddRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessMulRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessSubRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessDivRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessMinRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessMaxRatTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessPowRatTensorBuiltin();
  // The four reductions are builtins of their own, distinct from the pointwise `Add`, `Mul`, `Min`
  // and `Max`.
  static const Accessor<Builtin, Unit>& accessReduceAddRatBuiltin();
  static const Accessor<Builtin, Unit>& accessReduceMulRatBuiltin();
  static const Accessor<Builtin, Unit>& accessReduceMinRatBuiltin();
  static const Accessor<Builtin, Unit>& accessReduceMaxRatBuiltin();
};

template <>
struct BuiltinHasBoolLiteralsTraits<Builtin> {
  static const Accessor<Builtin, syntax::Tensor<bool>>& accessBoolTensorLitBuiltin();
  static const Accessor<Builtin, Unit>& accessNotBuiltin();
  static const Accessor<Builtin, Unit>& accessAndBuiltin();
  static const Accessor<Builtin, Unit>& accessOrBuiltin();
  static const Accessor<Builtin, Unit>& accessImpliesBuiltin();
  static const Accessor<Builtin, Unit>& accessReduceAndBuiltin();
  static const Accessor<Builtin, Unit>& accessReduceOrBuiltin();
  static const Accessor<Builtin, Unit>& accessIfBuiltin();
  // The operator is the payload, so one accessor serves the whole family: `CompareIndex` with `Le`
  // reads as `Le`, and building from `Le` gives that builtin back.
  static const Accessor<Builtin, ComparisonOp>& accessCompareIndexBuiltin();
  static const Accessor<Builtin, ComparisonOp>& accessCompareNatBuiltin();
  static const Accessor<Builtin, ComparisonOp>& accessCompareRatTensorPointwiseBuiltin();
  // Recognises the derived function `CompareRatTensorReduced`, not a `BuiltinFunction`.
  static const Accessor<Builtin, ComparisonOp>& accessCompareRatTensorReducedBuiltin();
  // The payload tells `Forall` from `Exists`. This builtin has no evaluation rule of its own.
  static const Accessor<Builtin, Quantifier>& accessQuantifyRatTensorBuiltin();
};

template <>
struct BuiltinHasForeachTraits<Builtin> {
  static const Accessor<Builtin, Unit>& accessForeachTensorBuiltin();
  static const Accessor<Builtin, Unit>& accessForeachVectorBuiltin();
};

template <>
struct BuiltinHasVectorsTraits<Builtin> {
  static const Accessor<Builtin, Unit>& accessVecLitBuiltin();
  static const Accessor<Builtin, Unit>& accessAtVectorBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<Builtin> {
  static const Accessor<Builtin, Unit>& accessNilBuiltin();
  static const Accessor<Builtin, Unit>& accessConsBuiltin();
  static const Accessor<Builtin, Unit>& accessMapListBuiltin();
  static const Accessor<Builtin, Unit>& accessFoldListBuiltin();
};

}  // namespace quorlan
