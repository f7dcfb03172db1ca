#pragma once
// Evaluation of the tensor operations: pointwise unary and binary operations, reductions, constant
// tensors, lookups, the tensor foreach and stacking. They follow the conventions of Eval.hpp: the
// caller's logger first, the record last, the neutral application when the arguments lack the form
// a rule computes on, and no logging.
//
// A tensor value is a literal of one of the vocabulary's literal kinds (its payload a `Tensor`,
// dense or constant), a stacked-tensor application (`StackTensor`), a constant-tensor application
// (`ConstTensor`) or anything else, which the rules treat as opaque. Besides computing on literals,
// the rules push operations through stacks and constant tensors along the dimension-list argument:
// they look only at its outermost cell, a cons with head d and tail ds telling them the operands
// have a first dimension d whose elements have the dimensions ds. Operations inside are built with
// the dimension argument ds as an implicit, irrelevant argument without provenance.
//
// Failures: a division whose divisor literal holds a zero, and a power too large to hold exactly,
// raise `ArithmeticError`; a constant tensor of a literal that is not a scalar is the developer
// error "Non-zero dimensional tensor argument for ConstTensor"; an index outside a stack or a
// literal, tensors of different shapes and a negative count are developer errors. A failure of a
// pushed operation propagates unchanged.
//
// Rules live in EvalTensorImpl.hpp and are instantiated for the standard vocabulary in
// EvalTensor.cpp.

#include <functional>
#include <optional>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/Primitives.hpp"
#include "Data/Builtin/Standard/Primitives.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// The structural views the tensor rules read and build: stacks and constant tensors, list cells of
// dimension lists, and natural literals.
template <class B>
concept BuiltinHasTensorStructure = BuiltinHasTensors<B> && BuiltinHasListLiterals<B> && BuiltinHasNatLiterals<B>;

// The view of one literal kind: a value (the literal builtin applied to no arguments) and its tensor.
template <Vocabulary B, class Elem>
using LiteralView = Accessor<Value<B>, syntax::Tensor<Elem>>;

template <class Elem>
using ElemEquality = std::function<bool(const Elem&, const Elem&)>;

// The elements of a binary operation that let it return one operand unchanged, when the other
// operand is a constant equal to it (and x = x, false and x = false, ...).
template <class Elem>
struct ShortCuts {
  std::optional<Elem> leftIdentity;
  std::optional<Elem> rightIdentity;
  std::optional<Elem> leftAbsorbing;
  std::optional<Elem> rightAbsorbing;
};

// ---- Pointwise operations ---------------------------------------------------------------------

// A literal operand gives the literal of `mapTensor`(f, tensor); a constant tensor or a stack is
// rebuilt around the operation applied to its value or elements (a stack stays a stack).
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalTensorOp1(Logger& logger, const ElemEquality<Elem>& equal, const Accessor<B, Unit>& op,
                       const LiteralView<B, Elem>& literal, const std::function<Elem(const Elem&)>& f,
                       const TensorOp1Args<Value<B>>& args);

// Two literals give the literal of `zipWithTensor`; along a first dimension two constant tensors
// combine into one, and a stack paired with a literal or a stack combines element by element (up
// to the shorter) into a stack that is stacked again, so that all-literal elements become one
// literal. Otherwise the short-cuts are tried in order. Operands and result may be of different
// literal kinds.
template <class B, class In, class Out>
  requires BuiltinHasTensorStructure<B>
Value<B> evalHeteroTensorOp2(Logger& logger, const ElemEquality<In>& equalIn, const ElemEquality<Out>& equalOut,
                             const B& op, const LiteralView<B, In>& literalIn, const LiteralView<B, Out>& literalOut,
                             const std::function<Out(const In&, const In&)>& f, const ShortCuts<In>& shortCuts,
                             const TensorOp2Args<Value<B>>& args);

// `evalHeteroTensorOp2` with one kind for operands and result, the builtin given by its view.
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalTensorOp2(Logger& logger, const ElemEquality<Elem>& equal, const Accessor<B, Unit>& op,
                       const LiteralView<B, Elem>& literal, const std::function<Elem(const Elem&, const Elem&)>& f,
                       const ShortCuts<Elem>& shortCuts, const TensorOp2Args<Value<B>>& args);

template <class B>
concept BuiltinEvaluatesBooleans = BuiltinHasBoolLiterals<B> && BuiltinHasTensorStructure<B>;
template <class B>
concept BuiltinEvaluatesRationals = BuiltinHasRatLiterals<B> && BuiltinHasTensorStructure<B>;

