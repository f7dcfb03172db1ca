/*
 * Evaluates applications of tensor builtins: pointwise operations, reductions, stacking, constant
 * filling, lookups and element-by-element construction. The public functions bundle an operator,
 * its literal accessors and an element function into a rule object, whose `go` tries the rewrites
 * and returns nothing when none applies; the caller then builds the neutral application from the
 * same operands. The rules recurse through stacks, dropping the outermost dimension at each level.
 * Lookups move inside an operation and run its evaluator again on the elements, and foreach hands
 * its elements to stacking, which folds them into one literal when it can.
 */
#pragma once
// Definitions of EvalTensor.hpp, for the .cpp that instantiates them for a vocabulary.

#include <algorithm>
#include <string>
#include <utility>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace eval_detail {

// The tensor of a literal operand, by reference when the vocabulary can peek at it, else a copy
// read through the literal's accessor. Empty when the value is no literal of this kind.
template <Vocabulary B, class Elem>
class LiteralRef {
 public:
  // In the peeking case `ptr_` points into `v`, so the value must outlive this object and must not
  // be reassigned while it is in use.
  LiteralRef(const Accessor<Value<B>, syntax::Tensor<Elem>>& literal, const Value<B>& v) {
    if constexpr (PeeksTensorLiterals<B, Elem>) {
      (void)literal;
      ptr_ = TensorLiteralPeek<B, Elem>::peek(v);
    } else {
      owned_ = literal.getExpr(v);
      // `owned_` must be filled first, since `ptr_` points at the tensor inside it. When the
      // accessor finds no literal, `ptr_` stays null and the object tests false.
      if (owned_) ptr_ = &*owned_;
    }
  }
  // A copy would carry a `ptr_` aimed at the `owned_` of the source, which dangles once the source
  // is gone.
  LiteralRef(const LiteralRef&) = delete;
  LiteralRef& operator=(const LiteralRef&) = delete;

  explicit operator bool() const { return ptr_ != nullptr; }
  // Both accessors dereference `ptr_` unchecked, so test the object as a bool first.
  const syntax::Tensor<Elem>& operator*() const { return *ptr_; }
  const syntax::Tensor<Elem>* operator->() const { return ptr_; }

 private:
  std::optional<syntax::Tensor<Elem>> owned_;
  const syntax::Tensor<Elem>* ptr_ = nullptr;
};

// The literal of the tensor, built directly when the vocabulary can, else by the accessor.
template <Vocabulary B, class Elem>
Value<B> makeLiteral(const Accessor<Value<B>, syntax::Tensor<Elem>>& literal, syntax::Tensor<Elem> t) {
  // The direct path takes over the tensor's storage, while the accessor path is given the tensor
  // as an lvalue.
  if constexpr (PeeksTensorLiterals<B, Elem>) {
    (void)literal;
    return TensorLiteralPeek<B, Elem>::make(std::move(t));
  } else {
    return literal.mkExpr(t);
  }
}


// The dimension argument of the operations built on the elements of a tensor.
template <Vocabulary B>
Arg<Value<B>> innerDims(const Value<B>& ds) {
  // Tagged implicit and irrelevant, in contrast to the operands, which `operandSpine` adds as
  // explicit and relevant.
  return Arg<Value<B>>{noProvenance, syntax::implicitArgVisibility, syntax::Irrelevant, ds};
}

// The tail of the dimension list when its outermost cell is a cons.
template <class B>
  requires BuiltinHasTensorStructure<B>
std::optional<Value<B>> dimsTail(const Arg<Value<B>>& dims) {
  // A cell is a builtin applied to exactly three arguments: the dimensions of a scalar (the empty
  // list) and neutral dimensions are told apart without the accessor.
  const auto* app = dims.expr.asVBuiltin();
  // The count of arguments is only a cheap filter. Another builtin with three arguments gets past
  // it, and the cons accessor on the next line makes the real decision.
  if (app == nullptr || app->spine.size() != 3) return std::nullopt;
  if (std::optional<ConsView<Value<B>>> cell = accessCons<Value<B>>().getExpr(dims.expr)) return cell->tail;
  return std::nullopt;
}

// The dimensions followed by the operands as explicit arguments (as `syntax::explicitArg`): the
// spine of a pointwise operation or a reduction, built in place.
template <Vocabulary B, class... Operands>
Spine<B> operandSpine(const Arg<Value<B>>& dims, const Operands&... operands) {
  Spine<B> spine;
  // One entry for the dimensions plus one per operand: a binary operation reserves 3. The
  // dimensions go first and the operands follow in the order given, as the fold expression expands
  // from left to right.
  spine.reserve(1 + sizeof...(Operands));
  spine.push_back(dims);
  (spine.emplace_back(syntax::noProvenance, syntax::Explicit, syntax::Relevant, operands), ...);
  return spine;
}

