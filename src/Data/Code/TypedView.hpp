#pragma once
// Typed views of normalised values of the standard vocabulary. A pass that knows the type of the
// value it holds (a boolean formula, a rational tensor, a natural number, a list of dimensions, a
// type) reads it into a view whose alternatives are exactly the forms such a value takes after
// normalisation, each carrying its arguments in a named record; it matches on the view, rebuilds
// parts, and turns it back into a value.
//
// Readers try their forms in a fixed order and take the first that fits; the rational-tensor and
// boolean readers go straight to the one form of the value's builtin (no two of their forms share
// a builtin, so the first that fits is the same). The values they read have
// been type-checked, so a value that fits no form is an internal inconsistency: the reader stops
// with a developer error whose document is the message, a line break, and the value (only
// `toBoolTensorValue` answers nothing instead). Builders produce values that read back as the view
// they were built from.

#include <cstdint>
#include <optional>
#include <variant>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

using StdValue = Value<Builtin>;
using StdSpine = Spine<Builtin>;

// ---- DimensionsValue: a list of natural numbers used as tensor dimensions -----------------------

struct VDimsNil {};
struct VDimsCons {
  StdValue head;
  StdValue tail;
};
struct VDimsBoundVar {
  Lv level;
  StdSpine spine;
};
struct VDimsIf {
  IfArgs<StdValue> args;
};
using DimensionsValue = std::variant<VDimsNil, VDimsCons, VDimsBoundVar, VDimsIf>;

// ---- RatTensorValue: a tensor of rationals -------------------------------------------------------

struct VRatTensorLiteral {
  syntax::Tensor<mpq_class> tensor;
};
struct VNegRatTensor {
  TensorOp1Args<StdValue> args;
};
struct VAddRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VSubRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VMulRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VDivRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VMinRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VMaxRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VReduceAddRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VReduceMulRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VReduceMinRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VReduceMaxRatTensor {
  TensorOp2Args<StdValue> args;
};
struct VIfRatTensor {
  IfArgs<StdValue> args;
};
struct VRatTensorVar {
  Lv level;
};
// A network applied to its one argument.
struct VNetworkApp {
  Identifier network;
  StdValue arg;
};
struct VRatConstTensor {
  ConstTensorArgs<StdValue> args;
};
struct VRatStackTensor {
  StackTensorArgs<StdValue> args;
};
struct VRatAt {
  AtTensorArgs<StdValue> args;
};
struct VRatForeach {
  ForeachTensorArgs<StdValue> args;
};
using RatTensorValue =
    std::variant<VRatTensorLiteral, VNegRatTensor, VAddRatTensor, VSubRatTensor, VMulRatTensor, VDivRatTensor,
                 VMinRatTensor, VMaxRatTensor, VReduceAddRatTensor, VReduceMulRatTensor, VReduceMinRatTensor,
                 VReduceMaxRatTensor, VIfRatTensor, VRatTensorVar, VNetworkApp, VRatConstTensor, VRatStackTensor,
                 VRatAt, VRatForeach>;

// ---- BoolTensorValue: a tensor of booleans ---------------------------------------------------------

struct VBoolTensorLiteral {
  syntax::Tensor<bool> tensor;
};
struct VBoolStackTensor {
  StackTensorArgs<StdValue> args;
};
struct VBoolVecLiteral {
  VecLitArgs<StdValue> args;
};
using BoolTensorValue = std::variant<VBoolTensorLiteral, VBoolStackTensor, VBoolVecLiteral>;

// ---- BoolValue: a boolean -----------------------------------------------------------------------------

