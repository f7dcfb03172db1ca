#pragma once
// Evaluation of builtin applications: the rules of the scalar, conditional, list and vector
// operations, the functions that run an evaluation scheme, and the stuck-application test.
//
// Every rule has one shape: it takes the caller's logger, the payload it needs (a comparison), the
// normaliser's application function for the higher-order rules, and last the argument record read
// from the builtin's spine; it inspects the argument values it needs and, when they have the form
// it computes on (literals, list cells, ...), computes the result. Otherwise it returns the
// *neutral application*: the operation's builtin applied to the record written back as a spine
// (argument fields unchanged, operands explicit and relevant without provenance). No rule reports a
// failure for arguments that are merely not literals, and none logs.
//
// Failures: natural addition and multiplication outside the signed 64-bit range raise
// `ArithmeticError` (EvalArithmetic.hpp). A value that breaks what the type checker guarantees (a
// vector index out of range, a negative count) is a developer error naming it.
//
// Rules live in EvalImpl.hpp and are instantiated for the standard vocabulary in Eval.cpp; the
// tensor rules are in EvalTensor.hpp.

#include <functional>
#include <optional>
#include <vector>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Interface/Accessor.hpp"
#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Builtin/Standard/Blocking.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan {

namespace eval_detail {
template <class E>
struct ExprVocabularyOf;
template <Vocabulary B>
struct ExprVocabularyOf<Expr<B>> {
  using type = B;
};
}  // namespace eval_detail

// ---- Running a scheme -------------------------------------------------------------------------
// (The normaliser runs schemes itself; these are for vocabularies and passes.)

// The function applied to the record; when it gives nothing, the neutral `VBuiltin`(builtin, the
// record written as a spine).
template <ArgsRecord R, Vocabulary B = typename ValueVocabulary<ArgsExpr<R>>::type>
Value<B> evalSimple(Logger& logger, const B& builtin,
                    const std::function<std::optional<Value<B>>(Logger&, const R&)>& fn, const R& record) {
  if (std::optional<Value<B>> v = fn(logger, record)) return std::move(*v);
  return Value<B>::VBuiltin(builtin, IsArgs<R>::writeSpine(record));
}

// As `evalSimple`, the function also receiving the application function; the neutral value's
// builtin is built by the builtin view from the empty payload.
template <ArgsRecord R, Vocabulary B = typename ValueVocabulary<ArgsExpr<R>>::type>
Value<B> evalNonSimple(Logger& logger, const EvalApp<B>& evalApp, const Accessor<B, Unit>& builtinView,
                       const std::function<std::optional<Value<B>>(Logger&, const EvalApp<B>&, const R&)>& fn,
                       const R& record) {
  if (std::optional<Value<B>> v = fn(logger, evalApp, record)) return std::move(*v);
  return Value<B>::VBuiltin(builtinView.mkExpr(unit), IsArgs<R>::writeSpine(record));
}

// The same over expressions: the arguments read as the record kind R (over `Expr<B>`) and the
// function applied to the record; arguments that do not fit give the application unevaluated, a
// bare `Builtin` at the provenance when there are none.
template <ArgsRecord R, Vocabulary B = typename eval_detail::ExprVocabularyOf<ArgsExpr<R>>::type>
Expr<B> forceEvalSimpleBuiltin(Logger& logger, const Provenance& p, const B& builtin,
                               const std::function<Expr<B>(Logger&, const R&)>& fn,
                               const std::vector<ExprArg<B>>& args) {
  if (std::optional<R> record = IsArgs<R>::readSpine(args)) return fn(logger, *record);
  Expr<B> head = Expr<B>::Builtin(p, builtin);
  if (args.empty()) return head;
  return Expr<B>::UnsafeApp(std::move(head), args);
}

// ---- The stuck-application test ---------------------------------------------------------------

// Whether the value keeps a builtin application from reducing: metas, free and bound variables and
// record accesses always do; a builtin application does when its own status is `InsufficientArgs`
// or `Blocked` (its arguments are not looked at); universes, lambdas, pi types and records never
// do. `valueBlocks` gives the answer; `isValueBlocked` records it in `blocked` (or-ed in) and
// gives the value back unchanged.
template <HasBlockingStatus B>
bool valueBlocks(const Value<B>& value) {
  return valueBlocksWhen(value, [](const B& b, const Spine<B>& spine) {
    builtin::BlockingStatus status = blockingStatus(b, spine);
    return std::holds_alternative<builtin::InsufficientArgs>(status) ||
           std::holds_alternative<builtin::Blocked>(status);
  });
}

template <HasBlockingStatus B>
Value<B> isValueBlocked(bool& blocked, const Value<B>& value) {
  blocked = blocked || valueBlocks(value);
  return value;
}

// Whether the application of the builtin to the spine is stuck: too few arguments, or some argument
// at a blocking position is blocked (visited left to right). The normaliser asks it before it
// unfolds a derived builtin.
template <HasBlockingStatus B>
bool isBlocked(Logger&, const B& b, const Spine<B>& spine) {
  builtin::BlockingStatus status = blockingStatus(b, spine);
  if (std::holds_alternative<builtin::InsufficientArgs>(status)) return true;
  const auto* blockedAt = std::get_if<builtin::Blocked>(&status);
  if (!blockedAt) return false;
  // The arguments at the blocking positions are looked at in place; any blocked one decides.
  for (std::size_t position : blockedAt->positions) {
    if (position >= spine.size()) break;
    if (valueBlocks(spine[position].expr)) return true;
  }
  return false;
}