// Whether the value is a literal in constant form whose element equals `c`, or a constant-tensor
// application of such a value; a dense literal never is, whatever its entries. The element is
// compared in place.
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
bool constantElementEquals(const LiteralView<B, Elem>& literal, const ElemEquality<Elem>& equal, const Value<B>& v,
                           const Elem& c) {
  Value<B> current = v;
  // Each turn strips one constant-tensor layer, so a constant tensor of a constant tensor of the
  // literal 0 equals 0 after two layers are removed. The loop ends at the first literal, or at the
  // first value that is neither a literal nor a constant tensor.
  while (true) {
    if (LiteralRef<B, Elem> t(literal, current); t) {
      if (!t->isConstant()) return false;
      if constexpr (std::is_same_v<Elem, bool>) return equal(static_cast<bool>(t->constantValue()), c);
      else return equal(t->constantValue(), c);
    }
    if (current.kind() != ValueKind::VBuiltin) return false;
    std::optional<ConstTensorArgs<Value<B>>> ct = accessConstTensor<Value<B>>().getExpr(current);
    if (!ct) return false;
    // Safe to overwrite only here: `t` may point into `current`, and its scope closed with the
    // `if` above.
    current = ct->constValue;
  }
}

// Rewrites a unary pointwise operation. `go` and `step` call each other: `go` opens one layer of
// the operand and `step` evaluates what lies inside, falling back to a neutral application. The
// fields are references, so a rule must not outlive the call that set it up.
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
struct Op1Rule {
  using V = Value<B>;
  const Accessor<B, Unit>& op;
  const LiteralView<B, Elem>& literal;
  const std::function<Elem(const Elem&)>& f;

  // The builtin is made from `op` only here, so an operand that reduces to a literal does not pay
  // for it.
  V neutral(const Arg<V>& dims, const V& x) const { return V::VBuiltin(op.mkExpr(unit), operandSpine<B>(dims, x)); }

  // Gives a value in every case, which the traversals in `go` need: an element without a rule
  // becomes its own neutral application and does not stop its neighbours from being evaluated.
  V step(const Arg<V>& dims, const V& e) const {
    if (std::optional<V> r = go(dims, e)) return std::move(*r);
    return neutral(dims, e);
  }

  // Returns nothing when no rule fits, leaving the neutral form to the caller. Negating a stack of
  // 1 and a variable x, with dimensions [2], maps the first element to the literal -1 and leaves
  // the second as a neutral negation of x with the dimensions [].
  std::optional<V> go(const Arg<V>& dims, const V& x) const {
    // Tried before the dimensions are looked at, so a literal is mapped even when its dimension
    // list is neutral.
    if (LiteralRef<B, Elem> t(literal, x); t) return makeLiteral<B, Elem>(literal, syntax::mapTensor(f, *t));
    std::optional<V> ds = dimsTail<B>(dims);
    // Without a cons there is no outer dimension to remove, and so no inner list to hand to the
    // elements.
    if (!ds) return std::nullopt;
    Arg<V> inner = innerDims<B>(*ds);
    // The operation is applied once to the shared value, however many elements the constant tensor
    // stands for.
    if (std::optional<ConstTensorArgs<V>> c = accessConstTensor<V>().getExpr(x))
      return accessConstTensor<V>().mkExpr(traverseConstTensorValue([&](const V& v) { return step(inner, v); }, *c));
    if (std::optional<StackTensorArgs<V>> s = accessStackTensor<V>().getExpr(x))
      return accessStackTensor<V>().mkExpr(traverseStackTensorElements([&](const V& e) { return step(inner, e); }, *s));
    return std::nullopt;
  }
};

// Rewrites a binary pointwise operation whose elements may change kind, as a comparison does from
// rationals to booleans. `In` describes the operands and `Out` the result, hence the two
// equalities and two literal accessors: `equalIn` serves the short-cuts, `equalOut` the folding of
// a stack of results. Like `Op1Rule` it holds references only.
template <class B, class In, class Out>
  requires BuiltinHasTensorStructure<B>
struct Op2Rule {
  using V = Value<B>;
  Logger& logger;
  const ElemEquality<In>& equalIn;
  const ElemEquality<Out>& equalOut;
  const B& op;
  const LiteralView<B, In>& literalIn;
  const LiteralView<B, Out>& literalOut;
  const std::function<Out(const In&, const In&)>& f;
  const ShortCuts<In>& shortCuts;

  V neutral(const Arg<V>& dims, const V& x, const V& y) const {
    return V::VBuiltin(op, operandSpine<B>(dims, x, y));
  }

  // The one literal kind a stack of results may fold into: the output's.
  std::vector<TensorLiteralAccessor<B>> outputKinds() const {
    // Built from the rule's own accessors because this struct asks only for
    // `BuiltinHasTensorStructure`, whereas `tensorLiterals` is used under the stronger
    // `HasPrimitives`.
    if constexpr (PeeksTensorLiterals<B, Out>)
      return {TensorLiteralAccessor<B>::template Wrapper<Out>(equalOut, literalOut, TensorLiteralPeek<B, Out>::peek,
                                                              TensorLiteralPeek<B, Out>::make)};
    else
      return {TensorLiteralAccessor<B>::template Wrapper<Out>(equalOut, literalOut)};
  }

