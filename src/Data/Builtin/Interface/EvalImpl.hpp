#pragma once
// Definitions of Eval.hpp, for the .cpp that instantiates them for a vocabulary.

#include <string>
#include <utility>

#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Code/Interface.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace eval_detail {

// The comparison of two integers, by the position of the comparison in its enumeration.
inline bool compareIntegers(ComparisonOp op, std::int64_t a, std::int64_t b) {
  switch (op) {
    case ComparisonOp::Le:
      return a <= b;
    case ComparisonOp::Lt:
      return a < b;
    case ComparisonOp::Ge:
      return a >= b;
    case ComparisonOp::Gt:
      return a > b;
    case ComparisonOp::Eq:
      return a == b;
    case ComparisonOp::Ne:
      return a != b;
  }
  return false;
}

// A natural literal used as a count: below zero it breaks what the type checker guarantees.
inline std::int64_t checkedCount(std::int64_t n, const char* what) {
  if (n < 0) platform::developerError(platform::text(std::string("negative ") + what + " " + std::to_string(n)));
  return n;
}

// An index literal into a sequence of `size` elements.
inline std::size_t checkedIndex(std::int64_t i, std::size_t size, const char* what) {
  if (i < 0 || static_cast<std::uint64_t>(i) >= size)
    platform::developerError(platform::text(std::string("index ") + std::to_string(i) + " out of range for " + what +
                                            " of size " + std::to_string(size)));
  return static_cast<std::size_t>(i);
}

// Element i of the trailing list of a builtin's spine (the elements of a vector literal or of a
// stack), read in place: the operation's builtin applied to at least `fixed` leading arguments.
// Nothing when the value is another builtin or has too short a spine. Taking one element must not
// copy the whole list, or reading every element of a long literal becomes quadratic in its length.
template <Vocabulary B>
std::optional<Value<B>> listElementInPlace(const Accessor<B, Unit>& op, std::size_t fixed, const Value<B>& v,
                                           std::int64_t i, const char* what) {
  const auto* app = v.asVBuiltin();
  if (!app || app->spine.size() < fixed || !op.getExpr(app->builtin)) return std::nullopt;
  return app->spine[fixed + checkedIndex(i, app->spine.size() - fixed, what)].expr;
}

// The payload-free operation applied to the record written back as a spine: the neutral
// application of a rule, built directly rather than through the operation's value accessor.
template <Vocabulary B, ArgsRecord R>
Value<B> neutralApp(const Accessor<B, Unit>& op, const R& record) {
  return Value<B>::VBuiltin(op.mkExpr(unit), IsArgs<R>::writeSpine(record));
}

template <Vocabulary B>
Spine<B> explicitSpine(std::vector<Value<B>> values) {
  Spine<B> spine;
  spine.reserve(values.size());
  for (auto& v : values) spine.push_back(syntax::explicitArg(std::move(v)));
  return spine;
}

}  // namespace eval_detail

template <class B>
  requires BuiltinHasBoolLiterals<B>
Value<B> evalIf(Logger&, const IfArgs<Value<B>>& args) {
  std::optional<bool> cond = matchIBoolLiteral(args.ifCond);
  if (!cond) return accessIf<Value<B>>().mkExpr(args);
  return *cond ? args.ifArg1 : args.ifArg2;
}

template <class B>
  requires BuiltinHasBoolLiterals<B> && BuiltinHasIndexLiterals<B>
Value<B> evalCompareIndex(Logger&, ComparisonOp op, const IndexComparisonArgs<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> a = accessIndexLiteral<V>().getExpr(args.indexCompArg1);
  if (a) {
    if (std::optional<std::int64_t> b = accessIndexLiteral<V>().getExpr(args.indexCompArg2))
      return IBoolLiteral<V>(eval_detail::compareIntegers(op, *a, *b));
  }
  return accessCompareIndex<V>().mkExpr({op, args});
}

template <class B>
  requires BuiltinHasBoolLiterals<B> && BuiltinHasNatLiterals<B>
Value<B> evalCompareNat(Logger&, ComparisonOp op, const Op2Args<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> a = accessNatLiteral<V>().getExpr(args.op2Arg1);
  if (a) {
    if (std::optional<std::int64_t> b = accessNatLiteral<V>().getExpr(args.op2Arg2))
      return IBoolLiteral<V>(eval_detail::compareIntegers(op, *a, *b));
  }
  return accessCompareNat<V>().mkExpr({op, args});
}

template <class B>
  requires BuiltinHasNatLiterals<B>
Value<B> evalAddNat(Logger&, const Op2Args<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> a = accessNatLiteral<V>().getExpr(args.op2Arg1);
  if (a) {
    if (std::optional<std::int64_t> b = accessNatLiteral<V>().getExpr(args.op2Arg2))
      return INatLiteral<V>(addNatChecked(*a, *b));
  }
  return accessAddNat<V>().mkExpr(args);
}

template <class B>
  requires BuiltinHasNatLiterals<B>
