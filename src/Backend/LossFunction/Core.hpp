#pragma once
// The fields of a differentiable logic: the eleven scalar operations a logic supplies on single
// rationals, and the thirteen tensor operations logic compilation derives from them, each from one
// scalar source field. Both are plain enumerations compared by constructor position; they print as
// their constructor names.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

enum class BooleanDifferentiableLogicField {
  Truthity,
  Falsity,
  Conjunction,
  Disjunction,
  Negation,
  LessThan,
  LessEqual,
  GreaterThan,
  GreaterEqual,
  Equal,
  NotEqual,
};

enum class TensorDifferentiableLogicField {
  TruthityElement,
  FalsityElement,
  PointwiseConjunction,
  PointwiseDisjunction,
  PointwiseNegation,
  PointwiseLe,
  PointwiseLt,
  PointwiseGe,
  PointwiseGt,
  PointwiseEq,
  PointwiseNe,
  ReduceConjunction,
  ReduceDisjunction,
};

std::string show(BooleanDifferentiableLogicField field);
std::string show(TensorDifferentiableLogicField field);
platform::Doc pretty(BooleanDifferentiableLogicField field);
platform::Doc pretty(TensorDifferentiableLogicField field);
platform::Doc pretty(const std::vector<BooleanDifferentiableLogicField>& fields);
platform::Doc pretty(const std::vector<TensorDifferentiableLogicField>& fields);

// One fixed value per constructor.
std::uint64_t hash(BooleanDifferentiableLogicField field);

// The tensor fields by position (0 to 12): conversion both ways, successor, predecessor and the
// ranges. A position outside 0..12, the successor of `ReduceDisjunction` and the predecessor of
// `TruthityElement` are developer errors naming the type.
int fromEnum(TensorDifferentiableLogicField field);
TensorDifferentiableLogicField tensorFieldFromEnum(int position);
TensorDifferentiableLogicField succ(TensorDifferentiableLogicField field);
TensorDifferentiableLogicField pred(TensorDifferentiableLogicField field);
std::vector<TensorDifferentiableLogicField> enumFrom(TensorDifferentiableLogicField from);
std::vector<TensorDifferentiableLogicField> enumFromThen(TensorDifferentiableLogicField from,
                                                         TensorDifferentiableLogicField then);
std::vector<TensorDifferentiableLogicField> enumFromTo(TensorDifferentiableLogicField from,
                                                       TensorDifferentiableLogicField to);
std::vector<TensorDifferentiableLogicField> enumFromThenTo(TensorDifferentiableLogicField from,
                                                           TensorDifferentiableLogicField then,
                                                           TensorDifferentiableLogicField to);
// All thirteen, `TruthityElement` to `ReduceDisjunction`.
const std::vector<TensorDifferentiableLogicField>& allTensorFields();

// The scalar field a tensor field is derived from.
BooleanDifferentiableLogicField scalarSource(TensorDifferentiableLogicField field);

}  // namespace quorlan
