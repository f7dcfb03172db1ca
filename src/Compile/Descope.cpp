#include "Compile/Descope.hpp"

#include <string>
#include <utility>
#include <vector>

namespace quorlan {

namespace {

const CallTrail& ixTrail() {
  static const CallTrail trail{{"ixToProperName", std::source_location::current()}};
  return trail;
}

const CallTrail& lvTrail() {
  static const CallTrail trail{{"lvToProperName", std::source_location::current()}};
  return trail;
}

// The walk over one expression. Its recursion follows the nesting of the expression, so each step
// keeps a small frame; argument lists and record fields are walked in loops.
struct ExprDescoper {
  VarStrategy strategy;

  syntax::NamedBinder binder(const ExprBinder<Builtin>& b, const NameCtx& ctx) const {
    return syntax::NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, go(b.type, ctx)};
  }

  syntax::Expr go(const Expr<Builtin>& e, const NameCtx& ctx) const {
    switch (e.kind()) {
      case ExprKind::Universe:
        return syntax::mkUniverse(e.asUniverse()->provenance);
      case ExprKind::UnsafeApp: {
        const auto* app = e.asApp();
        syntax::Expr fun = go(app->fun, ctx);
        std::vector<syntax::NamedArg> args;
        args.reserve(app->args.size());
        for (const auto& a : app->args)
          args.push_back(syntax::NamedArg{a.provenance, a.visibility, a.relevance, go(a.expr, ctx)});
        return syntax::normAppList(std::move(fun), std::move(args));
      }
      case ExprKind::Pi: {
        const auto* pi = e.asPi();
        syntax::NamedBinder b = binder(pi->binder, ctx);
        return syntax::mkPi(pi->provenance, std::move(b), go(pi->result, addNameToContext(ctx, pi->binder)));
      }
      case ExprKind::Builtin:
        return syntax::mkBuiltin(e.asBuiltin()->provenance, e.asBuiltin()->builtin);
      case ExprKind::BoundVar: {
        const auto* v = e.asBoundVar();
        return syntax::mkVar(v->provenance, ixToName(strategy, v->provenance, v->ix, ctx));
      }
      case ExprKind::FreeVar:
        return syntax::mkVar(e.asFreeVar()->provenance, e.asFreeVar()->identifier.name);
      case ExprKind::Hole:
        return syntax::mkHoleExpr(e.asHole()->provenance, e.asHole()->name);
      case ExprKind::Meta:
        return syntax::mkHoleExpr(e.asMeta()->provenance, std::string("?") + std::to_string(e.asMeta()->meta.id));
      case ExprKind::Let: {
        const auto* let = e.asLet();
        syntax::Expr bound = go(let->bound, ctx);
        syntax::NamedBinder b = binder(let->binder, ctx);
        return syntax::mkLet(let->provenance, std::move(bound), std::move(b),
                             go(let->body, addNameToContext(ctx, let->binder)));
      }
      case ExprKind::Lam: {
        const auto* lam = e.asLam();
        syntax::NamedBinder b = binder(lam->binder, ctx);
        return syntax::mkLam(lam->provenance, std::move(b), go(lam->body, addNameToContext(ctx, lam->binder)));
      }
      case ExprKind::Record: {
        const auto* r = e.asRecord();
        std::vector<std::pair<FieldName, syntax::Expr>> fields;
        fields.reserve(r->fields.size());
        for (const auto& [name, value] : r->fields) fields.emplace_back(name, go(value, ctx));
        return syntax::mkRecord(r->provenance, std::move(fields));
      }
      case ExprKind::RecordAcc: {
        const auto* r = e.asRecordAcc();
        return syntax::mkRecordAcc(r->provenance, go(r->record, ctx), r->field);
      }
    }
    return syntax::mkUniverse(noProvenance);
  }
};

}  // namespace

syntax::Name ixToName(VarStrategy strategy, const Provenance& p, Ix ix, const NameCtx& ctx) {
  if (strategy == VarStrategy::Naive) return std::string("𝓲") + std::to_string(ix.unIx);
  return ixToProperName(ixTrail(), p, ix, ctx);
}

syntax::Name lvToName(VarStrategy strategy, Lv lv, const NameCtx& ctx) {
  if (strategy == VarStrategy::Naive) return std::string("𝓵") + std::to_string(lv.unLv);
  return lvToProperName(lvTrail(), noProvenance, lv, ctx);
}

syntax::Expr genericDescopeExpr(VarStrategy strategy, const NameCtx& ctx, const Expr<Builtin>& e) {
  return ExprDescoper{strategy}.go(e, ctx);
}

namespace detail {

syntax::Expr environmentMarker() {
  static const syntax::Expr marker = syntax::mkVar(noProvenance, "ENV");
  return marker;
}

syntax::Expr metaHole(MetaID m) { return syntax::mkHoleExpr(noProvenance, std::string("?") + std::to_string(m.id)); }

}  // namespace detail

}  // namespace quorlan