struct VBoolLiteral {
  bool value;
};
struct VNot {
  TensorOp1Args<StdValue> args;
};
struct VAnd {
  TensorOp2Args<StdValue> args;
};
struct VOr {
  TensorOp2Args<StdValue> args;
};
struct VCompareIndex {
  syntax::ComparisonOp op;
  IndexComparisonArgs<StdValue> args;
};
struct VCompareNat {
  syntax::ComparisonOp op;
  Op2Args<StdValue> args;
};
struct VCompareRatTensorPointwise {
  syntax::ComparisonOp op;
  TensorOp2Args<StdValue> args;
};
struct VCompareRatTensorReduced {
  syntax::ComparisonOp op;
  TensorOp2Args<StdValue> args;
};
struct VReduceAndTensor {
  TensorOp2Args<StdValue> args;
};
struct VReduceOrTensor {
  TensorOp2Args<StdValue> args;
};
// The quantifier over rational tensors, its body evaluated to a lambda.
struct VQuantifyRatTensor {
  syntax::Quantifier quantifier;
  Arg<StdValue> dims;
  ValueBinder<Builtin> binder;
  Closure<Builtin> closure;
};
struct VBoolIf {
  IfArgs<StdValue> args;
};
struct VBoolAt {
  AtTensorArgs<StdValue> args;
};
using BoolValue = std::variant<VBoolLiteral, VNot, VAnd, VOr, VCompareIndex, VCompareNat, VCompareRatTensorPointwise,
                               VCompareRatTensorReduced, VReduceAndTensor, VReduceOrTensor, VQuantifyRatTensor,
                               VBoolIf, VBoolAt>;

// ---- NatValue, IndexValue --------------------------------------------------------------------------

struct VNatLiteral {
  std::int64_t value;
};
struct VNatBoundVar {
  Lv level;
  StdSpine spine;
};
struct VNatIf {
  IfArgs<StdValue> args;
};
struct VNatAdd {
  Op2Args<StdValue> args;
};
struct VNatMul {
  Op2Args<StdValue> args;
};
struct VNatParameter {
  Identifier parameter;
};
using NatValue = std::variant<VNatLiteral, VNatBoundVar, VNatIf, VNatAdd, VNatMul, VNatParameter>;

struct VIndexLiteral {
  std::int64_t value;
};
struct VIndexBoundVar {
  Lv level;
  StdSpine spine;
};
struct VIndexIf {
  IfArgs<StdValue> args;
};
using IndexValue = std::variant<VIndexLiteral, VIndexBoundVar, VIndexIf>;

// ---- TypeValue: a type --------------------------------------------------------------------------------

struct VUnitType {};
struct VBoolType {};
struct VIndexType {
  StdValue size;
};
struct VNatType {};
struct VRatType {};
struct VBoolTensorType {
  StdValue dims;
};
struct VNatTensorType {
  StdValue dims;
};
struct VRatTensorType {
  StdValue dims;
};
struct VIndexTensorType {
  StdValue size;
  StdValue dims;
};
struct VListType {
  StdValue elemType;
};
struct VVectorType {
  StdValue elemType;
  StdValue size;
};
struct VPiType {
  ValueBinder<Builtin> binder;
  Closure<Builtin> closure;
};
struct VBoundTypeVar {
  Lv level;
  StdSpine spine;
};
using TypeValue = std::variant<VUnitType, VBoolType, VIndexType, VNatType, VRatType, VBoolTensorType, VNatTensorType,
                               VRatTensorType, VIndexTensorType, VListType, VVectorType, VPiType, VBoundTypeVar>;

// ---- Readers and builders --------------------------------------------------------------------------

// Developer error "ill-typed Dimensions expression" when no form fits.
DimensionsValue toDimensionsValue(const StdValue& v);
// Developer error "ill-typed RatTensor expression:" when no form fits.
RatTensorValue toRatTensorValue(const StdValue& v);
// Nothing when no form fits.
std::optional<BoolTensorValue> toBoolTensorValue(const StdValue& v);
// Developer error "ill-typed Bool expression:" when no form fits.
BoolValue toBoolValue(const StdValue& v);
// Developer error "ill-typed Nat expression:" when no form fits.
NatValue toNatValue(const StdValue& v);
// Developer error "ill-typed index expression" when no form fits.
IndexValue toIndexValue(const StdValue& v);
// Developer error "ill-typed type" when no form fits; an ill-typed tensor element type stops with
// the error of reading that element type.
TypeValue toTypeValue(const StdValue& v);

StdValue fromRatTensorValue(const RatTensorValue& view);
StdValue fromBoolTensorValue(const BoolTensorValue& view);
StdValue fromBoolValue(const BoolValue& view);
StdValue fromNatValue(const NatValue& view);
StdValue fromTypeValue(const TypeValue& view);

}  // namespace quorlan