  // The recursive entry for pairs of elements: it always yields a value, neutral if need be, so
  // one unknown pair does not block the others.
  V step(const Arg<V>& dims, const V& a, const V& b) const {
    if (std::optional<V> r = go(dims, a, b)) return std::move(*r);
    return neutral(dims, a, b);
  }

  // Splits a literal along its outermost dimension into smaller literals, so that it can be paired
  // with the elements of a stack on the other side.
  std::vector<V> unstackLiteral(const syntax::Tensor<In>& t) const {
    std::vector<V> parts;
    for (auto& part : syntax::unstack(t)) parts.push_back(makeLiteral<B, In>(literalIn, std::move(part)));
    return parts;
  }

  // An absent short-cut equals nothing, and the operand is then not examined.
  bool equals(const std::optional<In>& shortCut, const V& operand) const {
    return shortCut && constantElementEquals<B, In>(literalIn, equalIn, operand, *shortCut);
  }

  // Tries the rules from the most to the least specific: two literals, then two operands whose
  // outer structure can be paired, then the short-cuts. The short-cuts come last and need no known
  // dimensions, so they also apply when the dimension list is neutral.
  std::optional<V> go(const Arg<V>& dims, const V& x, const V& y) const {
    LiteralRef<B, In> tx(literalIn, x);
    LiteralRef<B, In> ty(literalIn, y);
    // Beyond this point at most one of `tx` and `ty` is set, which the choice of pairing below
    // relies on.
    if (tx && ty) return makeLiteral<B, Out>(literalOut, syntax::zipWithTensor(f, *tx, *ty));

    if (std::optional<V> ds = dimsTail<B>(dims)) {
      Arg<V> inner = innerDims<B>(*ds);
      std::optional<ConstTensorArgs<V>> cx = accessConstTensor<V>().getExpr(x);
      // The second operand is opened only if the first is a constant tensor, since one constant
      // side alone does not satisfy this rule.
      std::optional<ConstTensorArgs<V>> cy = cx ? accessConstTensor<V>().getExpr(y) : std::nullopt;
      if (cx && cy)
        return accessConstTensor<V>().mkExpr(
            ConstTensorArgs<V>{cx->constType, step(inner, cx->constValue, cy->constValue), cx->constDims});

      std::optional<StackTensorArgs<V>> sx = accessStackTensor<V>().getExpr(x);
      std::optional<StackTensorArgs<V>> sy = accessStackTensor<V>().getExpr(y);
      // Adding the literal [1, 2] to a stack of x and 3 pairs 1 with x and 2 with 3. The elements
      // become a neutral 1 + x and the literal 5, and the result remains a stack because its first
      // element is no literal.
      std::optional<std::pair<std::vector<V>, std::vector<V>>> pairs;
      // Points at the operand that really is a stack, as a literal carries no type or dimension
      // arguments to reuse. It refers to `sx` or `sy`, so both must live until `result` is built.
      const StackTensorArgs<V>* stacked = nullptr;
      if (tx && sy) {
        pairs.emplace(unstackLiteral(*tx), sy->stackElements);
        stacked = &*sy;
      } else if (sx && ty) {
        pairs.emplace(sx->stackElements, unstackLiteral(*ty));
        stacked = &*sx;
      } else if (sx && sy) {
        pairs.emplace(sx->stackElements, sy->stackElements);
        stacked = &*sx;
      }
      if (pairs) {
        // Going by the shorter list keeps the index within both vectors.
        std::size_t n = std::min(pairs->first.size(), pairs->second.size());
        std::vector<V> elements;
        elements.reserve(n);
        for (std::size_t i = 0; i < n; ++i) elements.push_back(step(inner, pairs->first[i], pairs->second[i]));
        StackTensorArgs<V> result{stacked->stackType, stacked->stackFirstDim, stacked->stackRemainingDims,
                                  std::move(elements)};
        // Goes through the stacking evaluator and not the plain accessor, so results that all
        // turned out to be literals become a single literal of the output kind.
        return evalStackTensorWithPrimitives(logger, outputKinds(), result);
      }
    }

    // Only a literal, or a constant tensor of one, can equal a short-cut: an operand that is
    // neither (the common case, a neutral operation) is not looked at again, nor is one on a side
    // the operation has no short-cut for.
    const bool xConstant = (shortCuts.leftIdentity || shortCuts.leftAbsorbing) && (tx || isConstTensorApp(x));
    const bool yConstant = (shortCuts.rightIdentity || shortCuts.rightAbsorbing) && (ty || isConstTensorApp(y));
    // A short-cut hands back one of the operands unchanged. In 1 * y the left identity returns y;
    // in 0 * y the left absorbing element returns x, which is the zero itself and already has the
    // right shape.
    if (xConstant && equals(shortCuts.leftIdentity, x)) return y;
    if (yConstant && equals(shortCuts.rightIdentity, y)) return x;
    if (xConstant && equals(shortCuts.leftAbsorbing, x)) return x;
    if (yConstant && equals(shortCuts.rightAbsorbing, y)) return y;
    return std::nullopt;
  }

