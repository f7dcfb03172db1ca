#include "Backend/Queries/Unblock/Purify.hpp"

#include <string_view>

#include "Compile/LiftIf.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"
#include "Syntax/Error.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::unblock {

namespace {
using platform::Doc;
using platform::text;
using syntax::ComparisonOp;

// The heading of a pass, built only when it is logged: the purification runs once per assertion.
Doc passHeading(Logger& logger, std::string_view name) {
  return shouldLog(logger, LoggingLevel::MaxDetail) ? text(name) : platform::empty();
}

// The builtin function the value applies, if it is one: read from the head alone, without a view.
const syntax::BuiltinFunction* headFunction(const StdValue& v) {
  const auto* app = v.asVBuiltin();
  return app ? std::get_if<syntax::BuiltinFunction>(&app->builtin) : nullptr;
}

// Whether the value is a minimum or maximum applied to its arguments: the only values whose view
// can be `VMinRatTensor` or `VMaxRatTensor`.
bool headedByMinOrMax(const StdValue& v) {
  const syntax::BuiltinFunction* f = headFunction(v);
  return f && (std::holds_alternative<syntax::Min>(*f) || std::holds_alternative<syntax::Max>(*f));
}
}  // namespace

StdValue impurityToBoolValue(Logger& logger, const NamedBoundCtx& ctx, const Impurity& impurity) {
  if (const auto* i = std::get_if<LiftedIf>(&impurity)) return lift_if::unfoldIf(logger, ctx, i->args);
  const auto& m = std::get<LiftedMinMax>(impurity);
  if (m.op == ComparisonOp::Eq || m.op == ComparisonOp::Ne) {
    syntax::developerError(text("Support for min/max with ") + syntax::prettyComparisonOp(m.op) +
                           text(" not yet implemented"));
  }
  // Splitting min(a, b) <= c into (a <= c) or (b <= c) is sound only for scalars: over tensors it
  // would read "all of a, or all of b" where each element may take its own side.
  std::optional<std::vector<std::int64_t>> ds = getDims(m.minMax.tensorOp2Dims.expr);
  if (!ds || !ds->empty()) syntax::developerError(text("Support for min/max over tensors not yet implemented"));
  const Arg<StdValue>& d = m.minMax.tensorOp2Dims;
  StdValue first = fromBoolValue(VCompareRatTensorPointwise{m.op, TensorOp2Args<StdValue>{d, m.minMax.tensorOp2Arg1, m.other}});
  StdValue second = fromBoolValue(VCompareRatTensorPointwise{m.op, TensorOp2Args<StdValue>{d, m.minMax.tensorOp2Arg2, m.other}});
  const bool below = m.op == ComparisonOp::Le || m.op == ComparisonOp::Lt;
  TensorOp2Args<StdValue> both{d, std::move(first), std::move(second)};
  // min below c: one of them is; max below c: both are. Above c the other way round.
  return below == m.isMin ? evalOr<Builtin>(logger, both) : evalAnd<Builtin>(logger, both);
}

PurifyResult tryPurifyAssertion(const UnblockEnv& env, UnblockingActions actions, ComparisonOp op,
                                const TensorOp2Args<StdValue>& args) {
  Logger& logger = env.logger;
  return logCompilerPass(logger, LoggingLevel::MaxDetail, passHeading(logger, "purification"), [&]() -> PurifyResult {
    UnblockCache cache;
    actions.cache = &cache;
    StdValue lhs = unblockRatTensorValue(env, actions, Depth::VarLevel, args.tensorOp2Arg1);
    StdValue rhs = unblockRatTensorValue(env, actions, Depth::VarLevel, args.tensorOp2Arg2);
    StdValue evaluated = lift_if::liftIf(lhs, [&](const StdValue& l) {
      return lift_if::liftIf(rhs, [&](const StdValue& r) {
        return evalCompareRatTensor<Builtin>(logger, op, TensorOp2Args<StdValue>{args.tensorOp2Dims, l, r});
      });
    });
    logDebugM(logger, LoggingLevel::MaxDetail,
              [&] { return text("result: ") + prettyWith(PrintMode::Friendly, evaluated, env.boundCtx()); });

    auto impure = [&](const Impurity& impurity) -> PurifyResult {
      logDebugM(logger, LoggingLevel::MaxDetail, [] { return text("status: impure"); });
      return impurityToBoolValue(logger, env.boundCtx(), impurity);
    };
    // A comparison of tensors that evaluation pushed into the elements of a stack or a literal is
    // a tensor of element comparisons: the assertion is that all of them hold.
    // (A pointwise comparison, the usual result, is none of the forms of a boolean tensor.)
    const syntax::BuiltinFunction* head = headFunction(evaluated);
    const bool comparison = head && std::holds_alternative<syntax::CompareRatTensorPointwise>(*head);
    if (std::optional<BoolTensorValue> elements = comparison ? std::nullopt : toBoolTensorValue(evaluated)) {
      const auto* literal = std::get_if<VBoolTensorLiteral>(&*elements);
      if (!literal || !literal->tensor.shape().empty()) {
        logDebugM(logger, LoggingLevel::MaxDetail, [] { return text("status: impure"); });
        return evalReduceAndTensor<Builtin>(
            logger, TensorOp2Args<StdValue>{args.tensorOp2Dims, IBoolLiteral<StdValue>(true), evaluated});
      }
    }
    BoolValue view = toBoolValue(evaluated);
    if (auto* c = std::get_if<VCompareRatTensorPointwise>(&view)) {
      const StdValue& l = c->args.tensorOp2Arg1;
      const StdValue& r = c->args.tensorOp2Arg2;
      // A minimum on the left first, then on the right, then a maximum on the left, then on the
      // right. Only a side headed by a minimum or maximum can be one, so only such a side is read.
      const bool lm = headedByMinOrMax(l);
      const bool rm = headedByMinOrMax(r);
      if (lm || rm) {
        const RatTensorValue lv = toRatTensorValue(l);
        const RatTensorValue rv = toRatTensorValue(r);
        if (auto* m = std::get_if<VMinRatTensor>(&lv)) return impure(LiftedMinMax{true, m->args, c->op, r});
        if (auto* m = std::get_if<VMinRatTensor>(&rv)) return impure(LiftedMinMax{true, m->args, syntax::flipOrder(c->op), l});
        if (auto* m = std::get_if<VMaxRatTensor>(&lv)) return impure(LiftedMinMax{false, m->args, c->op, r});
        if (auto* m = std::get_if<VMaxRatTensor>(&rv)) return impure(LiftedMinMax{false, m->args, syntax::flipOrder(c->op), l});
      }
      logDebugM(logger, LoggingLevel::MaxDetail, [] { return text("status: pure"); });
      return std::move(c->args);
    }
    if (auto* i = std::get_if<VBoolIf>(&view)) return impure(LiftedIf{i->args});
    // The comparison decided outright (for instance a sum over no elements against a constant):
    // a literal that the caller compiles to a trivial result.
    if (std::holds_alternative<VBoolLiteral>(view)) {
      logDebugM(logger, LoggingLevel::MaxDetail, [] { return text("status: pure"); });
      return evaluated;
    }
    syntax::unexpectedExprError("purification", prettyVerbose(evaluated));
  });
}

}  // namespace quorlan::unblock
