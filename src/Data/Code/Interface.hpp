#pragma once
// Builtin patterns: recognising and building applications of particular standard operations on
// expressions (`Expr`) and values (`Value`) alike, in any vocabulary that has them.
//
// Three things combine here: the view of an expression kind as a builtin applied to a spine
// (`HasBuiltinConstructor`), a vocabulary's accessor of one operation (the `BuiltinHas...`
// interfaces), and, for operations with arguments, the argument record. Nothing here keeps state or
// reports an error: a view that does not fit gives nothing. Everything built carries no provenance;
// explicit operands are built `Explicit`, `Relevant`.
//
// The named access functions (`accessAndTensor<E>()`, ...) give constants built on first use; their
// definitions are in InterfaceImpl.hpp, instantiated for the standard vocabulary's expressions and
// values in InterfaceExpr.cpp and InterfaceValue.cpp.

#include <concepts>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Interface/Accessor.hpp"
#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// ---- HasBuiltinConstructor ----------------------------------------------------------------------

// A builtin with the spine it is applied to.
template <class B, class E>
struct BuiltinApp {
  B builtin;
  ArgList<E> spine;
};

// Specialised per expression kind: the vocabulary (`Builtin`), the accessor `accessBuiltinC`, and
// `view`, the same recognition without copying (pointers into the expression).
template <class E>
struct HasBuiltinConstructorTraits {};

template <class E>
concept HasBuiltinConstructor = requires(const E& e) {
  typename HasBuiltinConstructorTraits<E>::Builtin;
  {
    HasBuiltinConstructorTraits<E>::accessBuiltinC()
  } -> std::same_as<const Accessor<E, BuiltinApp<typename HasBuiltinConstructorTraits<E>::Builtin, E>>&>;
  HasBuiltinConstructorTraits<E>::view(e);
};

template <HasBuiltinConstructor E>
using BuiltinOf = typename HasBuiltinConstructorTraits<E>::Builtin;

// A recognised builtin application, by reference into the expression it came from.
template <class B, class E>
struct BuiltinAppView {
  const B* builtin;
  const ArgList<E>* spine;
};

// Expressions: a bare `Builtin` is the builtin with an empty spine, an application whose function
// is a `Builtin` is that builtin with the arguments; the builtin node's provenance is dropped.
// Building gives a bare `Builtin` without provenance for an empty spine, an application otherwise.
template <Vocabulary B>
struct HasBuiltinConstructorTraits<Expr<B>> {
  using Builtin = B;

  static std::optional<BuiltinAppView<B, Expr<B>>> view(const Expr<B>& e) {
    static const ArgList<Expr<B>> noArgs;
    if (const auto* b = e.asBuiltin()) return BuiltinAppView<B, Expr<B>>{&b->builtin, &noArgs};
    if (const auto* app = e.asApp())
      if (const auto* b = app->fun.asBuiltin()) return BuiltinAppView<B, Expr<B>>{&b->builtin, &app->args};
    return std::nullopt;
  }

  static const Accessor<Expr<B>, BuiltinApp<B, Expr<B>>>& accessBuiltinC() {
    static const Accessor<Expr<B>, BuiltinApp<B, Expr<B>>> accessor{
        [](const Expr<B>& e) -> std::optional<BuiltinApp<B, Expr<B>>> {
          if (auto v = view(e)) return BuiltinApp<B, Expr<B>>{*v->builtin, *v->spine};
          return std::nullopt;
        },
        [](const BuiltinApp<B, Expr<B>>& a) { return mkBuiltinApp<B>(a.builtin, a.spine); }};
    return accessor;
  }
};

// Values: `VBuiltin`(b, spine) in both directions (an empty spine included); nothing else.
template <Vocabulary B>
struct HasBuiltinConstructorTraits<Value<B>> {
  using Builtin = B;

  static std::optional<BuiltinAppView<B, Value<B>>> view(const Value<B>& v) {
    if (const auto* b = v.asVBuiltin()) return BuiltinAppView<B, Value<B>>{&b->builtin, &b->spine};
    return std::nullopt;
  }