  // Looks at the head builtin alone and leaves the arguments unread, as a quick test before
  // `constantElementEquals` does the full comparison.
  static bool isConstTensorApp(const V& v) {
    const auto* app = v.asVBuiltin();
    return app && accessConstTensorBuiltin<B>().getExpr(app->builtin).has_value();
  }
};

// Rewrites a reduction of the tensor `t` that starts from the value `s`. `f` works on bare
// elements when both are literals, and `combine` works on values when the tensor is a stack, so
// the two must stand for the same operation or the result would depend on how the tensor happens
// to be represented.
template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
struct ReduceRule {
  using V = Value<B>;
  Logger& logger;
  const Accessor<B, Unit>& reduction;
  const LiteralView<B, Elem>& literal;
  const std::function<Elem(const Elem&, const Elem&)>& f;
  const std::function<V(Logger&, const TensorOp2Args<V>&)>& combine;

  V neutral(const Arg<V>& dims, const V& s, const V& t) const {
    return V::VBuiltin(reduction.mkExpr(unit), operandSpine<B>(dims, s, t));
  }

  // Summing a stack of 2 and x from 0, with dimensions [2]: the element 2 reduces to 2 and
  // `combine` turns 0 and 2 into 2; the element x has no dimensions left and reduces to itself, so
  // the result is the neutral addition of 2 and x.
  std::optional<V> go(const Arg<V>& dims, const V& s, const V& t) const {
    // Both operands must be literals to fold directly. A literal tensor with a neutral start value
    // goes on to the rules below.
    if (LiteralRef<B, Elem> ts(literal, s); ts) {
      if (LiteralRef<B, Elem> tt(literal, t); tt) return makeLiteral<B, Elem>(literal, syntax::foldTensor(f, *ts, *tt));
    }
    if (std::optional<V> ds = dimsTail<B>(dims)) {
      if (std::optional<StackTensorArgs<V>> stack = accessStackTensor<V>().getExpr(t)) {
        Arg<V> inner = innerDims<B>(*ds);
        V acc = s;
        for (const V& e : stack->stackElements) {
          std::optional<V> r = go(inner, s, e);
          // An element that cannot be reduced becomes a neutral reduction of its own, so the outer
          // dimension is still split up.
          V reduced = r ? std::move(*r) : neutral(inner, s, e);
          // The accumulator is the left operand and the elements arrive in stack order. Swapping
          // either would change the shape of a neutral result.
          acc = combine(logger, TensorOp2Args<V>{inner, std::move(acc), std::move(reduced)});
        }
        return acc;
      }
    }
    // Ends the recursion for a scalar that is no literal: with no dimension left, its only element
    // is the value itself.
    if (accessNil<V>().getExpr(dims.expr)) return t;
    return std::nullopt;
  }
};

inline bool boolEqual(const bool& a, const bool& b) { return a == b; }
inline bool ratEqual(const mpq_class& a, const mpq_class& b) { return a == b; }

// Derives the six comparisons from the sign of a single `cmp`. For 1/2 and 2/3 the sign is
// negative, so `Le`, `Lt` and `Ne` hold and the other three do not.
inline bool compareRationals(ComparisonOp op, const mpq_class& a, const mpq_class& b) {
  int c = cmp(a, b);
  switch (op) {
    case ComparisonOp::Le:
      return c <= 0;
    case ComparisonOp::Lt:
      return c < 0;
    case ComparisonOp::Ge:
      return c >= 0;
    case ComparisonOp::Gt:
      return c > 0;
    case ComparisonOp::Eq:
      return c == 0;
    case ComparisonOp::Ne:
      return c != 0;
  }
  // No operator listed above gets here; the return gives the function a value after the switch.
  return false;
}

// Fixes the element equality and the literal accessor for rationals, so that each operation
// supplies only its builtin, its element function and its short-cuts.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> ratOp2(Logger& logger, const Accessor<B, Unit>& op,
                std::function<mpq_class(const mpq_class&, const mpq_class&)> f, const ShortCuts<mpq_class>& shortCuts,
                const TensorOp2Args<Value<B>>& args) {
  return evalTensorOp2<B, mpq_class>(logger, ratEqual, op, accessRatTensorLiteral<Value<B>>(), f, shortCuts, args);
}

// The boolean counterpart of `ratOp2`.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> boolOp2(Logger& logger, const Accessor<B, Unit>& op, std::function<bool(const bool&, const bool&)> f,
                 const ShortCuts<bool>& shortCuts, const TensorOp2Args<Value<B>>& args) {
  return evalTensorOp2<B, bool>(logger, boolEqual, op, accessBoolTensorLiteral<Value<B>>(), f, shortCuts, args);
}

}  // namespace eval_detail

// ---- Pointwise operations ---------------------------------------------------------------------

template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalTensorOp1(Logger&, const ElemEquality<Elem>&, const Accessor<B, Unit>& op,
                       const LiteralView<B, Elem>& literal, const std::function<Elem(const Elem&)>& f,
                       const TensorOp1Args<Value<B>>& args) {
  // The rule refers to the parameters of this function, including any temporaries the caller bound
  // to them. That holds because it is used up before the function returns.
  eval_detail::Op1Rule<B, Elem> rule{op, literal, f};
  if (std::optional<Value<B>> r = rule.go(args.tensorOp1Dims, args.tensorOp1Arg)) return std::move(*r);
  return rule.neutral(args.tensorOp1Dims, args.tensorOp1Arg);
}

