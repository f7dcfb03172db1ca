#pragma once
// Descoping: core expressions and values back into the syntax library's named tree over the
// standard builtins, so that they print as the user would write them. Bound variables get their
// names from a name context, or in the naive strategy are shown by index ("𝓲n") or level ("𝓵n").
//
// Every vocabulary is converted to the standard one first (`convertBuiltin`), so the
// vocabulary-specific templates below only convert and then call the standard-vocabulary walks,
// which are compiled once in Descope.cpp.

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "Compile/Context/Name.hpp"
#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Expr.hpp"

namespace quorlan {

// How bound variables are named: from the name context, or by their index or level.
enum class VarStrategy { Named, Naive };

// A vocabulary that descoping can print: it converts to the standard builtins.
template <class B>
concept DescopableBuiltin = Vocabulary<B> && ConvertableBuiltin<B, Builtin>;

// The name of the bound variable (p, ix): `ixToProperName` under `Named`, "𝓲" and the index under
// `Naive` (which reads no context and cannot fail).
syntax::Name ixToName(VarStrategy strategy, const Provenance& p, Ix ix, const NameCtx& ctx);
// The same for levels: `lvToProperName` with no provenance, or "𝓵" and the level.
syntax::Name lvToName(VarStrategy strategy, Lv lv, const NameCtx& ctx);

// The named tree of an expression over the standard builtins, in the name context `ctx`.
syntax::Expr genericDescopeExpr(VarStrategy strategy, const NameCtx& ctx, const Expr<Builtin>& e);

// The expression with every builtin converted to the standard vocabulary.
template <DescopableBuiltin B>
Expr<Builtin> toStandardBuiltins(const Expr<B>& e) {
  if constexpr (std::is_same_v<B, Builtin>)
    return e;
  else
    return convertExprBuiltins<B, Builtin>(e);
}

// Bound variables named from `names` (newest first); a variable outside them aborts.
template <DescopableBuiltin B>
syntax::Expr descopeExpr(const Expr<B>& e, const NamedBoundCtx& names) {
  return genericDescopeExpr(VarStrategy::Named, nameContextOf(names), toStandardBuiltins(e));
}

// Bound variables shown by their indices; never fails.
template <DescopableBuiltin B>
syntax::Expr descopeExprNaively(const Expr<B>& e) {
  return genericDescopeExpr(VarStrategy::Naive, NameCtx(), toStandardBuiltins(e));
}

// A closed expression: every bound variable must be bound inside it.
template <DescopableBuiltin B>
syntax::Expr descopeExprInEmptyCtx(const Expr<B>& e) {
  return genericDescopeExpr(VarStrategy::Named, NameCtx(), toStandardBuiltins(e));
}

namespace detail {

syntax::Expr environmentMarker();
syntax::Expr metaHole(MetaID m);

template <DescopableBuiltin B>
struct ValueDescoper {
  VarStrategy strategy;

  syntax::Expr applied(syntax::Expr head, const Spine<B>& spine, const NameCtx& ctx) const {
    std::vector<syntax::NamedArg> args;
    args.reserve(spine.size());
    for (const auto& a : spine) args.push_back(syntax::NamedArg{a.provenance, a.visibility, a.relevance, go(a.expr, ctx)});
    return syntax::normAppList(std::move(head), std::move(args));
  }

  syntax::NamedBinder binder(const ValueBinder<B>& b, const NameCtx& ctx) const {
    return syntax::NamedBinder{b.provenance, b.displayForm, b.visibility, b.relevance, go(b.type, ctx)};
  }

  // "ENV" applied to the environment's values and the body, all under the closure's binder.
  syntax::Expr closure(const ValueBinder<B>& b, const Closure<B>& c, const NameCtx& ctx) const {
    NameCtx inner = addNameToContext(ctx, b);
    std::vector<syntax::NamedArg> args;
    args.reserve(c.env.size() + 1);
    syntax::Expr body = genericDescopeExpr(strategy, inner, toStandardBuiltins(c.body));
    for (const auto& entry : c.env) args.push_back(syntax::explicitArg(go(entry.value, inner)));
    args.push_back(syntax::explicitArg(std::move(body)));
    return syntax::normAppList(environmentMarker(), std::move(args));
  }

  syntax::Expr go(const Value<B>& v, const NameCtx& ctx) const {
    switch (v.kind()) {
      case ValueKind::VUniverse:
        return syntax::mkUniverse(noProvenance);
      case ValueKind::VMeta:
        return applied(metaHole(v.asVMeta()->meta), *MetaSpineView<B>(*v.asVMeta()), ctx);
      case ValueKind::VFreeVar:
        return applied(syntax::mkVar(noProvenance, v.asVFreeVar()->identifier.name), v.asVFreeVar()->spine, ctx);
      case ValueKind::VBoundVar: {
        syntax::Expr head = syntax::mkVar(noProvenance, lvToName(strategy, v.asVBoundVar()->level, ctx));
        return applied(std::move(head), v.asVBoundVar()->spine, ctx);
      }
      case ValueKind::VBuiltin: {
        Expr<Builtin> converted = convertBuiltin<Builtin>(noProvenance, v.asVBuiltin()->builtin);
        syntax::Expr head = genericDescopeExpr(strategy, ctx, converted);
        return applied(std::move(head), v.asVBuiltin()->spine, ctx);
      }
      case ValueKind::VLam: {
        syntax::NamedBinder b = binder(v.asVLam()->binder, ctx);
        return syntax::mkLam(noProvenance, std::move(b), closure(v.asVLam()->binder, v.asVLam()->closure, ctx));
      }
      case ValueKind::VPi: {
        syntax::NamedBinder b = binder(v.asVPi()->binder, ctx);
        return syntax::mkPi(noProvenance, std::move(b), closure(v.asVPi()->binder, v.asVPi()->closure, ctx));
      }
      case ValueKind::VRecord: {
        std::vector<std::pair<FieldName, syntax::Expr>> fields;
        for (const auto& [name, value] : v.asVRecord()->fields.entries()) fields.emplace_back(name, go(value, ctx));
        std::stable_sort(fields.begin(), fields.end(),
                         [](const auto& a, const auto& b) { return a.first.name < b.first.name; });
        return syntax::mkRecord(noProvenance, std::move(fields));
      }
      case ValueKind::VRecordAcc:
        return syntax::mkRecordAcc(noProvenance, go(v.asVRecordAcc()->record, ctx), v.asVRecordAcc()->field);
    }
    return syntax::mkUniverse(noProvenance);
  }
};

}  // namespace detail

// The named tree of a value in the name context `ctx`: heads without provenance, lambdas and Pi
// types with their closures shown as "ENV" applied to the environment's values and the body.
template <DescopableBuiltin B>
syntax::Expr genericDescopeValue(VarStrategy strategy, const NameCtx& ctx, const Value<B>& v) {
  return detail::ValueDescoper<B>{strategy}.go(v, ctx);
}

// Bound variables shown by their levels; never fails.
template <DescopableBuiltin B>
syntax::Expr descopeValueNaively(const Value<B>& v) {
  return genericDescopeValue(VarStrategy::Naive, NameCtx(), v);
}

}  // namespace quorlan