  static const Accessor<Value<B>, BuiltinApp<B, Value<B>>>& accessBuiltinC() {
    static const Accessor<Value<B>, BuiltinApp<B, Value<B>>> accessor{
        [](const Value<B>& v) -> std::optional<BuiltinApp<B, Value<B>>> {
          if (auto x = view(v)) return BuiltinApp<B, Value<B>>{*x->builtin, *x->spine};
          return std::nullopt;
        },
        [](const BuiltinApp<B, Value<B>>& a) { return Value<B>::VBuiltin(a.builtin, a.spine); }};
    return accessor;
  }
};

template <HasBuiltinConstructor E>
const Accessor<E, BuiltinApp<BuiltinOf<E>, E>>& accessBuiltinC() {
  return HasBuiltinConstructorTraits<E>::accessBuiltinC();
}

// ---- Builtin construction -----------------------------------------------------------------------

// The builtin built from the payload, applied to the spine.
template <HasBuiltinConstructor E, class P>
E mkBuiltin(const Accessor<BuiltinOf<E>, P>& op, const P& payload, ArgList<E> spine) {
  return accessBuiltinC<E>().mkExpr(BuiltinApp<BuiltinOf<E>, E>{op.mkExpr(payload), std::move(spine)});
}

// The payload and the spine, when the expression is the accessor's builtin applied to a spine.
template <HasBuiltinConstructor E, class P>
std::optional<std::pair<P, ArgList<E>>> getBuiltin(const Accessor<BuiltinOf<E>, P>& op, const E& e) {
  auto v = HasBuiltinConstructorTraits<E>::view(e);
  if (!v) return std::nullopt;
  std::optional<P> payload = op.getExpr(*v->builtin);
  if (!payload) return std::nullopt;
  return std::pair<P, ArgList<E>>{std::move(*payload), *v->spine};
}

// ---- Generic view builders ------------------------------------------------------------------------

// The operation applied to no arguments, to its payload.
template <HasBuiltinConstructor E, class P>
Accessor<E, P> accessNoArgs(Accessor<BuiltinOf<E>, P> op) {
  return {[op](const E& e) -> std::optional<P> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            if (!v || !v->spine->empty()) return std::nullopt;
            return op.getExpr(*v->builtin);
          },
          [op](const P& p) { return mkBuiltin<E>(op, p, {}); }};
}

// The payload-free operation applied to a spine that reads as the record kind R.
template <ArgsRecord R, HasBuiltinConstructor E = ArgsExpr<R>>
Accessor<E, R> accessArgs(Accessor<BuiltinOf<E>, Unit> op) {
  return {[op](const E& e) -> std::optional<R> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            if (!v || !op.getExpr(*v->builtin)) return std::nullopt;
            return IsArgs<R>::readSpine(*v->spine);
          },
          [op](const R& r) { return mkBuiltin<E>(op, unit, IsArgs<R>::writeSpine(r)); }};
}

// As `accessArgs`, keeping the operation's payload.
template <ArgsRecord R, class P, HasBuiltinConstructor E = ArgsExpr<R>>
Accessor<E, std::pair<P, R>> accessOpAndArgs(Accessor<BuiltinOf<E>, P> op) {
  return {[op](const E& e) -> std::optional<std::pair<P, R>> {
            auto v = HasBuiltinConstructorTraits<E>::view(e);
            if (!v) return std::nullopt;
            std::optional<P> payload = op.getExpr(*v->builtin);
            if (!payload) return std::nullopt;
            std::optional<R> record = IsArgs<R>::readSpine(*v->spine);
            if (!record) return std::nullopt;
            return std::pair<P, R>{std::move(*payload), std::move(*record)};
          },
          [op](const std::pair<P, R>& x) { return mkBuiltin<E>(op, x.first, IsArgs<R>::writeSpine(x.second)); }};
}

// ---- Payloads of the views with their own layout -----------------------------------------------

// The quantifier applied to exactly two arguments: the dimensions whole, then the body.
template <class E>
struct QuantifyRatTensorView {
  Quantifier quantifier;
  Arg<E> dims;
  E body;
};

// Cons applied to exactly three arguments: the element type whole, the head, the tail.
template <class E>
struct ConsView {
  Arg<E> elemType;
  E head;
  E tail;
};

// The comparison of a comparison operation with its record.
template <class R>
using WithComparison = std::pair<ComparisonOp, R>;

