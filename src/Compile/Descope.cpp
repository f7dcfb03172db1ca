/*
 * Rebuilds a core expression over the standard builtins as a named syntax tree.
 * `genericDescopeExpr` starts an `ExprDescoper`, whose `go` picks a helper by constructor; the
 * helpers call `go` again on their subterms. The name context travels as an argument and grows
 * only on the way into a binder's body, so sibling subterms never see each other's binders. The
 * helpers at the end serve the walk over values declared in the header.
 */
#include "Compile/Descope.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quorlan {

namespace {

// Built once and shared, so naming a variable allocates no new trail; the location recorded is
// this function, not the place that asked for the name.
const CallTrail& ixTrail() {
  static const CallTrail trail{{"ixToProperName", std::source_location::current()}};
  return trail;
}

const CallTrail& lvTrail() {
  static const CallTrail trail{{"lvToProperName", std::source_location::current()}};
  return trail;
}

// The walk over one expression. Its recursion follows the nesting of the expression, so the
// dispatching step keeps almost nothing on the stack and each constructor's work sits in a
// function of its own; argument lists and record fields are walked in loops.
struct ExprDescoper {
  // Fixed for the whole walk and read only when a bound variable is named.
  VarStrategy strategy;

  // This frame recurs at each nesting level. The helpers are kept from being inlined because their
  // vectors and binders would otherwise enlarge it and lower the depth that fits on the stack.
  syntax::Expr go(const Expr<Builtin>& e, const NameCtx& ctx) const {
    switch (e.kind()) {
      case ExprKind::UnsafeApp:
        return app(*e.asApp(), ctx);
      case ExprKind::Pi:
        return pi(*e.asPi(), ctx);
      case ExprKind::BoundVar:
        return boundVar(*e.asBoundVar(), ctx);
      case ExprKind::Let:
        return let(*e.asLet(), ctx);
      case ExprKind::Lam:
        return lam(*e.asLam(), ctx);
      case ExprKind::Record:
        return record(*e.asRecord(), ctx);
      case ExprKind::RecordAcc:
        return recordAcc(*e.asRecordAcc(), ctx);
      case ExprKind::Meta:
        // A meta that does not pass this test is printed by `leaf` as a bare hole.
        if (isMetaOverContext(e)) return metaOverContext(e, ctx);
        return leaf(e);
      default:
        return leaf(e);
    }
  }

  // Shown as the meta applied to its arguments.
  [[gnu::noinline]] syntax::Expr metaOverContext(const Expr<Builtin>& e, const NameCtx& ctx) const {
    // `app` takes its node by reference, so the expanded expression must stay in this local until
    // the call returns. `asApp` is dereferenced unchecked, which relies on `expandMeta` giving an
    // application for each meta that `isMetaOverContext` accepts.
    Expr<Builtin> expanded = expandMeta(e);
    return app(*expanded.asApp(), ctx);
  }

  // Needs no name context, as none of these constructors holds a bound variable to name.
  [[gnu::noinline]] static syntax::Expr leaf(const Expr<Builtin>& e) {
    switch (e.kind()) {
      case ExprKind::Universe:
        return syntax::mkUniverse(e.asUniverse()->provenance);
      case ExprKind::Builtin:
        return syntax::mkBuiltin(e.asBuiltin()->provenance, e.asBuiltin()->builtin);
      case ExprKind::FreeVar:
        // Only the name part of the identifier is kept, so free variables that differ elsewhere in
        // their identifiers print alike.
        return syntax::mkVar(e.asFreeVar()->provenance, e.asFreeVar()->identifier.name);
      case ExprKind::Hole:
        return syntax::mkHoleExpr(e.asHole()->provenance, e.asHole()->name);
      case ExprKind::Meta:
        // Meta 7 becomes the hole "?7", the same spelling `metaHole` gives in values.
        return syntax::mkHoleExpr(e.asMeta()->provenance, std::string("?") + std::to_string(e.asMeta()->meta.id));
      // `go` sends the compound constructors and bound variables to their own helpers, so they do
      // not arrive here.
      default:
        return syntax::mkUniverse(noProvenance);
    }
  }

  // The type is walked in the context outside the binder, because a binder is not in scope in its
  // own type; callers extend the context for the body alone.
  [[gnu::noinline]] syntax::NamedBinder binder(const ExprBinder<Builtin>& b, const NameCtx& ctx) const {
    return syntax::NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, go(b.type, ctx)};
  }