// Takes the finished builtin and not an accessor, because a comparison's builtin carries its
// operator. The short-cuts return an operand as the result, so they may be set only where `In` and
// `Out` are the same kind of element.
template <class B, class In, class Out>
  requires BuiltinHasTensorStructure<B>
Value<B> evalHeteroTensorOp2(Logger& logger, const ElemEquality<In>& equalIn, const ElemEquality<Out>& equalOut,
                             const B& op, const LiteralView<B, In>& literalIn, const LiteralView<B, Out>& literalOut,
                             const std::function<Out(const In&, const In&)>& f, const ShortCuts<In>& shortCuts,
                             const TensorOp2Args<Value<B>>& args) {
  eval_detail::Op2Rule<B, In, Out> rule{logger, equalIn, equalOut, op, literalIn, literalOut, f, shortCuts};
  if (std::optional<Value<B>> r = rule.go(args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2))
    return std::move(*r);
  return rule.neutral(args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2);
}

template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalTensorOp2(Logger& logger, const ElemEquality<Elem>& equal, const Accessor<B, Unit>& op,
                       const LiteralView<B, Elem>& literal, const std::function<Elem(const Elem&, const Elem&)>& f,
                       const ShortCuts<Elem>& shortCuts, const TensorOp2Args<Value<B>>& args) {
  // The single-kind case: the same equality and accessor serve for operands and result. The
  // builtin is made up front, even if the operands then fold to a literal.
  return evalHeteroTensorOp2<B, Elem, Elem>(logger, equal, equal, op.mkExpr(unit), literal, literal, f, shortCuts,
                                            args);
}

template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalNot(Logger& logger, const TensorOp1Args<Value<B>>& args) {
  return evalTensorOp1<B, bool>(logger, eval_detail::boolEqual, accessNotBuiltin<B>(),
                                accessBoolTensorLiteral<Value<B>>(), [](const bool& b) { return !b; }, args);
}

// The four short-cuts are left identity, right identity, left absorbing and right absorbing. Thus
// true && y gives y and false && y gives false, even when y is neutral.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalAnd(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return eval_detail::boolOp2<B>(logger, accessAndBuiltin<B>(), [](const bool& a, const bool& b) { return a && b; },
                                 ShortCuts<bool>{true, true, false, false}, args);
}

// The values of `evalAnd` with their roles exchanged: false is the identity and true absorbs.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalOr(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return eval_detail::boolOp2<B>(logger, accessOrBuiltin<B>(), [](const bool& a, const bool& b) { return a || b; },
                                 ShortCuts<bool>{false, false, true, true}, args);
}

// Rewrites x => y as (not x) or y, so the result is never an implication and whatever stays
// neutral is an application of the or builtin. With x false, the negation is true, which absorbs,
// and the result is true for an unknown y as well.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalImplies(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  Value<B> notX = evalNot<B>(logger, TensorOp1Args<Value<B>>{args.tensorOp2Dims, args.tensorOp2Arg1});
  return evalOr<B>(logger, TensorOp2Args<Value<B>>{args.tensorOp2Dims, std::move(notX), args.tensorOp2Arg2});
}

template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalNegRatTensor(Logger& logger, const TensorOp1Args<Value<B>>& args) {
  // gmpxx arithmetic yields a lazy expression object; the explicit `mpq_class` evaluates it inside
  // the lambda. The same goes for the sums, differences and products below.
  return evalTensorOp1<B, mpq_class>(logger, eval_detail::ratEqual, accessNegRatTensorBuiltin<B>(),
                                     accessRatTensorLiteral<Value<B>>(), [](const mpq_class& x) { return mpq_class(-x); },
                                     args);
}

// Zero is an identity on both sides and nothing absorbs.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalAddRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  // Built once: the rationals of the short-cuts would otherwise be allocated on every call.
  static const ShortCuts<mpq_class> shortCuts{mpq_class(0), mpq_class(0), std::nullopt, std::nullopt};
  return eval_detail::ratOp2<B>(
      logger, accessAddRatTensorBuiltin<B>(), [](const mpq_class& a, const mpq_class& b) { return mpq_class(a + b); },
      shortCuts, args);
}

// Only the right side has an identity: x - 0 is x, but 0 - y is not y.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalSubRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  // Built once: the rationals of the short-cuts would otherwise be allocated on every call.
  static const ShortCuts<mpq_class> shortCuts{std::nullopt, mpq_class(0), std::nullopt, std::nullopt};
  return eval_detail::ratOp2<B>(
      logger, accessSubRatTensorBuiltin<B>(), [](const mpq_class& a, const mpq_class& b) { return mpq_class(a - b); },
      shortCuts, args);
}