// ---- The access functions -------------------------------------------------------------------------
// X(name, capability, payload, definition): each gives a constant `Accessor<E, payload>`.

#define QUORLAN_ACCESS_FUNCTIONS(X)                                                                           \
  X(accessBoolTensorLiteral, BuiltinHasBoolLiterals, syntax::Tensor<bool>,                                    \
    accessNoArgs<E>(accessBoolTensorLitBuiltin<BuiltinOf<E>>()))                                              \
  X(accessIndexLiteral, BuiltinHasIndexLiterals, std::int64_t, accessNoArgs<E>(accessIndexLitBuiltin<BuiltinOf<E>>())) \
  X(accessNatType, BuiltinHasNatType, Unit, accessNoArgs<E>(accessNatTypeBuiltin<BuiltinOf<E>>()))            \
  X(accessNatLiteral, BuiltinHasNatLiterals, std::int64_t, accessNoArgs<E>(accessNatLitBuiltin<BuiltinOf<E>>())) \
  X(accessNatTensorLiteral, BuiltinHasNatLiterals, syntax::Tensor<std::int64_t>,                              \
    accessNoArgs<E>(accessNatTensorLitBuiltin<BuiltinOf<E>>()))                                               \
  X(accessRatTensorLiteral, BuiltinHasRatLiterals, syntax::Tensor<mpq_class>,                                 \
    accessNoArgs<E>(accessRatTensorLitBuiltin<BuiltinOf<E>>()))                                               \
  X(accessNotTensor, BuiltinHasBoolLiterals, TensorOp1Args<E>,                                                \
    accessArgs<TensorOp1Args<E>>(accessNotBuiltin<BuiltinOf<E>>()))                                           \
  X(accessAndTensor, BuiltinHasBoolLiterals, TensorOp2Args<E>,                                                \
    accessArgs<TensorOp2Args<E>>(accessAndBuiltin<BuiltinOf<E>>()))                                           \
  X(accessOrTensor, BuiltinHasBoolLiterals, TensorOp2Args<E>, accessArgs<TensorOp2Args<E>>(accessOrBuiltin<BuiltinOf<E>>())) \
  X(accessImpliesTensor, BuiltinHasBoolLiterals, TensorOp2Args<E>,                                            \
    accessArgs<TensorOp2Args<E>>(accessImpliesBuiltin<BuiltinOf<E>>()))                                       \
  X(accessReduceAnd, BuiltinHasBoolLiterals, TensorOp2Args<E>,                                                \
    accessArgs<TensorOp2Args<E>>(accessReduceAndBuiltin<BuiltinOf<E>>()))                                     \
  X(accessReduceOr, BuiltinHasBoolLiterals, TensorOp2Args<E>,                                                 \
    accessArgs<TensorOp2Args<E>>(accessReduceOrBuiltin<BuiltinOf<E>>()))                                      \
  X(accessIf, BuiltinHasBoolLiterals, IfArgs<E>, accessArgs<IfArgs<E>>(accessIfBuiltin<BuiltinOf<E>>()))      \
  X(accessAddNat, BuiltinHasNatLiterals, Op2Args<E>, accessArgs<Op2Args<E>>(accessAddNatBuiltin<BuiltinOf<E>>())) \
  X(accessMulNat, BuiltinHasNatLiterals, Op2Args<E>, accessArgs<Op2Args<E>>(accessMulNatBuiltin<BuiltinOf<E>>())) \
  X(accessNegRatTensor, BuiltinHasRatLiterals, TensorOp1Args<E>,                                              \
    accessArgs<TensorOp1Args<E>>(accessNegRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessAddRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessAddRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessMulRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessMulRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessSubRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessSubRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessDivRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessDivRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessMinRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessMinRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessMaxRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessMaxRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessPowRatTensor, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessPowRatTensorBuiltin<BuiltinOf<E>>()))                                  \
  X(accessReduceAddRat, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessReduceAddRatBuiltin<BuiltinOf<E>>()))                                  \
  X(accessReduceMulRat, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessReduceMulRatBuiltin<BuiltinOf<E>>()))                                  \
  X(accessReduceMinRat, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessReduceMinRatBuiltin<BuiltinOf<E>>()))                                  \
  X(accessReduceMaxRat, BuiltinHasRatLiterals, TensorOp2Args<E>,                                              \
    accessArgs<TensorOp2Args<E>>(accessReduceMaxRatBuiltin<BuiltinOf<E>>()))                                  \
  X(accessMapList, BuiltinHasListLiterals, MapListArgs<E>, accessArgs<MapListArgs<E>>(accessMapListBuiltin<BuiltinOf<E>>())) \
  X(accessFoldList, BuiltinHasListLiterals, FoldListArgs<E>,                                                  \
    accessArgs<FoldListArgs<E>>(accessFoldListBuiltin<BuiltinOf<E>>()))                                       \
  X(accessVecLit, BuiltinHasVectors, VecLitArgs<E>, accessArgs<VecLitArgs<E>>(accessVecLitBuiltin<BuiltinOf<E>>())) \
  X(accessAtVector, BuiltinHasVectors, AtVectorArgs<E>, accessArgs<AtVectorArgs<E>>(accessAtVectorBuiltin<BuiltinOf<E>>())) \
  X(accessForeachVector, BuiltinHasForeach, ForeachVectorArgs<E>,                                             \
    accessArgs<ForeachVectorArgs<E>>(accessForeachVectorBuiltin<BuiltinOf<E>>()))                             \
  X(accessStackTensor, BuiltinHasTensors, StackTensorArgs<E>,                                                 \
    accessArgs<StackTensorArgs<E>>(accessStackTensorBuiltin<BuiltinOf<E>>()))                                 \
  X(accessConstTensor, BuiltinHasTensors, ConstTensorArgs<E>,                                                 \
    accessArgs<ConstTensorArgs<E>>(accessConstTensorBuiltin<BuiltinOf<E>>()))                                 \
  X(accessAtTensor, BuiltinHasTensors, AtTensorArgs<E>, accessArgs<AtTensorArgs<E>>(accessAtTensorBuiltin<BuiltinOf<E>>())) \
  X(accessForeachTensor, BuiltinHasForeach, ForeachTensorArgs<E>,                                             \
    accessArgs<ForeachTensorArgs<E>>(accessForeachTensorBuiltin<BuiltinOf<E>>()))                             \
  X(accessIterate, BuiltinHasIterate, IterateArgs<E>, accessArgs<IterateArgs<E>>(accessIterateBuiltin<BuiltinOf<E>>())) \
  X(accessCompareIndex, BuiltinHasBoolLiterals, WithComparison<IndexComparisonArgs<E>>,                       \
    accessOpAndArgs<IndexComparisonArgs<E>>(accessCompareIndexBuiltin<BuiltinOf<E>>()))                       \
  X(accessCompareNat, BuiltinHasBoolLiterals, WithComparison<Op2Args<E>>,                                     \
    accessOpAndArgs<Op2Args<E>>(accessCompareNatBuiltin<BuiltinOf<E>>()))                                     \
  X(accessCompareRatTensorPointwise, BuiltinHasBoolLiterals, WithComparison<TensorOp2Args<E>>,                \
    accessOpAndArgs<TensorOp2Args<E>>(accessCompareRatTensorPointwiseBuiltin<BuiltinOf<E>>()))                \
  X(accessCompareRatTensorReduced, BuiltinHasBoolLiterals, WithComparison<TensorOp2Args<E>>,                  \
    accessOpAndArgs<TensorOp2Args<E>>(accessCompareRatTensorReducedBuiltin<BuiltinOf<E>>()))                  \
  X(accessQuantifyRatTensor, BuiltinHasBoolLiterals, QuantifyRatTensorView<E>, detail::quantifyRatTensorAccessor<E>()) \
  X(accessNil, BuiltinHasListLiterals, Arg<E>, detail::nilAccessor<E>())                                      \
  X(accessCons, BuiltinHasListLiterals, ConsView<E>, detail::consAccessor<E>())

