/*
 * Takes applied conditionals apart, puts them together again and rewrites boolean ones into
 * connectives. `matchIIf` and `mkIIf` must agree on the order of the four spine slots, because the
 * lifting templates split a conditional with one and rebuild it with the other.
 */
#include "Compile/LiftIf.hpp"

#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan::lift_if {

std::optional<IIf> matchIIf(const StdValue& v) {
  const auto* b = v.asVBuiltin();
  // A conditional with fewer or more arguments does not match, since the view has no place for a
  // missing or extra one.
  if (!b || b->spine.size() != 4) return std::nullopt;
  const auto* f = std::get_if<syntax::BuiltinFunction>(&b->builtin);
  if (!f || !std::holds_alternative<syntax::If>(*f)) return std::nullopt;
  return IIf{b->spine[0], b->spine[1], b->spine[2].expr, b->spine[3].expr};
}

StdValue mkIIf(const IIf& view) {
  return StdValue::VBuiltin(syntax::BuiltinFunction{syntax::If{}},
                            StdSpine{view.type, view.condition, syntax::explicitArg(view.thenBranch),
                                     syntax::explicitArg(view.elseBranch)});
}

namespace detail {

// An empty dimension list is the shape of a single element.
ValueArg<Builtin> rankZeroDims() {
  return ValueArg<Builtin>{noProvenance, syntax::implicitArgVisibility, Relevance::Irrelevant,
                           mkDims<StdValue>(std::vector<std::int64_t>{})};
}

StdValue unfoldIfLogged(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args, const char* word) {
  ValueArg<Builtin> dims = rankZeroDims();
  // The condition guards one branch and its negation the other: with c true, (true and x) or
  // (false and y) reduces to x.
  StdValue a = evalAnd<Builtin>(logger, TensorOp2Args<StdValue>{dims, args.ifCond, args.ifArg1});
  StdValue n = evalNot<Builtin>(logger, TensorOp1Args<StdValue>{dims, args.ifCond});
  StdValue b = evalAnd<Builtin>(logger, TensorOp2Args<StdValue>{dims, n, args.ifArg2});
  StdValue r = evalOr<Builtin>(logger, TensorOp2Args<StdValue>{dims, a, b});
  logDebugM(logger, LoggingLevel::MaxDetail,
            [&] { return platform::text(std::string(word) + " ") + prettyWith(PrintMode::Friendly, r, ctx); });
  return r;
}

}  // namespace detail

StdValue unfoldIf(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args) {
  return detail::unfoldIfLogged(logger, ctx, args, "unfold-if");
}

}  // namespace quorlan::lift_if