// One is the identity and zero absorbs on both sides, so 0 * y becomes zero without y being known.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMulRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  // Built once: the rationals of the short-cuts would otherwise be allocated on every call.
  static const ShortCuts<mpq_class> shortCuts{mpq_class(1), mpq_class(1), mpq_class(0), mpq_class(0)};
  return eval_detail::ratOp2<B>(
      logger, accessMulRatTensorBuiltin<B>(), [](const mpq_class& a, const mpq_class& b) { return mpq_class(a * b); },
      shortCuts, args);
}

// Only x / 1 is shortened. A zero on the left is not treated as absorbing, since 0 / y has no
// value when y is 0, so with a neutral y the application stays.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalDivRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  // Built once: the rationals of the short-cuts would otherwise be allocated on every call.
  static const ShortCuts<mpq_class> shortCuts{std::nullopt, mpq_class(1), std::nullopt, std::nullopt};
  return eval_detail::ratOp2<B>(logger, accessDivRatTensorBuiltin<B>(), divRatChecked,
                                shortCuts, args);
}

// Has no short-cuts, as no rational is an identity or an absorbing element for the minimum of
// unbounded values. Neutral operands are therefore not compared with anything.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMinRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return eval_detail::ratOp2<B>(
      logger, accessMinRatTensorBuiltin<B>(), [](const mpq_class& a, const mpq_class& b) { return b < a ? b : a; },
      ShortCuts<mpq_class>{}, args);
}

// Mirrors `evalMinRatTensor`, again without short-cuts because there is no least or greatest
// rational.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalMaxRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return eval_detail::ratOp2<B>(
      logger, accessMaxRatTensorBuiltin<B>(), [](const mpq_class& a, const mpq_class& b) { return a < b ? b : a; },
      ShortCuts<mpq_class>{}, args);
}

// The operands are rationals and the result is boolean, so the short-cuts must stay empty:
// returning an operand would give a value of the wrong kind.
template <class B>
  requires BuiltinEvaluatesRationals<B> && BuiltinHasBoolLiterals<B>
Value<B> evalCompareRatTensor(Logger& logger, ComparisonOp op, const TensorOp2Args<Value<B>>& args) {
  return evalHeteroTensorOp2<B, mpq_class, bool>(
      logger, eval_detail::ratEqual, eval_detail::boolEqual, accessCompareRatTensorPointwiseBuiltin<B>().mkExpr(op),
      accessRatTensorLiteral<Value<B>>(), accessBoolTensorLiteral<Value<B>>(),
      [op](const mpq_class& a, const mpq_class& b) { return eval_detail::compareRationals(op, a, b); },
      ShortCuts<mpq_class>{}, args);
}

// Evaluates only when the base is a rational literal and the exponent a natural literal. A stack
// or a constant tensor as base is not opened up, and the application is rebuilt from the same
// arguments.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalPowRat(Logger&, const TensorOp2Args<Value<B>>& args) {
  using V = Value<B>;
  std::optional<syntax::Tensor<mpq_class>> base = accessRatTensorLiteral<V>().getExpr(args.tensorOp2Arg1);
  if (base) {
    if (std::optional<std::int64_t> n = accessNatLiteral<V>().getExpr(args.tensorOp2Arg2)) {
      // The exponent is checked once, before the mapping, and then shared by all elements of the
      // base.
      std::int64_t exponent = eval_detail::checkedCount(*n, "exponent");
      return accessRatTensorLiteral<V>().mkExpr(
          syntax::mapTensor([exponent](const mpq_class& x) { return powRatChecked(x, exponent); }, *base));
    }
  }
  return accessPowRatTensor<V>().mkExpr(args);
}

// ---- Reductions -------------------------------------------------------------------------------

template <class B, class Elem>
  requires BuiltinHasTensorStructure<B>
Value<B> evalReduceTensor(Logger& logger, const Accessor<B, Unit>& reduction, const LiteralView<B, Elem>& literal,
                          const std::function<Elem(const Elem&, const Elem&)>& f,
                          const std::function<Value<B>(Logger&, const TensorOp2Args<Value<B>>&)>& combine,
                          const TensorOp2Args<Value<B>>& args) {
  // `f` and `combine` must compute the same operation: which of them runs depends only on whether
  // the tensor is a literal or a stack.
  eval_detail::ReduceRule<B, Elem> rule{logger, reduction, literal, f, combine};
  if (std::optional<Value<B>> r = rule.go(args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2))
    return std::move(*r);
  return rule.neutral(args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2);
}

// Pairs the conjunction of plain booleans with `evalAnd`, whose short-cuts then apply between the
// reduced elements: one element known to be false makes the reduction of a stack false, even if
// the others are neutral.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalReduceAndTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, bool>(logger, accessReduceAndBuiltin<B>(), accessBoolTensorLiteral<Value<B>>(),
                                   [](const bool& a, const bool& b) { return a && b; }, evalAnd<B>, args);
}

// Here a single element known to be true decides the reduction of a stack, through the absorbing
// short-cut of `evalOr`.
template <class B>
  requires BuiltinEvaluatesBooleans<B>
Value<B> evalReduceOrTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, bool>(logger, accessReduceOrBuiltin<B>(), accessBoolTensorLiteral<Value<B>>(),
                                   [](const bool& a, const bool& b) { return a || b; }, evalOr<B>, args);
}

