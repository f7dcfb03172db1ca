/*
 * Rewrites a blocked boolean or rational-tensor value so that the operation at its head can be
 * evaluated again. Each walk picks a case from a typed view of the value, unblocks the operands
 * that case needs, lifts conditionals out of them and hands the rest to the builtin's evaluator.
 * The rational walk recurses through the caller's actions, which may change the caller's state, so
 * operands are unblocked in a fixed order and before any lifting. Its results may be shared
 * through an optional cache. The boolean entry point insists on progress, while the rational one
 * may return its input unchanged.
 */
#include "Backend/Queries/Unblock/Unblock.hpp"

#include <utility>
#include <variant>
#include <vector>

#include "Compile/LiftIf.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Interface/Eval.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/ValueIdentity.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::unblock {

namespace {

using platform::Doc;
using platform::text;

Doc friendly(const UnblockEnv& env, const StdValue& v) { return prettyWith(PrintMode::Friendly, v, env.boundCtx()); }

// Does not return, so a caller can test for the forms it rejects and then carry on as if they were
// ruled out.
[[noreturn]] void unexpected(const StdValue& v) { syntax::unexpectedExprError("unblocking", prettyVerbose(v)); }

// Both labels are 13 characters wide, so a call's entry and exit lines line up.
void logUnblockEntry(const UnblockEnv& env, const StdValue& v) {
  logDebugM(env.logger, LoggingLevel::MaxDetail, [&] { return text("unblock-entry ") + friendly(env, v); });
  env.logger.incrCallDepth();
}

StdValue logUnblockExit(const UnblockEnv& env, StdValue v) {
  // The depth goes down before the line is written, undoing the increment made after the entry
  // line, so both lines are logged at the same depth.
  env.logger.decrCallDepth();
  logDebugM(env.logger, LoggingLevel::MaxDetail, [&] { return text("unblock-exit  ") + friendly(env, v); });
  return v;
}

// Unblocks both operands, then evaluates once for each combination of branches. With x = `if p
// then 1 else 2`, y = 3 and addition, eval sees (1, 3) and (2, 3), giving `if p then 4 else 5`.
template <class Unblock, class Eval>
StdValue unblockBinaryOp(Unblock&& unblockOperand, Eval&& eval, const StdValue& x, const StdValue& y) {
  // Both operands are unblocked before either is lifted. Inside the lambdas the work on y would be
  // repeated for each branch of x.
  StdValue ux = unblockOperand(x);
  StdValue uy = unblockOperand(y);
  return lift_if::liftIf(ux, [&](const StdValue& fx) {
    return lift_if::liftIf(uy, [&](const StdValue& fy) { return eval(Op2Args<StdValue>{fx, fy}); });
  });
}

// The same scheme as unblockBinaryOp, with the dimensions passed through untouched. Here the order
// matters more: unblocking an operand may apply a network through the caller's action, and that
// must happen once per operand, not once per branch.
template <class Unblock, class Eval>
StdValue unblockTensorBinaryOp(Unblock&& unblockOperand, Eval&& eval, const Arg<StdValue>& dims, const StdValue& x,
                               const StdValue& y) {
  StdValue ux = unblockOperand(x);
  StdValue uy = unblockOperand(y);
  return lift_if::liftIf(ux, [&](const StdValue& fx) {
    return lift_if::liftIf(uy, [&](const StdValue& fy) { return eval(TensorOp2Args<StdValue>{dims, fx, fy}); });
  });
}

// Rewrites nothing: it rejects a bound index variable, for which there is no action to supply a
// value, and leaves any conditional for the caller to lift.
StdValue unblockIndexValue(const StdValue& v) {
  IndexValue view = toIndexValue(v);
  if (std::holds_alternative<VIndexBoundVar>(view)) unexpected(v);
  return v;
}

// Recurses through sums and products only, so a variable nested in one, as in `2 * (n + 1)`, is
// still found and reported.
StdValue unblockNatValue(const UnblockEnv& env, const StdValue& v) {
  NatValue view = toNatValue(v);
  auto self = [&](const StdValue& x) { return unblockNatValue(env, x); };
  if (auto* add = std::get_if<VNatAdd>(&view)) {
    return unblockBinaryOp(self, [&](const Op2Args<StdValue>& a) { return evalAddNat<Builtin>(env.logger, a); },
                           add->args.op2Arg1, add->args.op2Arg2);
  }
  if (auto* mul = std::get_if<VNatMul>(&view)) {
    return unblockBinaryOp(self, [&](const Op2Args<StdValue>& a) { return evalMulNat<Builtin>(env.logger, a); },
                           mul->args.op2Arg1, mul->args.op2Arg2);
  }
  if (std::holds_alternative<VNatBoundVar>(view) || std::holds_alternative<VNatParameter>(view)) unexpected(v);
  return v;  // a literal or a conditional
}

// Shared by boolean and rational tensors: the caller passes the walk for the tensor operand. The
// tensor's conditionals end up outside those of the index, and the element type and dimensions are
// reused as they stand.
template <class Unblock>
StdValue unblockTensorAt(const UnblockEnv& env, Unblock&& unblockTensor, const AtTensorArgs<StdValue>& args) {
  StdValue tensor = unblockTensor(args.atTensor);
  StdValue index = unblockIndexValue(args.atIndex);
  return lift_if::liftIf(tensor, [&](const StdValue& t) {
    return lift_if::liftIf(index, [&](const StdValue& i) {
      return evalAtTensor<Builtin>(env.logger,
                                   AtTensorArgs<StdValue>{args.atType, args.atFirstDim, args.atRemainingDims, t, i});
    });
  });
}

StdValue unblockBoolValue(const UnblockEnv& env, const StdValue& value);

// Makes one step on the head of the value. The recursion goes back through unblockBoolValue, so
// that nested steps are logged too.
StdValue dispatchBool(const UnblockEnv& env, const StdValue& value) {
  BoolValue view = toBoolValue(value);
  Logger& logger = env.logger;
  auto self = [&](const StdValue& x) { return unblockBoolValue(env, x); };
  if (auto* c = std::get_if<VCompareIndex>(&view)) {
    StdValue x = unblockIndexValue(c->args.indexCompArg1);
    StdValue y = unblockIndexValue(c->args.indexCompArg2);
    return lift_if::liftIf(x, [&](const StdValue& fx) {
      return lift_if::liftIf(y, [&](const StdValue& fy) {
        return evalCompareIndex<Builtin>(
            logger, c->op, IndexComparisonArgs<StdValue>{c->args.indexCompSize1, c->args.indexCompSize2, fx, fy});
      });
    });
  }
  if (auto* c = std::get_if<VCompareNat>(&view)) {
    // Natural operands are only lifted, not unblocked.
    return unblockBinaryOp([](const StdValue& x) { return x; },
                           [&](const Op2Args<StdValue>& a) { return evalCompareNat<Builtin>(logger, c->op, a); },
                           c->args.op2Arg1, c->args.op2Arg2);
  }
  // Only the second argument, the tensor being reduced, is unblocked and lifted; the first goes to
  // the evaluator unchanged.
  auto reduce = [&](const TensorOp2Args<StdValue>& args, auto&& eval) {
    StdValue t = self(args.tensorOp2Arg2);
    return lift_if::liftIf(t, [&](const StdValue& ft) {
      return eval(logger, TensorOp2Args<StdValue>{args.tensorOp2Dims, args.tensorOp2Arg1, ft});
    });
  };
  if (auto* r = std::get_if<VReduceAndTensor>(&view)) return reduce(r->args, evalReduceAndTensor<Builtin>);
  if (auto* r = std::get_if<VReduceOrTensor>(&view)) return reduce(r->args, evalReduceOrTensor<Builtin>);
  if (auto* at = std::get_if<VBoolAt>(&view)) return unblockTensorAt(env, self, at->args);
  // Literals, connectives, rational comparisons, quantifiers and conditionals are left as they are.
  return value;
}

StdValue unblockBoolValue(const UnblockEnv& env, const StdValue& value) {
  logUnblockEntry(env, value);
  return logUnblockExit(env, dispatchBool(env, value));
}

// Whether unblocking the form walks operands (or applies the caller's action to a network): only
// such walks are worth keeping in the cache. A literal, a variable, a conditional, a minimum or a
// maximum costs no more to meet again than to look up.
bool walksOperands(const RatTensorValue& view) {
  return !(std::holds_alternative<VRatTensorLiteral>(view) || std::holds_alternative<VRatTensorVar>(view) ||
           std::holds_alternative<VIfRatTensor>(view) || std::holds_alternative<VMinRatTensor>(view) ||
           std::holds_alternative<VMaxRatTensor>(view));
}

// Makes one step on the view already computed from value. Negation and the binary operations pass
// on the caller's depth, while reductions, stacks and indexing switch to NonVarLevel. So at
// VarLevel the x in `x + y` stays a variable, but the x under a reduction is replaced.
StdValue dispatchRat(const UnblockEnv& env, const UnblockingActions& actions, Depth depth, const StdValue& value,
                     const RatTensorValue& view) {
  Logger& logger = env.logger;
  // Fixes the depth and yields a one-argument walk for the shared helpers. It holds env and
  // actions by reference, so it must not outlive this call.
  auto at = [&](Depth d) { return [&env, &actions, d](const StdValue& x) { return unblockRatTensorValue(env, actions, d, x); }; };
  auto binary = [&](const TensorOp2Args<StdValue>& args, auto&& eval) {
    return unblockTensorBinaryOp(at(depth), [&](const TensorOp2Args<StdValue>& a) { return eval(logger, a); },
                                 args.tensorOp2Dims, args.tensorOp2Arg1, args.tensorOp2Arg2);
  };
  auto reduce = [&](const TensorOp2Args<StdValue>& args, auto&& eval) {
    StdValue t = unblockRatTensorValue(env, actions, Depth::NonVarLevel, args.tensorOp2Arg2);
    return lift_if::liftIf(t, [&](const StdValue& ft) {
      return eval(logger, TensorOp2Args<StdValue>{args.tensorOp2Dims, args.tensorOp2Arg1, ft});
    });
  };
  return std::visit(
      [&](const auto& form) -> StdValue {
        using F = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<F, VNegRatTensor>) {
          StdValue x = unblockRatTensorValue(env, actions, depth, form.args.tensorOp1Arg);
          return lift_if::liftIf(x, [&](const StdValue& fx) {
            return evalNegRatTensor<Builtin>(logger, TensorOp1Args<StdValue>{form.args.tensorOp1Dims, fx});
          });
        } else if constexpr (std::is_same_v<F, VAddRatTensor>) {
          return binary(form.args, evalAddRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VSubRatTensor>) {
          return binary(form.args, evalSubRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VMulRatTensor>) {
          return binary(form.args, evalMulRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VDivRatTensor>) {
          return binary(form.args, evalDivRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VReduceAddRatTensor>) {
          return reduce(form.args, evalReduceAddRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VReduceMulRatTensor>) {
          return reduce(form.args, evalReduceMulRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VReduceMinRatTensor>) {
          return reduce(form.args, evalReduceMinRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VReduceMaxRatTensor>) {
          return reduce(form.args, evalReduceMaxRatTensor<Builtin>);
        } else if constexpr (std::is_same_v<F, VRatTensorVar>) {
          // At VarLevel the variable is itself an acceptable result. Otherwise the action's value
          // is returned without being unblocked again.
          if (depth == Depth::VarLevel) return value;
          return actions.unblockRatTensorBoundVar(form.level);
        } else if constexpr (std::is_same_v<F, VNetworkApp>) {
          // Counted as soon as an application is met, so each enclosing walk that compares the
          // count before and after sees a difference and is not cached.
          if (actions.cache) ++actions.cache->networkApplications;
          StdValue replaced = actions.unblockNetworkApp(identifierName(form.network), form.arg);
          // The replacement may itself be blocked. If the action returns a bound variable, this
          // call keeps it at VarLevel and replaces it through the other action at NonVarLevel.
          return unblockRatTensorValue(env, actions, depth, replaced);
        } else if constexpr (std::is_same_v<F, VRatConstTensor>) {
          // Dimensions given by a bound variable cannot be evaluated, so they are an error;
          // conditional dimensions are lifted below.
          if (std::holds_alternative<VDimsBoundVar>(toDimensionsValue(form.args.constDims))) unexpected(form.args.constDims);
          return lift_if::liftIf(form.args.constDims, [&](const StdValue& ds) {
            return evalConstTensor<Builtin>(logger,
                                            ConstTensorArgs<StdValue>{form.args.constType, form.args.constValue, ds});
          });
        } else if constexpr (std::is_same_v<F, VRatStackTensor>) {
          StdValue n = unblockNatValue(env, form.args.stackFirstDim);
          std::vector<StdValue> elements;
          elements.reserve(form.args.stackElements.size());
          // The elements are unblocked in order and all before lifting, so a network applied in
          // one element is not applied again for each branch of the dimension or of another
          // element.
          for (const StdValue& e : form.args.stackElements) {
            elements.push_back(unblockRatTensorValue(env, actions, Depth::NonVarLevel, e));
          }
          return lift_if::liftIf(n, [&](const StdValue& fn) {
            return lift_if::liftIfValues(elements, [&](const std::vector<StdValue>& fs) {
              return evalStackTensor<Builtin>(
                  logger, StackTensorArgs<StdValue>{form.args.stackType, fn, form.args.stackRemainingDims, fs});
            });
          });
        } else if constexpr (std::is_same_v<F, VRatAt>) {
          return unblockTensorAt(env, at(Depth::NonVarLevel), form.args);
        } else if constexpr (std::is_same_v<F, VRatForeach>) {
          // Only the dimension is unblocked. The function is left to the evaluator, which applies
          // it through the callback below using the declarations in freeEnv.
          StdValue n = unblockNatValue(env, form.args.foreachTensorFirstDim);
          EvalApp<Builtin> apply = [&env](Logger& l, const StdValue& f, const Spine<Builtin>& args) {
            return evalApp<Builtin>(l, env.freeEnv, f, args);
          };
          return lift_if::liftIf(n, [&](const StdValue& fn) {
            return evalForeachTensor<Builtin>(
                logger, apply,
                ForeachTensorArgs<StdValue>{form.args.foreachTensorType, fn, form.args.foreachTensorRemainingDims,
                                            form.args.foreachTensorFn});
          });
        } else {
          // Literals, conditionals, and the minimum and maximum that purification rewrites.
          return value;
        }
      },
      view);
}

}  // namespace

// Takes one of three paths: a literal is returned at once, a form not worth caching or a call
// without a cache is dispatched directly, and the rest is looked up first and perhaps kept
// afterwards. The view is built once and shared by the caching test and the dispatch.
StdValue unblockRatTensorValue(const UnblockEnv& env, const UnblockingActions& actions, Depth depth,
                               const StdValue& value) {
  // A literal (the one constructor of rational tensors) is left as it is, known from its head
  // without reading its elements into a view.
  if (const auto* app = value.asVBuiltin(); app && std::holds_alternative<syntax::BuiltinConstructor>(app->builtin)) {
    logUnblockEntry(env, value);
    return logUnblockExit(env, value);
  }
  UnblockCache* cache = actions.cache;
  const RatTensorValue view = toRatTensorValue(value);
  if (!cache || !walksOperands(view)) {
    logUnblockEntry(env, value);
    return logUnblockExit(env, dispatchRat(env, actions, depth, value, view));
  }
  // The depth belongs in the key because one node can have two results: `x + y` keeps its
  // variables at VarLevel and has them replaced at NonVarLevel.
  const UnblockCache::Key key{valueNodeAddress(value), static_cast<int>(depth)};
  // The result is copied out at once, since a later insert may move the entries and leave the
  // pointer dangling.
  if (const StdValue* kept = cache->find(key)) return *kept;
  const std::uint64_t applicationsBefore = cache->networkApplications;
  logUnblockEntry(env, value);
  StdValue result = logUnblockExit(env, dispatchRat(env, actions, depth, value, view));
  // If the count was 3 before the walk and is 4 now, a network was applied and the result is
  // dropped. A cache hit inside the walk cannot hide an application, because walks that made one
  // are not kept.
  if (cache->networkApplications == applicationsBefore) cache->insert(key, UnblockCache::Entry{value, result});
  return result;
}

StdValue unblockBoolExpr(const UnblockEnv& env, const StdValue& value) {
  logDebugM(env.logger, LoggingLevel::MaxDetail,
            [&] { return platform::hardline() + text("unblocking '") + friendly(env, value) + text("'"); });
  // Indents the whole walk under the heading; matched by the decrement before the normal return.
  env.logger.incrCallDepth();
  StdValue result = unblockBoolValue(env, value);
  logDebugM(env.logger, LoggingLevel::MaxDetail, [&] { return text("result: '") + friendly(env, result) + text("'"); });
  // No progress means the caller would loop: the result is compared structurally with the input,
  // the shared node first (the usual case), then the read-back expressions, whose nodes carry their
  // hashes.
  const Lv depth(static_cast<std::int64_t>(env.boundCtx().size()));
  // Both values are read back at the same depth, so equal bound variables compare equal. A literal
  // such as `true` comes back from dispatchBool as the same node and therefore ends in this error.
  if (result.sameNode(value) || unnormalise<Builtin>(depth, result) == unnormalise<Builtin>(depth, value)) {
    syntax::developerError(text("Failed to unblock expression: ") + friendly(env, value));
  }
  env.logger.decrCallDepth();
  return result;
}

}  // namespace quorlan::unblock
