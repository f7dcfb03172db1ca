#pragma once
// Walks over whole expressions:
//
// - `replace`, the one generic rewriting walk: every pass that rewrites sub-trees (substitution
//   above all) is a function from a sub-expression and its binder depth to an optional
//   replacement;
// - the builtin traversals, which convert an expression from one vocabulary to another
//   (`traverseBuiltinsM`, `mapBuiltins`), and map, replace and fold over the builtins.
//
// Callers' functions run in a fixed order: the function of an application before its arguments,
// arguments first to last, a binder's type before its body, a `Let`'s bound expression before its
// binder. They fail by throwing, which stops the walk there: nothing later in that order runs.
//
// These walks recurse once per level of nesting with small frames (deep enough for the nesting the
// passes meet); `foldBuiltins`, which only reads, uses a work list instead.

#include <optional>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

// ---- replace ----------------------------------------------------------------------------------

namespace detail {

template <Vocabulary B, class F>
Expr<B> replaceAt(const Expr<B>& e, F& fn, Lv depth) {
  if (std::optional<Expr<B>> r = fn(e, depth)) return std::move(*r);
  switch (e.kind()) {
    case ExprKind::UnsafeApp: {
      const auto& n = *e.asApp();
      Expr<B> fun = replaceAt(n.fun, fn, depth);
      bool same = fun.sameNode(n.fun);
      std::vector<ExprArg<B>> args;
      args.reserve(n.args.size());
      for (const auto& a : n.args) {
        Expr<B> x = replaceAt(a.expr, fn, depth);
        same = same && x.sameNode(a.expr);
        args.push_back({a.provenance, a.visibility, a.relevance, std::move(x)});
      }
      if (same) return e;
      return normApp(fun, std::move(args));
    }
    case ExprKind::Pi: {
      const auto& n = *e.asPi();
      Expr<B> type = replaceAt(n.binder.type, fn, depth);
      Expr<B> result = replaceAt(n.result, fn, depth.succ());
      if (type.sameNode(n.binder.type) && result.sameNode(n.result)) return e;
      return Expr<B>::Pi(n.provenance, mapBinderType([&](const Expr<B>&) { return type; }, n.binder), result);
    }
    case ExprKind::Let: {
      const auto& n = *e.asLet();
      Expr<B> bound = replaceAt(n.bound, fn, depth);
      Expr<B> type = replaceAt(n.binder.type, fn, depth);
      Expr<B> body = replaceAt(n.body, fn, depth.succ());
      if (bound.sameNode(n.bound) && type.sameNode(n.binder.type) && body.sameNode(n.body)) return e;
      return Expr<B>::Let(n.provenance, bound, mapBinderType([&](const Expr<B>&) { return type; }, n.binder), body);
    }
    case ExprKind::Lam: {
      const auto& n = *e.asLam();
      Expr<B> type = replaceAt(n.binder.type, fn, depth);
      Expr<B> body = replaceAt(n.body, fn, depth.succ());
      if (type.sameNode(n.binder.type) && body.sameNode(n.body)) return e;
      return Expr<B>::Lam(n.provenance, mapBinderType([&](const Expr<B>&) { return type; }, n.binder), body);
    }
    case ExprKind::Record: {
      const auto& n = *e.asRecord();
      bool same = true;
      ExprFields<B> fields;
      fields.reserve(n.fields.size());
      for (const auto& [name, x] : n.fields) {
        Expr<B> y = replaceAt(x, fn, depth);
        same = same && y.sameNode(x);
        fields.emplace_back(name, std::move(y));
      }
      if (same) return e;
      return Expr<B>::Record(n.provenance, n.identifier, std::move(fields));
    }
    case ExprKind::RecordAcc: {
      const auto& n = *e.asRecordAcc();
      Expr<B> record = replaceAt(n.record, fn, depth);
      if (record.sameNode(n.record)) return e;
      return Expr<B>::RecordAcc(n.provenance, record, n.identifier, n.field);
    }
    default:
      return e;
  }
}

}  // namespace detail

// Rebuilds `e`, asking `fn(subexpression, binderDepth)` at every node, outermost first. A present
// answer replaces that node (its inside is not visited); an absent one keeps the node and visits
// its children, one binder deeper under a binder. The depth starts at `depth`. Applications are
// rebuilt with `normApp`, so a replaced function that is an application absorbs the arguments.
// A node none of whose children changed is returned as the very same node.
template <Vocabulary B, class F>
Expr<B> replace(const Expr<B>& e, F&& fn, Lv depth = Lv(0)) {
  return detail::replaceAt(e, fn, depth);
}

// ---- Builtin traversals -----------------------------------------------------------------------