// Elements known to be zero drop out of the sum over a stack, as `evalAddRatTensor` returns the
// other operand.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceAddRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, mpq_class>(logger, accessReduceAddRatBuiltin<B>(), accessRatTensorLiteral<Value<B>>(),
                                        [](const mpq_class& a, const mpq_class& b) { return mpq_class(a + b); },
                                        evalAddRatTensor<B>, args);
}

// An element known to be zero turns the product over a stack into zero, whatever the neutral
// elements are.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMulRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, mpq_class>(logger, accessReduceMulRatBuiltin<B>(), accessRatTensorLiteral<Value<B>>(),
                                        [](const mpq_class& a, const mpq_class& b) { return mpq_class(a * b); },
                                        evalMulRatTensor<B>, args);
}

// Uses the same element function as `evalMinRatTensor`, so literals and stacks agree.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMinRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, mpq_class>(logger, accessReduceMinRatBuiltin<B>(), accessRatTensorLiteral<Value<B>>(),
                                        [](const mpq_class& a, const mpq_class& b) { return b < a ? b : a; },
                                        evalMinRatTensor<B>, args);
}

// Uses the same element function as `evalMaxRatTensor`, so literals and stacks agree.
template <class B>
  requires BuiltinEvaluatesRationals<B>
Value<B> evalReduceMaxRatTensor(Logger& logger, const TensorOp2Args<Value<B>>& args) {
  return evalReduceTensor<B, mpq_class>(logger, accessReduceMaxRatBuiltin<B>(), accessRatTensorLiteral<Value<B>>(),
                                        [](const mpq_class& a, const mpq_class& b) { return a < b ? b : a; },
                                        evalMaxRatTensor<B>, args);
}

// ---- Stacking, constant tensors, lookups and foreach ------------------------------------------

template <class B>
  requires BuiltinHasTensorStructure<B>
Value<B> evalStackTensorWithPrimitives(Logger&, const std::vector<TensorLiteralAccessor<B>>& kinds,
                                       const StackTensorArgs<Value<B>>& args) {
  using V = Value<B>;
  // Folding needs the whole shape: a literal first dimension and known remaining dimensions. If
  // either is neutral, the stack stays as it is, even when all its elements are literals.
  std::optional<std::int64_t> n = accessNatLiteral<V>().getExpr(args.stackFirstDim);
  std::optional<std::vector<std::int64_t>> dims = n ? getDims(args.stackRemainingDims.expr) : std::nullopt;
  // A stack without elements stays a stack: no literal kind can tell which one it would be.
  if (dims && !args.stackElements.empty() && static_cast<std::uint64_t>(*n) == args.stackElements.size()) {
    // The kinds are tried in order and the first that accepts the elements wins. Callers narrow
    // the choice through this list: `Op2Rule` passes only its output kind, `evalStackTensor` all
    // of them.
    for (const auto& kind : kinds)
      if (std::optional<V> literal = kind.stack(*dims, args.stackElements)) return std::move(*literal);
  }
  return eval_detail::neutralApp<B>(accessStackTensorBuiltin<B>(), args);
}

// The general entry, for callers that do not know which kind of literal the elements may form.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B>
Value<B> evalStackTensor(Logger& logger, const StackTensorArgs<Value<B>>& args) {
  return evalStackTensorWithPrimitives<B>(logger, tensorLiterals<B>(), args);
}

// Turns a constant tensor into a literal when its dimensions are known and its value is a literal.
// Otherwise the application stays, and the rules above open it through `accessConstTensor`.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B>
Value<B> evalConstTensor(Logger&, const ConstTensorArgs<Value<B>>& args) {
  using V = Value<B>;
  if (std::optional<std::vector<std::int64_t>> dims = getDims(args.constDims)) {
    for (const auto& kind : tensorLiterals<B>()) {
      // Picks the kind that recognises the value, so a failing `fill` below means the value is a
      // literal of the right kind but not a scalar. That breaks the precondition of this builtin
      // and is reported as a developer error.
      if (!kind.isLiteral(args.constValue)) continue;
      if (std::optional<V> filled = kind.fill(args.constValue, *dims)) return std::move(*filled);
      platform::developerError(platform::text("Non-zero dimensional tensor argument for ConstTensor"));
    }
  }
  return accessConstTensor<V>().mkExpr(args);
}