#define QUORLAN_DECLARE_ACCESS_FUNCTION(name, Capability, Payload, ...) \
  template <HasBuiltinConstructor E>                                   \
    requires Capability<BuiltinOf<E>>                                  \
  const Accessor<E, Payload>& name();

QUORLAN_ACCESS_FUNCTIONS(QUORLAN_DECLARE_ACCESS_FUNCTION)

#undef QUORLAN_DECLARE_ACCESS_FUNCTION

// ---- Named matcher/builder pairs --------------------------------------------------------------------
// `IX<E>(...)` builds; `matchIX(e)` gives the bound values or nothing.

template <HasBuiltinConstructor E>
  requires BuiltinHasBoolLiterals<BuiltinOf<E>>
E IBoolTensorLiteral(const syntax::Tensor<bool>& t) {
  return accessBoolTensorLiteral<E>().mkExpr(t);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasBoolLiterals<BuiltinOf<E>>
std::optional<syntax::Tensor<bool>> matchIBoolTensorLiteral(const E& e) {
  return accessBoolTensorLiteral<E>().getExpr(e);
}

// A boolean scalar: the boolean tensor literal of a `ConstantTensor` with no dimensions.
template <HasBuiltinConstructor E>
  requires BuiltinHasBoolLiterals<BuiltinOf<E>>
E IBoolLiteral(bool b) {
  return IBoolTensorLiteral<E>(syntax::ConstantTensor(syntax::TensorShape{}, b));
}
template <HasBuiltinConstructor E>
  requires BuiltinHasBoolLiterals<BuiltinOf<E>>
std::optional<bool> matchIBoolLiteral(const E& e) {
  std::optional<syntax::Tensor<bool>> t = matchIBoolTensorLiteral(e);
  if (!t || !t->isConstant() || t->rank() != 0) return std::nullopt;
  return static_cast<bool>(t->constantValue());
}

template <HasBuiltinConstructor E>
  requires BuiltinHasIndexLiterals<BuiltinOf<E>>
E IIndexLiteral(std::int64_t i) {
  return accessIndexLiteral<E>().mkExpr(i);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasIndexLiterals<BuiltinOf<E>>
std::optional<std::int64_t> matchIIndexLiteral(const E& e) {
  return accessIndexLiteral<E>().getExpr(e);
}

template <HasBuiltinConstructor E>
  requires BuiltinHasNatType<BuiltinOf<E>>
E INatType() {
  return accessNatType<E>().mkExpr(unit);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasNatType<BuiltinOf<E>>
bool matchINatType(const E& e) {
  return accessNatType<E>().getExpr(e).has_value();
}

template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
E INatLiteral(std::int64_t n) {
  return accessNatLiteral<E>().mkExpr(n);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<std::int64_t> matchINatLiteral(const E& e) {
  return accessNatLiteral<E>().getExpr(e);
}

template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
E INatTensor(const syntax::Tensor<std::int64_t>& t) {
  return accessNatTensorLiteral<E>().mkExpr(t);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<syntax::Tensor<std::int64_t>> matchINatTensor(const E& e) {
  return accessNatTensorLiteral<E>().getExpr(e);
}

template <HasBuiltinConstructor E>
  requires BuiltinHasRatLiterals<BuiltinOf<E>>
E IRatTensor(const syntax::Tensor<mpq_class>& t) {
  return accessRatTensorLiteral<E>().mkExpr(t);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasRatLiterals<BuiltinOf<E>>
std::optional<syntax::Tensor<mpq_class>> matchIRatTensor(const E& e) {
  return accessRatTensorLiteral<E>().getExpr(e);
}

// A rational scalar: the rational tensor literal of a `ConstantTensor` with no dimensions.
template <HasBuiltinConstructor E>
  requires BuiltinHasRatLiterals<BuiltinOf<E>>
E IRatLiteral(const mpq_class& q) {
  return IRatTensor<E>(syntax::ConstantTensor(syntax::TensorShape{}, q));
}
template <HasBuiltinConstructor E>
  requires BuiltinHasRatLiterals<BuiltinOf<E>>
std::optional<mpq_class> matchIRatLiteral(const E& e) {
  std::optional<syntax::Tensor<mpq_class>> t = matchIRatTensor(e);
  if (!t || !t->isConstant() || t->rank() != 0) return std::nullopt;
  return t->constantValue();
}

// The type argument unchanged, the dimension implicit and irrelevant, the elements explicit.
template <HasBuiltinConstructor E>
  requires BuiltinHasVectors<BuiltinOf<E>>
E IVecLiteral(const VecLitArgs<E>& args) {
  return accessVecLit<E>().mkExpr(args);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasVectors<BuiltinOf<E>>
std::optional<VecLitArgs<E>> matchIVecLiteral(const E& e) {
  return accessVecLit<E>().getExpr(e);
}

template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
E INil(const Arg<E>& elemType) {
  return accessNil<E>().mkExpr(elemType);
}
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
std::optional<Arg<E>> matchINil(const E& e) {
  return accessNil<E>().getExpr(e);
}

template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
E ICons(const Arg<E>& elemType, const E& head, const E& tail) {
  return accessCons<E>().mkExpr(ConsView<E>{elemType, head, tail});
}
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
std::optional<ConsView<E>> matchICons(const E& e) {
  return accessCons<E>().getExpr(e);
}

// ---- List and dimension literals ----------------------------------------------------------------
// (Defined in InterfaceImpl.hpp. The walks are loops: a long list is a deep tree.)

// The natural literal, or nothing.
template <HasBuiltinConstructor E>
  requires BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<std::int64_t> getDim(const E& e);

// The elements of a list literal in order (index 0), or the expression at which the walk stopped,
// neither a nil nor a cons (index 1). Element types are not inspected.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
std::variant<std::vector<E>, E> getDimsExprs(const E& e);

// The naturals of a list literal of natural literals, or nothing.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>> && BuiltinHasNatLiterals<BuiltinOf<E>>
std::optional<std::vector<std::int64_t>> getDims(const E& e);

// cons(A, x1, ... cons(A, xn, nil(A))), A the element type as an implicit, relevant argument.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>>
E mkListExpr(const E& elemType, const std::vector<E>& elements);

// The list literal of natural literals, element type the natural type.
template <HasBuiltinConstructor E>
  requires BuiltinHasListLiterals<BuiltinOf<E>> && BuiltinHasNatLiterals<BuiltinOf<E>> &&
           BuiltinHasNatType<BuiltinOf<E>>
E mkDims(const std::vector<std::int64_t>& dims);

// ---- Traversals over argument records -----------------------------------------------------------
// `f` is the caller's function on expressions; it is called in the order stated, and a throw from it
// stops the traversal there.

// f(tensorOp2Arg1), then f(tensorOp2Arg2); the dimensions kept.
template <class E, class F>
TensorOp2Args<E> traverseTensorOp2Args(F&& f, const TensorOp2Args<E>& r) {
  E a = f(r.tensorOp2Arg1);
  E b = f(r.tensorOp2Arg2);
  return TensorOp2Args<E>{r.tensorOp2Dims, std::move(a), std::move(b)};
}

// f(ifArg1), then f(ifArg2); the type and the condition kept and never visited.
template <class E, class F>
IfArgs<E> traverseIfArgBranches(F&& f, const IfArgs<E>& r) {
  E a = f(r.ifArg1);
  E b = f(r.ifArg2);
  return IfArgs<E>{r.ifType, r.ifCond, std::move(a), std::move(b)};
}

// f(constValue); the type and the dimensions kept.
template <class E, class F>
ConstTensorArgs<E> traverseConstTensorValue(F&& f, const ConstTensorArgs<E>& r) {
  E v = f(r.constValue);
  return ConstTensorArgs<E>{r.constType, std::move(v), r.constDims};
}
template <class E, class F>
ConstTensorArgs<E> mapConstTensorValue(F&& f, const ConstTensorArgs<E>& r) {
  return traverseConstTensorValue(std::forward<F>(f), r);
}

// f on each element, first to last; the type and both dimension fields kept (the first dimension
// is an expression but is not mapped).
template <class E, class F>
StackTensorArgs<E> traverseStackTensorElements(F&& f, const StackTensorArgs<E>& r) {
  std::vector<E> elements;
  elements.reserve(r.stackElements.size());
  for (const E& e : r.stackElements) elements.push_back(f(e));
  return StackTensorArgs<E>{r.stackType, r.stackFirstDim, r.stackRemainingDims, std::move(elements)};
}
template <class E, class F>
StackTensorArgs<E> mapStackTensorElements(F&& f, const StackTensorArgs<E>& r) {
  return traverseStackTensorElements(std::forward<F>(f), r);
}

}  // namespace quorlan
