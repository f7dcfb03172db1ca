/*
 * Computes a negation by pushing it into an evaluated boolean value with De Morgan's laws, until a
 * literal, a comparison or another negation absorbs it. `lowerNot` starts a `Negator`, which calls
 * itself on operands and branches. It stops at a quantifier, where `notClosure` wraps the
 * predicate, and at a tensor element, which goes to the caller's `fallback`.
 */
#include "Compile/LowerNot.hpp"

#include <utility>
#include <variant>

#include "Compile/Normalise/Quote.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace {

syntax::Quantifier flipped(syntax::Quantifier q) {
  return q == syntax::Quantifier::Forall ? syntax::Quantifier::Exists : syntax::Quantifier::Forall;
}

// `depth` stays the same throughout the recursion because no case goes under a binder. `fallback`
// is held by reference, so a `Negator` must not outlive the function it was given.
struct Negator {
  Lv depth;
  const std::function<StdValue(const StdValue&)>& fallback;

  StdValue operator()(const StdValue& v) const {
    BoolValue view = toBoolValue(v);
    // There is no catch-all case, so a new kind of boolean value has to be given its own negation
    // here.
    return std::visit(
        platform::Overloaded{
            [&](const VBoolLiteral& b) { return fromBoolTensorValue(VBoolTensorLiteral{syntax::ZeroDimTensor(!b.value)}); },
            [&](const VNot& n) { return n.args.tensorOp1Arg; },
            [&](const VAnd& a) { return fromBoolValue(VOr{both(a.args)}); },
            [&](const VOr& o) { return fromBoolValue(VAnd{both(o.args)}); },
            [&](const VReduceAndTensor& r) { return fromBoolValue(VReduceOrTensor{both(r.args)}); },
            [&](const VReduceOrTensor& r) { return fromBoolValue(VReduceAndTensor{both(r.args)}); },
            [&](const VCompareIndex& c) { return fromBoolValue(VCompareIndex{syntax::neg(c.op), c.args}); },
            [&](const VCompareNat& c) { return fromBoolValue(VCompareNat{syntax::neg(c.op), c.args}); },
            [&](const VCompareRatTensorPointwise& c) {
              return fromBoolValue(VCompareRatTensorPointwise{syntax::neg(c.op), c.args});
            },
            [&](const VCompareRatTensorReduced& c) {
              return fromBoolValue(VCompareRatTensorReduced{syntax::neg(c.op), c.args});
            },
            [&](const VQuantifyRatTensor& q) {
              // The predicate is an unapplied closure, so there is no value to descend into; its
              // negation is built as syntax and left for the closure's application.
              return fromBoolValue(
                  VQuantifyRatTensor{flipped(q.quantifier), q.dims, q.binder, notClosure(depth, q.dims, q.closure)});
            },
            [&](const VBoolIf& i) {
              // The condition only selects a branch, so it stays as it is: not (if c then x else
              // y) equals if c then not x else not y.
              StdValue x = (*this)(i.args.ifArg1);
              StdValue y = (*this)(i.args.ifArg2);
              return fromBoolValue(VBoolIf{IfArgs<StdValue>{i.args.ifType, i.args.ifCond, std::move(x), std::move(y)}});
            },
            [&](const VBoolAt&) { return fallback(v); },
        },
        view);
  }

  // Both operands negated, the first first.
  TensorOp2Args<StdValue> both(const TensorOp2Args<StdValue>& args) const {
    StdValue x = (*this)(args.tensorOp2Arg1);
    StdValue y = (*this)(args.tensorOp2Arg2);
    return TensorOp2Args<StdValue>{args.tensorOp2Dims, std::move(x), std::move(y)};
  }
};

}  // namespace

StdValue lowerNot(Logger& logger, Lv depth, const std::function<StdValue(const StdValue&)>& fallback,
                  const TensorOp1Args<StdValue>& notArgs) {
  logDebug(logger, LoggingLevel::MaxDetail, platform::text("push-not"));
  return Negator{depth, fallback}(notArgs.tensorOp1Arg);
}

Closure<Builtin> notClosure(Lv depth, const ValueArg<Builtin>& dims, const Closure<Builtin>& closure) {
  // A closure body is an expression, so the dimensions, held as a value, must be read back into
  // syntax before they can stand in it.
  Expr<Builtin> dimsExpr = quote<Builtin>(noProvenance, depth, dims.expr);
  Expr<Builtin> body = Expr<Builtin>::UnsafeApp(
      Expr<Builtin>::Builtin(noProvenance, syntax::BuiltinFunction{syntax::Not{}}),
      {ExprArg<Builtin>{noProvenance, syntax::implicitArgVisibility, Relevance::Irrelevant, std::move(dimsExpr)},
       ExprArg<Builtin>{noProvenance, syntax::Explicit, Relevance::Relevant, closure.body}});
  return Closure<Builtin>{closure.env, std::move(body)};
}

}  // namespace quorlan