// Looks up one element along the outermost dimension. Literals, stacks and constant tensors need a
// known index, whereas pointwise operations do not: (x + y) at i becomes (x at i) + (y at i) for a
// neutral i too.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B> && BuiltinHasIndexLiterals<B>
Value<B> evalAtTensor(Logger& logger, const AtTensorArgs<Value<B>>& args) {
  using V = Value<B>;
  // The application itself when no rule applies, built straight from the record.
  auto neutral = [&args] { return eval_detail::neutralApp<B>(accessAtTensorBuiltin<B>(), args); };
  // Every form read below (a pointwise operation, a literal, a stack, a constant tensor) is a
  // builtin application: any other tensor, such as a variable, gives the neutral application at
  // once. This is the common case of an element of a quantified tensor.
  if (args.atTensor.kind() != ValueKind::VBuiltin) return neutral();
  std::optional<std::int64_t> i = accessIndexLiteral<V>().getExpr(args.atIndex);
  // Literals, stacks and constant tensors are no operations, so they are looked for first: the
  // element of a dataset's tensor, or of a tensor of variables.
  if (i) {
    for (const auto& kind : tensorLiterals<B>())
      if (std::optional<V> slice = kind.at(args.atTensor, *i)) return std::move(*slice);
    // The type, the first dimension and the remaining dimensions come before the elements.
    constexpr std::size_t stackFixedArgs = 3;
    if (std::optional<V> element = eval_detail::listElementInPlace<B>(accessStackTensorBuiltin<B>(), stackFixedArgs,
                                                                      args.atTensor, *i, "a stacked tensor"))
      return std::move(*element);
    // All slices of a constant tensor are alike, so the index value is not needed: the same
    // constant is kept with the remaining dimensions.
    if (std::optional<ConstTensorArgs<V>> c = accessConstTensor<V>().getExpr(args.atTensor))
      return accessConstTensor<V>().mkExpr(ConstTensorArgs<V>{c->constType, c->constValue, args.atRemainingDims.expr});
  }
  // Looks up the same index in an operand of the operation, with type and dimensions unchanged,
  // since a pointwise operation has operands of its own shape.
  auto at = [&args, &logger](const V& t) {
    return evalAtTensor<B>(logger, AtTensorArgs<V>{args.atType, args.atFirstDim, args.atRemainingDims, t, args.atIndex});
  };
  // The lookup goes to the operand first and the operation is then evaluated on the smaller
  // result, with the remaining dimensions. Calling the evaluator, not just rebuilding the
  // application, lets its rules fire on elements that have become literals.
  for (const auto& entry : tensorOp1s<B>()) {
    if (std::optional<TensorOp1Args<V>> op = entry.accessor.getExpr(args.atTensor)) {
      V r = at(op->tensorOp1Arg);
      return entry.evaluator(logger, TensorOp1Args<V>{args.atRemainingDims, std::move(r)});
    }
  }
  // The same for two operands. For the literal [1, 2] plus x at index 0, the operands give 1 and
  // the neutral lookup of x at 0, and the evaluator yields 1 + (x at 0).
  for (const auto& entry : tensorOp2s<B>()) {
    if (std::optional<TensorOp2Args<V>> op = entry.accessor.getExpr(args.atTensor)) {
      V r1 = at(op->tensorOp2Arg1);
      V r2 = at(op->tensorOp2Arg2);
      return entry.evaluator(logger, TensorOp2Args<V>{args.atRemainingDims, std::move(r1), std::move(r2)});
    }
  }
  return neutral();
}

// Builds the tensor by applying the function to each index from 0 up to the first dimension, then
// stacks the results. The dimension must be a literal, as the number of elements is otherwise
// unknown and the application stays.
template <class B>
  requires BuiltinHasTensorStructure<B> && HasPrimitives<B> && BuiltinHasForeach<B> && BuiltinHasIndexLiterals<B>
Value<B> evalForeachTensor(Logger& logger, const EvalApp<B>& evalApp, const ForeachTensorArgs<Value<B>>& args) {
  using V = Value<B>;
  std::optional<std::int64_t> n = accessNatLiteral<V>().getExpr(args.foreachTensorFirstDim);
  if (!n) return accessForeachTensor<V>().mkExpr(args);
  std::int64_t count = eval_detail::checkedCount(*n, "tensor dimension");
  std::vector<V> elements;
  // Room for the usual sizes at once; a huge dimension still grows as it is filled.
  elements.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, std::int64_t{1} << 16)));
  // One spine for every element: the function is applied to it and keeps nothing of it, so only
  // its index changes from one element to the next. The index literal is the builtin applied to
  // nothing, built directly (as `IIndexLiteral` builds it).
  auto indexLiteral = [](std::int64_t k) { return V::VBuiltin(accessIndexLitBuiltin<B>().mkExpr(k)); };
  Spine<B> index;
  index.reserve(1);
  index.emplace_back(syntax::noProvenance, syntax::Explicit, syntax::Relevant, indexLiteral(0));
  // A count of 0 skips the loop, and `evalStackTensor` then keeps the empty stack as a stack.
  for (std::int64_t k = 0; k < count; ++k) {
    // The spine already holds index 0, so the literal is replaced only from the second element on.
    if (k > 0) index.front().expr = indexLiteral(k);
    elements.push_back(evalApp(logger, args.foreachTensorFn, index));
  }
  // Stacking through the evaluator turns the elements into one literal if they all came out as
  // literals of one kind; otherwise the result is a stack that later lookups and pointwise
  // operations can open.
  return evalStackTensor<B>(logger, StackTensorArgs<V>{args.foreachTensorType, args.foreachTensorFirstDim,
                                                         args.foreachTensorRemainingDims, std::move(elements)});
}

}  // namespace quorlan