template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalNot(Logger& logger, const TensorOp1Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalAnd(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalOr(Logger& logger, const TensorOp2Args<Value<B>>& args);
// not x or y: an implication never stays an `Implies`.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalImplies(Logger& logger, const TensorOp2Args<Value<B>>& args);

template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalNegRatTensor(Logger& logger, const TensorOp1Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalAddRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalSubRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMulRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalDivRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMinRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMaxRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
// Rational operands, boolean result, first operand on the left; never short-cuts.
template <class B>
  requires BuiltinEvaluatesRationals<B> && BuiltinHasBoolLiterals<B>
Value<B> evalCompareRatTensor(Logger& logger, ComparisonOp op, const TensorOp2Args<Value<B>>& args);
// A rational literal base to a natural literal exponent n >= 0, each element computed exactly.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalPowRat(Logger& logger, const TensorOp2Args<Value<B>>& args);

// ---- Reductions -------------------------------------------------------------------------------

// A reduction of a tensor (the record's second operand) to a scalar from a start value (its first
// operand): two literals fold with `foldTensor`; a stack along a cons dimension list reduces each
// element from the start value and combines the results, first to last, with `combine`; a nil
// dimension list gives the tensor itself.
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalReduceTensor(Logger& logger, const Accessor<B, Unit>& reduction, const LiteralView<B, Elem>& literal,
                          const std::function<Elem(const Elem&, const Elem&)>& f,
                          const std::function<Value<B>(Logger&, const TensorOp2Args<Value<B>>&)>& combine,
                          const TensorOp2Args<Value<B>>& args);

template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalReduceAndTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalReduceOrTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceAddRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMulRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMinRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMaxRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args);

// ---- Stacking, constant tensors, lookups and foreach ------------------------------------------

// With a natural literal first dimension n, remaining dimensions a list of natural literals and
// exactly n elements, n >= 1: the literal of the first kind (in the given order) of which every
// element is a literal, their tensors stacked. Otherwise, and always for a stack without elements,
// the stack itself.
template <class B>
  requires BuiltinHasTensorStructure<B>
Value<B> evalStackTensorWithPrimitives(Logger& logger, const std::vector<TensorLiteralAccessor<B>>& kinds,
                                       const StackTensorArgs<Value<B>>& args);

// `evalStackTensorWithPrimitives` with the vocabulary's literal kinds.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B>
Value<B> evalStackTensor(Logger& logger, const StackTensorArgs<Value<B>>& args);

// With dimensions a list of natural literals ds and a value that is a scalar literal of some kind:
// the literal of that kind holding `ConstantTensor`(ds, element), never expanded.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B>
Value<B> evalConstTensor(Logger& logger, const ConstTensorArgs<Value<B>>& args);

// The slice at an index: pushed into the operand(s) of a pointwise operation of the vocabulary's
// tables whatever the index; otherwise, with an index literal, the slice of a literal, the element
// of a stack, or the constant tensor of the remaining dimensions.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B> && BuiltinHasIndexLiterals<B>
Value<B> evalAtTensor(Logger& logger, const AtTensorArgs<Value<B>>& args);

// With a natural literal first dimension n: f applied to the index literals 0, ..., n - 1 in order
// (n = 0 never calls f), stacked with the vocabulary's literal kinds.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B> && BuiltinHasForeach<B> && BuiltinHasIndexLiterals<B>
Value<B> evalForeachTensor(Logger& logger, const EvalApp<B>& evalApp, const ForeachTensorArgs<Value<B>>& args);

// ---- The standard vocabulary ------------------------------------------------------------------

#define QUORLAN_EVAL_TENSOR_DECLARE(EXTERN, B)                                                                    \
  EXTERN template Value<B> evalTensorOp1<B, bool>(Logger&, const ElemEquality<bool>&, const Accessor<B, Unit>&,    \
                                                  const LiteralView<B, bool>&, const std::function<bool(const bool&)>&, \
                                                  const TensorOp1Args<Value<B>>&);                                 \
  EXTERN template Value<B> evalTensorOp1<B, mpq_class>(                                                           \
      Logger&, const ElemEquality<mpq_class>&, const Accessor<B, Unit>&, const LiteralView<B, mpq_class>&,        \
      const std::function<mpq_class(const mpq_class&)>&, const TensorOp1Args<Value<B>>&);                         \
  EXTERN template Value<B> evalHeteroTensorOp2<B, bool, bool>(                                                    \
      Logger&, const ElemEquality<bool>&, const ElemEquality<bool>&, const B&, const LiteralView<B, bool>&,       \
      const LiteralView<B, bool>&, const std::function<bool(const bool&, const bool&)>&, const ShortCuts<bool>&,  \
      const TensorOp2Args<Value<B>>&);                                                                            \
  EXTERN template Value<B> evalHeteroTensorOp2<B, mpq_class, mpq_class>(                                          \
      Logger&, const ElemEquality<mpq_class>&, const ElemEquality<mpq_class>&, const B&,                          \
      const LiteralView<B, mpq_class>&, const LiteralView<B, mpq_class>&,                                         \
      const std::function<mpq_class(const mpq_class&, const mpq_class&)>&, const ShortCuts<mpq_class>&,           \
      const TensorOp2Args<Value<B>>&);                                                                            \
  EXTERN template Value<B> evalHeteroTensorOp2<B, mpq_class, bool>(                                               \
      Logger&, const ElemEquality<mpq_class>&, const ElemEquality<bool>&, const B&,                               \
      const LiteralView<B, mpq_class>&, const LiteralView<B, bool>&,                                              \
      const std::function<bool(const mpq_class&, const mpq_class&)>&, const ShortCuts<mpq_class>&,                \
      const TensorOp2Args<Value<B>>&);                                                                            \
  EXTERN template Value<B> evalTensorOp2<B, bool>(Logger&, const ElemEquality<bool>&, const Accessor<B, Unit>&,    \
                                                  const LiteralView<B, bool>&,                                     \
                                                  const std::function<bool(const bool&, const bool&)>&,            \
                                                  const ShortCuts<bool>&, const TensorOp2Args<Value<B>>&);         \
  EXTERN template Value<B> evalTensorOp2<B, mpq_class>(                                                           \
      Logger&, const ElemEquality<mpq_class>&, const Accessor<B, Unit>&, const LiteralView<B, mpq_class>&,        \
      const std::function<mpq_class(const mpq_class&, const mpq_class&)>&, const ShortCuts<mpq_class>&,           \
      const TensorOp2Args<Value<B>>&);                                                                            \
  EXTERN template Value<B> evalNot<B>(Logger&, const TensorOp1Args<Value<B>>&);                                   \
  EXTERN template Value<B> evalAnd<B>(Logger&, const TensorOp2Args<Value<B>>&);                                   \
  EXTERN template Value<B> evalOr<B>(Logger&, const TensorOp2Args<Value<B>>&);                                    \
  EXTERN template Value<B> evalImplies<B>(Logger&, const TensorOp2Args<Value<B>>&);                               \
  EXTERN template Value<B> evalNegRatTensor<B>(Logger&, const TensorOp1Args<Value<B>>&);                          \
  EXTERN template Value<B> evalAddRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalSubRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMulRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalDivRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMinRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalMaxRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                          \
  EXTERN template Value<B> evalCompareRatTensor<B>(Logger&, ComparisonOp, const TensorOp2Args<Value<B>>&);        \
  EXTERN template Value<B> evalPowRat<B>(Logger&, const TensorOp2Args<Value<B>>&);                                \
  EXTERN template Value<B> evalReduceTensor<B, bool>(                                                             \
      Logger&, const Accessor<B, Unit>&, const LiteralView<B, bool>&,                                             \
      const std::function<bool(const bool&, const bool&)>&,                                                       \
      const std::function<Value<B>(Logger&, const TensorOp2Args<Value<B>>&)>&, const TensorOp2Args<Value<B>>&);   \
  EXTERN template Value<B> evalReduceTensor<B, mpq_class>(                                                        \
      Logger&, const Accessor<B, Unit>&, const LiteralView<B, mpq_class>&,                                        \
      const std::function<mpq_class(const mpq_class&, const mpq_class&)>&,                                        \
      const std::function<Value<B>(Logger&, const TensorOp2Args<Value<B>>&)>&, const TensorOp2Args<Value<B>>&);   \
  EXTERN template Value<B> evalReduceAndTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                       \
  EXTERN template Value<B> evalReduceOrTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                        \
  EXTERN template Value<B> evalReduceAddRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMulRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMinRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalReduceMaxRatTensor<B>(Logger&, const TensorOp2Args<Value<B>>&);                    \
  EXTERN template Value<B> evalStackTensorWithPrimitives<B>(Logger&, const std::vector<TensorLiteralAccessor<B>>&, \
                                                            const StackTensorArgs<Value<B>>&);                     \
  EXTERN template Value<B> evalStackTensor<B>(Logger&, const StackTensorArgs<Value<B>>&);                         \
  EXTERN template Value<B> evalConstTensor<B>(Logger&, const ConstTensorArgs<Value<B>>&);                         \
  EXTERN template Value<B> evalAtTensor<B>(Logger&, const AtTensorArgs<Value<B>>&);                               \
  EXTERN template Value<B> evalForeachTensor<B>(Logger&, const EvalApp<B>&, const ForeachTensorArgs<Value<B>>&);

QUORLAN_EVAL_TENSOR_DECLARE(extern, Builtin)

}  // namespace quorlan