// ---- Conditional, comparisons and natural arithmetic ------------------------------------------

// `ifArg1` when the condition is the boolean literal true (a `ConstantTensor` with no dimensions),
// `ifArg2` when it is false; neutral for any other condition, even a literal of another shape.
template <class B>
  requires BuiltinHasBoolLiterals<B>
Value<B> evalIf(Logger& logger, const IfArgs<Value<B>>& args);

// The boolean literal of the comparison of two index (resp. natural) literals; neutral as soon as
// the first, then the second operand is not a literal. The index sizes are ignored.
template <class B>
  requires BuiltinHasBoolLiterals<B> && BuiltinHasIndexLiterals<B>
Value<B> evalCompareIndex(Logger& logger, ComparisonOp op, const IndexComparisonArgs<Value<B>>& args);
template <class B>
  requires BuiltinHasBoolLiterals<B> && BuiltinHasNatLiterals<B>
Value<B> evalCompareNat(Logger& logger, ComparisonOp op, const Op2Args<Value<B>>& args);

// The natural literal of a + b (a × b) for two natural literals; no rule for one known operand.
template <class B>
  requires BuiltinHasNatLiterals<B>
Value<B> evalAddNat(Logger& logger, const Op2Args<Value<B>>& args);
template <class B>
  requires BuiltinHasNatLiterals<B>
Value<B> evalMulNat(Logger& logger, const Op2Args<Value<B>>& args);

// ---- Lists, iteration and vectors -------------------------------------------------------------

// Maps over the leading cells of the list: f applied to each head, first element first; every new
// cell and the final nil carry the output element type; a tail that is neither nil nor cons ends
// the result with the neutral map of that tail. Walks the list with a loop.
template <class B>
  requires BuiltinHasListLiterals<B>
Value<B> evalMapList(Logger& logger, const EvalApp<B>& evalApp, const MapListArgs<Value<B>>& args);

// The right fold f x1 (f x2 (... (f xn d))), the innermost application (last element) computed
// first; a tail that is neither nil nor cons stands in for d as the neutral fold of that tail.
// Walks the list with a loop.
template <class B>
  requires BuiltinHasListLiterals<B>
Value<B> evalFoldList(Logger& logger, const EvalApp<B>& evalApp, const FoldListArgs<Value<B>>& args);

// With the count a natural literal n: the start value for n = 0; for n > 0, f applied to
//   g = VBuiltin(Iterate, [element type, explicit f, explicit n - 1])
// and to the start value. Contract for the normaliser: g is a partial application missing its start
// value; it reduces only when the normaliser appends an argument to a `VBuiltin` and runs the
// builtin's scheme again. A negative count is a developer error.
template <class B>
  requires BuiltinHasIterate<B> && BuiltinHasNatLiterals<B>
Value<B> evalIterate(Logger& logger, const EvalApp<B>& evalApp, const IterateArgs<Value<B>>& args);

// The element of a vector literal at an index literal (from 0). An index outside the vector is a
// developer error naming the index and the size.
template <class B>
  requires BuiltinHasVectors<B> && BuiltinHasIndexLiterals<B>
Value<B> evalAtVector(Logger& logger, const AtVectorArgs<Value<B>>& args);

// With the dimension a natural literal n: the vector literal of f applied to the index literals
// 0, ..., n - 1, in that order (n = 0 never calls f). A negative dimension is a developer error.
template <class B>
  requires BuiltinHasForeach<B> && BuiltinHasVectors<B> && BuiltinHasNatLiterals<B> && BuiltinHasIndexLiterals<B>
Value<B> evalForeachVector(Logger& logger, const EvalApp<B>& evalApp, const ForeachVectorArgs<Value<B>>& args);

// ---- The standard vocabulary ------------------------------------------------------------------

#define QUORLAN_EVAL_DECLARE(EXTERN, B)                                                                          \
  EXTERN template Value<B> evalIf<B>(Logger&, const IfArgs<Value<B>>&);                                          \
  EXTERN template Value<B> evalCompareIndex<B>(Logger&, ComparisonOp, const IndexComparisonArgs<Value<B>>&);     \
  EXTERN template Value<B> evalCompareNat<B>(Logger&, ComparisonOp, const Op2Args<Value<B>>&);                   \
  EXTERN template Value<B> evalAddNat<B>(Logger&, const Op2Args<Value<B>>&);                                     \
  EXTERN template Value<B> evalMulNat<B>(Logger&, const Op2Args<Value<B>>&);                                     \
  EXTERN template Value<B> evalMapList<B>(Logger&, const EvalApp<B>&, const MapListArgs<Value<B>>&);             \
  EXTERN template Value<B> evalFoldList<B>(Logger&, const EvalApp<B>&, const FoldListArgs<Value<B>>&);           \
  EXTERN template Value<B> evalIterate<B>(Logger&, const EvalApp<B>&, const IterateArgs<Value<B>>&);             \
  EXTERN template Value<B> evalAtVector<B>(Logger&, const AtVectorArgs<Value<B>>&);                              \
  EXTERN template Value<B> evalForeachVector<B>(Logger&, const EvalApp<B>&, const ForeachVectorArgs<Value<B>>&);

QUORLAN_EVAL_DECLARE(extern, Builtin)

}  // namespace quorlan