Value<B> evalMulNat(Logger&, const Op2Args<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> a = accessNatLiteral<V>().getExpr(args.op2Arg1);
  if (a) {
    if (std::optional<std::int64_t> b = accessNatLiteral<V>().getExpr(args.op2Arg2))
      return INatLiteral<V>(mulNatChecked(*a, *b));
  }
  return accessMulNat<V>().mkExpr(args);
}

template <class B>
  requires BuiltinHasListLiterals<B>
Value<B> evalMapList(Logger& logger, const EvalApp<B>& evalApp, const MapListArgs<Value<B>>& args) {
  using V = Value<B>;
  // First element first, as the recursive statement computes f x before mapping the tail.
  std::vector<V> mapped;
  V rest = args.mapListList;
  while (true) {
    if (accessNil<V>().getExpr(rest)) break;
    std::optional<ConsView<V>> cell = accessCons<V>().getExpr(rest);
    if (!cell) break;
    mapped.push_back(evalApp(logger, args.mapListFun, eval_detail::explicitSpine<B>({cell->head})));
    rest = cell->tail;
  }
  V out = accessNil<V>().getExpr(rest)
              ? accessNil<V>().mkExpr(args.mapListOutputType)
              : accessMapList<V>().mkExpr(MapListArgs<V>{args.mapListInputType, args.mapListOutputType,
                                                           args.mapListFun, rest});
  for (std::size_t i = mapped.size(); i-- > 0;)
    out = accessCons<V>().mkExpr(ConsView<V>{args.mapListOutputType, std::move(mapped[i]), std::move(out)});
  return out;
}

template <class B>
  requires BuiltinHasListLiterals<B>
Value<B> evalFoldList(Logger& logger, const EvalApp<B>& evalApp, const FoldListArgs<Value<B>>& args) {
  using V = Value<B>;
  std::vector<V> heads;
  V rest = args.foldListList;
  while (true) {
    if (accessNil<V>().getExpr(rest)) break;
    std::optional<ConsView<V>> cell = accessCons<V>().getExpr(rest);
    if (!cell) break;
    heads.push_back(cell->head);
    rest = cell->tail;
  }
  // The innermost application first: the last element with the default.
  V acc = accessNil<V>().getExpr(rest)
              ? args.foldListDefault
              : accessFoldList<V>().mkExpr(FoldListArgs<V>{args.foldListInputType, args.foldListOutputType,
                                                             args.foldListFun, args.foldListDefault, rest});
  for (std::size_t i = heads.size(); i-- > 0;)
    acc = evalApp(logger, args.foldListFun, eval_detail::explicitSpine<B>({std::move(heads[i]), std::move(acc)}));
  return acc;
}

template <class B>
  requires BuiltinHasIterate<B> && BuiltinHasNatLiterals<B>
Value<B> evalIterate(Logger& logger, const EvalApp<B>& evalApp, const IterateArgs<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> n = accessNatLiteral<V>().getExpr(args.iterateTimes);
  if (!n) return accessIterate<V>().mkExpr(args);
  if (eval_detail::checkedCount(*n, "iteration count") == 0) return args.iterateStart;
  V fewer = V::VBuiltin(accessIterateBuiltin<B>().mkExpr(unit),
                        Spine<B>{args.iterateElementType, syntax::explicitArg(args.iterateFn),
                                 syntax::explicitArg(INatLiteral<V>(*n - 1))});
  return evalApp(logger, args.iterateFn, eval_detail::explicitSpine<B>({std::move(fewer), args.iterateStart}));
}

template <class B>
  requires BuiltinHasVectors<B> && BuiltinHasIndexLiterals<B>
Value<B> evalAtVector(Logger&, const AtVectorArgs<Value<B>>& args) {
  using V = Value<B>;
  // The type and the dimension come before the elements.
  constexpr std::size_t vecLitFixedArgs = 2;
  if (std::optional<std::int64_t> i = accessIndexLiteral<V>().getExpr(args.atIndex))
    if (std::optional<V> element = eval_detail::listElementInPlace<B>(accessVecLitBuiltin<B>(), vecLitFixedArgs,
                                                                      args.atVector, *i, "a vector literal"))
      return std::move(*element);
  return accessAtVector<V>().mkExpr(args);
}

template <class B>
  requires BuiltinHasForeach<B> && BuiltinHasVectors<B> && BuiltinHasNatLiterals<B> && BuiltinHasIndexLiterals<B>
Value<B> evalForeachVector(Logger& logger, const EvalApp<B>& evalApp, const ForeachVectorArgs<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> n = accessNatLiteral<V>().getExpr(args.foreachVectorDim);
  if (!n) return accessForeachVector<V>().mkExpr(args);
  std::int64_t count = eval_detail::checkedCount(*n, "vector dimension");
  std::vector<V> elements;
  elements.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    elements.push_back(evalApp(logger, args.foreachVectorFn, eval_detail::explicitSpine<B>({IIndexLiteral<V>(i)})));
  return accessVecLit<V>().mkExpr(VecLitArgs<V>{args.foreachVectorType, args.foreachVectorDim, std::move(elements)});
}

}  // namespace quorlan