// A `BuiltinUpdate` from vocabulary A to B is called as
//   update(const Provenance& builtinNodeProvenance, const A& builtin, std::vector<ExprArg<B>> args)
// with the arguments already converted (empty for a bare builtin), and returns the `Expr<B>` that
// replaces the whole application.

template <Vocabulary A, Vocabulary B, class Update>
Expr<B> traverseBuiltinsM(Update&& update, const Expr<A>& e);

template <Vocabulary A, Vocabulary B, class Update>
ExprArg<B> traverseBuiltinsArg(Update&& update, const ExprArg<A>& a) {
  return {a.provenance, a.visibility, a.relevance, traverseBuiltinsM<A, B>(update, a.expr)};
}

template <Vocabulary A, Vocabulary B, class Update>
ExprBinder<B> traverseBuiltinsBinder(Update&& update, const ExprBinder<A>& b) {
  return {b.provenance, b.displayForm, b.visibility, b.relevance, traverseBuiltinsM<A, B>(update, b.type)};
}

template <Vocabulary A, Vocabulary B, class Update>
Expr<B> traverseBuiltinsM(Update&& update, const Expr<A>& e) {
  auto args = [&](const std::vector<ExprArg<A>>& as) {
    std::vector<ExprArg<B>> out;
    out.reserve(as.size());
    for (const auto& a : as) out.push_back(traverseBuiltinsArg<A, B>(update, a));
    return out;
  };
  switch (e.kind()) {
    case ExprKind::Universe: {
      const auto& n = *e.asUniverse();
      return Expr<B>::Universe(n.provenance, n.level);
    }
    case ExprKind::UnsafeApp: {
      const auto& n = *e.asApp();
      if (const auto* b = n.fun.asBuiltin()) {
        std::vector<ExprArg<B>> converted = args(n.args);
        return update(b->provenance, b->builtin, std::move(converted));
      }
      Expr<B> fun = traverseBuiltinsM<A, B>(update, n.fun);
      return normApp(fun, args(n.args));
    }
    case ExprKind::Pi: {
      const auto& n = *e.asPi();
      ExprBinder<B> binder = traverseBuiltinsBinder<A, B>(update, n.binder);
      Expr<B> result = traverseBuiltinsM<A, B>(update, n.result);
      return Expr<B>::Pi(n.provenance, std::move(binder), std::move(result));
    }
    case ExprKind::Builtin: {
      const auto& n = *e.asBuiltin();
      return update(n.provenance, n.builtin, std::vector<ExprArg<B>>{});
    }
    case ExprKind::BoundVar: {
      const auto& n = *e.asBoundVar();
      return Expr<B>::BoundVar(n.provenance, n.ix);
    }
    case ExprKind::FreeVar: {
      const auto& n = *e.asFreeVar();
      return Expr<B>::FreeVar(n.provenance, n.identifier);
    }
    case ExprKind::Hole: {
      const auto& n = *e.asHole();
      return Expr<B>::Hole(n.provenance, n.name);
    }
    case ExprKind::Meta: {
      const auto& n = *e.asMeta();
      return Expr<B>::Meta(n.provenance, n.meta);
    }
    case ExprKind::Let: {
      const auto& n = *e.asLet();
      Expr<B> bound = traverseBuiltinsM<A, B>(update, n.bound);
      ExprBinder<B> binder = traverseBuiltinsBinder<A, B>(update, n.binder);
      Expr<B> body = traverseBuiltinsM<A, B>(update, n.body);
      return Expr<B>::Let(n.provenance, std::move(bound), std::move(binder), std::move(body));
    }
    case ExprKind::Lam: {
      const auto& n = *e.asLam();
      ExprBinder<B> binder = traverseBuiltinsBinder<A, B>(update, n.binder);
      Expr<B> body = traverseBuiltinsM<A, B>(update, n.body);
      return Expr<B>::Lam(n.provenance, std::move(binder), std::move(body));
    }
    case ExprKind::Record: {
      const auto& n = *e.asRecord();
      ExprFields<B> fields =
          syntax::traverseRecordFields([&](const Expr<A>& x) { return traverseBuiltinsM<A, B>(update, x); }, n.fields);
      return Expr<B>::Record(n.provenance, n.identifier, std::move(fields));
    }
    case ExprKind::RecordAcc: {
      const auto& n = *e.asRecordAcc();
      Expr<B> record = traverseBuiltinsM<A, B>(update, n.record);
      return Expr<B>::RecordAcc(n.provenance, std::move(record), n.identifier, n.field);
    }
  }
  return Expr<B>::Hole(noProvenance, "");  // unreachable: every constructor is handled above
}

// The same traversal with an update that has no effects.
template <Vocabulary A, Vocabulary B, class Update>
Expr<B> mapBuiltins(Update&& update, const Expr<A>& e) {
  return traverseBuiltinsM<A, B>(update, e);
}