  [[gnu::noinline]] syntax::Expr app(const node::UnsafeApp<Builtin>& n, const NameCtx& ctx) const {
    syntax::Expr fun = go(n.fun, ctx);
    std::vector<syntax::NamedArg> args;
    args.reserve(n.args.size());
    for (const auto& a : n.args) args.push_back(syntax::NamedArg{a.provenance, a.visibility, a.relevance, go(a.expr, ctx)});
    return syntax::normAppList(std::move(fun), std::move(args));
  }

  [[gnu::noinline]] syntax::Expr pi(const node::Pi<Builtin>& n, const NameCtx& ctx) const {
    syntax::NamedBinder b = binder(n.binder, ctx);
    // Inside the result, index 0 is this binder and the variable that was index 0 outside is index
    // 1. The context is extended from `n.binder` rather than `b`, so it does not matter whether
    // `b` is moved from before or after that argument is evaluated.
    return syntax::mkPi(n.provenance, std::move(b), go(n.result, addNameToContext(ctx, n.binder)));
  }

  [[gnu::noinline]] syntax::Expr boundVar(const node::BoundVar<Builtin>& n, const NameCtx& ctx) const {
    return syntax::mkVar(n.provenance, ixToName(strategy, n.provenance, n.ix, ctx));
  }

  // The bound expression is named outside the binder, the body inside it.
  [[gnu::noinline]] syntax::Expr let(const node::Let<Builtin>& n, const NameCtx& ctx) const {
    syntax::Expr bound = go(n.bound, ctx);
    syntax::NamedBinder b = binder(n.binder, ctx);
    return syntax::mkLet(n.provenance, std::move(bound), std::move(b), go(n.body, addNameToContext(ctx, n.binder)));
  }

  [[gnu::noinline]] syntax::Expr lam(const node::Lam<Builtin>& n, const NameCtx& ctx) const {
    syntax::NamedBinder b = binder(n.binder, ctx);
    return syntax::mkLam(n.provenance, std::move(b), go(n.body, addNameToContext(ctx, n.binder)));
  }

  [[gnu::noinline]] syntax::Expr record(const node::Record<Builtin>& n, const NameCtx& ctx) const {
    std::vector<std::pair<FieldName, syntax::Expr>> fields;
    fields.reserve(n.fields.size());
    // Each value is walked in the same context, as fields do not bind one another, and the fields
    // keep their order.
    for (const auto& [name, value] : n.fields) fields.emplace_back(name, go(value, ctx));
    return syntax::mkRecord(n.provenance, std::move(fields));
  }

  [[gnu::noinline]] syntax::Expr recordAcc(const node::RecordAcc<Builtin>& n, const NameCtx& ctx) const {
    return syntax::mkRecordAcc(n.provenance, go(n.record, ctx), n.field);
  }
};

}  // namespace

syntax::Name ixToName(VarStrategy strategy, const Provenance& p, Ix ix, const NameCtx& ctx) {
  // Returning before the lookup is what lets naive descoping run with an empty context: index 2
  // gives "𝓲2" whatever is in scope.
  if (strategy == VarStrategy::Naive) return std::string("𝓲") + std::to_string(ix.unIx);
  return ixToProperName(ixTrail(), p, ix, ctx);
}

syntax::Name lvToName(VarStrategy strategy, Lv lv, const NameCtx& ctx) {
  if (strategy == VarStrategy::Naive) return std::string("𝓵") + std::to_string(lv.unLv);
  // A level comes from a value and carries no provenance, so a failed lookup reports none.
  return lvToProperName(lvTrail(), noProvenance, lv, ctx);
}

syntax::Expr genericDescopeExpr(VarStrategy strategy, const NameCtx& ctx, const Expr<Builtin>& e) {
  return ExprDescoper{strategy}.go(e, ctx);
}

namespace detail {

syntax::Expr environmentMarker() {
  // Built on the first call; later calls return copies of the same variable node, which heads the
  // printed form of a closure.
  static const syntax::Expr marker = syntax::mkVar(noProvenance, "ENV");
  return marker;
}

syntax::Expr metaHole(MetaID m) { return syntax::mkHoleExpr(noProvenance, std::string("?") + std::to_string(m.id)); }

}  // namespace detail

}  // namespace quorlan