// Rebuilds what the traversal took apart: the builtin alone, or applied to the arguments.
template <Vocabulary B>
Expr<B> noOpBuiltinUpdate(const Provenance& p, const B& builtin, std::vector<ExprArg<B>> args) {
  Expr<B> fun = Expr<B>::Builtin(p, builtin);
  if (args.empty()) return fun;
  return Expr<B>::UnsafeApp(std::move(fun), std::move(args));
}

// Applies `f` (A to B) to the builtin of every `Builtin` node, keeping everything else, including
// provenances and the shape of every application (nothing is merged).
template <Vocabulary A, Vocabulary B, class F>
Expr<B> transformBuiltins(F&& f, const Expr<A>& e) {
  auto sub = [&](const Expr<A>& x) { return transformBuiltins<A, B>(f, x); };
  auto binder = [&](const ExprBinder<A>& b) { return mapBinderType(sub, b); };
  switch (e.kind()) {
    case ExprKind::UnsafeApp: {
      const auto& n = *e.asApp();
      Expr<B> fun = sub(n.fun);
      return Expr<B>::UnsafeApp(std::move(fun), syntax::traverseArgs(sub, n.args));
    }
    case ExprKind::Pi: {
      const auto& n = *e.asPi();
      ExprBinder<B> b = binder(n.binder);
      return Expr<B>::Pi(n.provenance, std::move(b), sub(n.result));
    }
    case ExprKind::Builtin: {
      const auto& n = *e.asBuiltin();
      return Expr<B>::Builtin(n.provenance, f(n.builtin));
    }
    case ExprKind::Let: {
      const auto& n = *e.asLet();
      Expr<B> bound = sub(n.bound);
      ExprBinder<B> b = binder(n.binder);
      return Expr<B>::Let(n.provenance, std::move(bound), std::move(b), sub(n.body));
    }
    case ExprKind::Lam: {
      const auto& n = *e.asLam();
      ExprBinder<B> b = binder(n.binder);
      return Expr<B>::Lam(n.provenance, std::move(b), sub(n.body));
    }
    case ExprKind::Record: {
      const auto& n = *e.asRecord();
      return Expr<B>::Record(n.provenance, n.identifier, syntax::traverseRecordFields(sub, n.fields));
    }
    case ExprKind::RecordAcc: {
      const auto& n = *e.asRecordAcc();
      return Expr<B>::RecordAcc(n.provenance, sub(n.record), n.identifier, n.field);
    }
    default:
      // The leaves hold no builtin: only the vocabulary parameter changes.
      return traverseBuiltinsM<A, B>(
          [](const Provenance& p, const A&, std::vector<ExprArg<B>>) { return Expr<B>::Hole(p, ""); }, e);
  }
}

// Puts one value of B in every `Builtin` node.
template <Vocabulary A, Vocabulary B>
Expr<B> replaceBuiltins(const B& value, const Expr<A>& e) {
  return transformBuiltins<A, B>([&](const A&) { return value; }, e);
}

// Combines every builtin occurrence, in visiting order, into `acc` with `combine(acc, builtin)`;
// an expression without builtins gives `acc` unchanged.
template <Vocabulary B, class Acc, class Combine>
Acc foldBuiltins(Combine&& combine, Acc acc, const Expr<B>& e) {
  std::vector<const Expr<B>*> work{&e};
  while (!work.empty()) {
    const Expr<B>* x = work.back();
    work.pop_back();
    // Children are pushed last first, so they are taken first to last.
    switch (x->kind()) {
      case ExprKind::UnsafeApp: {
        const auto& n = *x->asApp();
        for (std::size_t i = n.args.size(); i-- > 0;) work.push_back(&n.args[i].expr);
        work.push_back(&n.fun);
        break;
      }
      case ExprKind::Pi: {
        const auto& n = *x->asPi();
        work.push_back(&n.result);
        work.push_back(&n.binder.type);
        break;
      }
      case ExprKind::Builtin:
        acc = combine(std::move(acc), x->asBuiltin()->builtin);
        break;
      case ExprKind::Let: {
        const auto& n = *x->asLet();
        work.push_back(&n.body);
        work.push_back(&n.binder.type);
        work.push_back(&n.bound);
        break;
      }
      case ExprKind::Lam: {
        const auto& n = *x->asLam();
        work.push_back(&n.body);
        work.push_back(&n.binder.type);
        break;
      }
      case ExprKind::Record: {
        const auto& n = *x->asRecord();
        for (std::size_t i = n.fields.size(); i-- > 0;) work.push_back(&n.fields[i].second);
        break;
      }
      case ExprKind::RecordAcc:
        work.push_back(&x->asRecordAcc()->record);
        break;
      default:
        break;
    }
  }
  return acc;
}

}  // namespace quorlan
