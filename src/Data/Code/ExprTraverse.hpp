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
// passes meet); `forEachSubExpr` (and `foldBuiltins` on it), which only read, use a work list
// instead.

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Syntax/Record.hpp"

namespace quorlan {

// ---- replace ----------------------------------------------------------------------------------

namespace detail {

// The walks below recurse once per level of nesting. To keep each level's stack frame small, the
// dispatching function holds almost nothing, each constructor's step is a function of its own,
// and rebuilding a node (with its temporaries) happens in yet another one, after the recursion.

// The arguments of `n` before position `i`, kept, in a list with room for all of them: the
// rebuilt arguments of an application whose argument `i` is the first to change.
template <Vocabulary B>
[[gnu::noinline]] void startArgs(const node::UnsafeApp<B>& n, std::size_t i, std::vector<ExprArg<B>>& args) {
  args.reserve(n.args.size());
  args.insert(args.end(), n.args.begin(), n.args.begin() + static_cast<std::ptrdiff_t>(i));
}

// Argument `i` of `n` with the expression `e` appended to `args`.
template <Vocabulary B>
[[gnu::noinline]] void appendArg(const node::UnsafeApp<B>& n, std::size_t i, Expr<B>& e, std::vector<ExprArg<B>>& args) {
  args.push_back({n.args[i].provenance, n.args[i].visibility, n.args[i].relevance, std::move(e)});
}

// `fun` applied to the arguments of `n` as they are.
template <Vocabulary B>
[[gnu::noinline]] Expr<B> rebuildAppFun(const node::UnsafeApp<B>& n, const Expr<B>& fun) {
  return normApp(fun, n.args);
}

// Rebuilds a Pi, Lam or Let with new parts (`bound` only for a Let).
template <Vocabulary B>
[[gnu::noinline]] Expr<B> rebuildBinding(const Expr<B>& e, const Expr<B>* bound, const Expr<B>& type, const Expr<B>& body) {
  auto withType = [&](const ExprBinder<B>& b) {
    return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, type};
  };
  if (const auto* pi = e.asPi()) return Expr<B>::Pi(pi->provenance, withType(pi->binder), body);
  if (const auto* lam = e.asLam()) return Expr<B>::Lam(lam->provenance, withType(lam->binder), body);
  const auto& let = *e.asLet();
  return Expr<B>::Let(let.provenance, *bound, withType(let.binder), body);
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> rebuildRecord(const node::Record<B>& n, std::vector<Expr<B>>& values) {
  ExprFields<B> fields;
  fields.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) fields.emplace_back(n.fields[i].first, std::move(values[i]));
  return Expr<B>::Record(n.provenance, n.identifier, std::move(fields));
}

template <Vocabulary B>
[[gnu::noinline]] Expr<B> rebuildRecordAcc(const node::RecordAcc<B>& n, const Expr<B>& record) {
  return Expr<B>::RecordAcc(n.provenance, record, n.identifier, n.field);
}

// The parts of a Pi, Lam or Let: the bound expression (Let only), the binder, the body.
template <Vocabulary B>
struct BindingParts {
  const Expr<B>* bound;
  const ExprBinder<B>* binder;
  const Expr<B>* body;
};
template <Vocabulary B>
BindingParts<B> bindingParts(const Expr<B>& e) {
  if (const auto* pi = e.asPi()) return {nullptr, &pi->binder, &pi->result};
  if (const auto* lam = e.asLam()) return {nullptr, &lam->binder, &lam->body};
  const auto& let = *e.asLet();
  return {&let.bound, &let.binder, &let.body};
}

template <Vocabulary B, class F>
Expr<B> replaceAt(const Expr<B>& e, F& fn, Lv depth);

template <Vocabulary B, class F>
[[gnu::noinline]] std::optional<Expr<B>> askReplacement(F& fn, const Expr<B>& e, Lv depth) {
  return fn(e, depth);
}

// The arguments are rebuilt only from the first one that changes on (the ones before it copied
// then), so an application none of whose arguments changes costs no list.
template <Vocabulary B, class F>
[[gnu::noinline]] Expr<B> replaceInApp(const Expr<B>& e, F& fn, Lv depth) {
  const auto& n = *e.asApp();
  Expr<B> fun = replaceAt(n.fun, fn, depth);
  std::vector<ExprArg<B>> args;  // empty until an argument changes
  for (std::size_t i = 0; i < n.args.size(); ++i) {
    Expr<B> a = replaceAt(n.args[i].expr, fn, depth);
    if (args.empty()) {
      if (a.sameNode(n.args[i].expr)) continue;
      startArgs(n, i, args);
    }
    appendArg(n, i, a, args);
  }
  if (!args.empty()) return normApp(fun, std::move(args));
  if (fun.sameNode(n.fun)) return e;
  return rebuildAppFun(n, fun);
}

template <Vocabulary B, class F>
[[gnu::noinline]] Expr<B> replaceInBinding(const Expr<B>& e, F& fn, Lv depth) {
  BindingParts<B> parts = bindingParts(e);
  std::optional<Expr<B>> bound;
  if (parts.bound) bound = replaceAt(*parts.bound, fn, depth);
  Expr<B> type = replaceAt(parts.binder->type, fn, depth);
  Expr<B> body = replaceAt(*parts.body, fn, depth.succ());
  if ((!bound || bound->sameNode(*parts.bound)) && type.sameNode(parts.binder->type) && body.sameNode(*parts.body))
    return e;
  return rebuildBinding(e, bound ? &*bound : nullptr, type, body);
}

template <Vocabulary B, class F>
[[gnu::noinline]] Expr<B> replaceInRecord(const Expr<B>& e, F& fn, Lv depth) {
  const auto& n = *e.asRecord();
  bool same = true;
  std::vector<Expr<B>> values;
  values.reserve(n.fields.size());
  for (const auto& f : n.fields) {
    values.push_back(replaceAt(f.second, fn, depth));
    same = same && values.back().sameNode(f.second);
  }
  if (same) return e;
  return rebuildRecord(n, values);
}

template <Vocabulary B, class F>
[[gnu::noinline]] Expr<B> replaceInRecordAcc(const Expr<B>& e, F& fn, Lv depth) {
  const auto& n = *e.asRecordAcc();
  Expr<B> record = replaceAt(n.record, fn, depth);
  if (record.sameNode(n.record)) return e;
  return rebuildRecordAcc(n, record);
}

template <Vocabulary B, class F>
Expr<B> replaceAt(const Expr<B>& e, F& fn, Lv depth) {
  if (std::optional<Expr<B>> r = askReplacement(fn, e, depth)) return std::move(*r);
  switch (e.kind()) {
    case ExprKind::UnsafeApp:
      return replaceInApp(e, fn, depth);
    case ExprKind::Pi:
    case ExprKind::Lam:
    case ExprKind::Let:
      return replaceInBinding(e, fn, depth);
    case ExprKind::Record:
      return replaceInRecord(e, fn, depth);
    case ExprKind::RecordAcc:
      return replaceInRecordAcc(e, fn, depth);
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

namespace detail {

// The walk of the builtin traversals. With `keepShape`, every application keeps its shape (the
// function is converted like any other sub-expression, nothing is merged); without, an
// application of a builtin goes to the update whole, and the others are rebuilt with `normApp`.
template <Vocabulary A, Vocabulary B, class Update, bool keepShape>
struct BuiltinWalk {
  Update& update;
  // Within one vocabulary, a node none of whose parts changed is kept as the very same node
  // rather than rebuilt, and so are the leaves.
  static constexpr bool sameVocabulary = std::is_same_v<A, B>;

  // An update may tell which builtins it leaves as they are, with `keeps(provenance, builtin)`.
  // Within one vocabulary, such an occurrence whose arguments did not change is then kept too.
  template <class P>
  bool kept(const P& p, const A& b) const {
    if constexpr (sameVocabulary && requires { { update.keeps(p, b) } -> std::convertible_to<bool>; })
      return update.keeps(p, b);
    else
      return false;
  }

  static bool unchanged(const std::vector<ExprArg<A>>& before, const std::vector<ExprArg<B>>& after) {
    for (std::size_t i = 0; i < before.size(); ++i)
      if (!after[i].expr.sameNode(before[i].expr)) return false;
    return true;
  }

  Expr<B> operator()(const Expr<A>& e) const {
    switch (e.kind()) {
      case ExprKind::UnsafeApp:
        return app(e);
      case ExprKind::Pi:
      case ExprKind::Lam:
      case ExprKind::Let:
        return binding(e);
      case ExprKind::Builtin:
        return builtin(e);
      case ExprKind::Record:
        return record(e);
      case ExprKind::RecordAcc:
        return recordAcc(e);
      default:
        return leaf(e);
    }
  }

  [[gnu::noinline]] Expr<B> builtin(const Expr<A>& e) const {
    const auto& n = *e.asBuiltin();
    if constexpr (sameVocabulary) {
      if (kept(n.provenance, n.builtin)) return e;
    }
    return update(n.provenance, n.builtin, std::vector<ExprArg<B>>{});
  }

  [[gnu::noinline]] std::vector<ExprArg<B>> args(const std::vector<ExprArg<A>>& as) const {
    std::vector<ExprArg<B>> out;
    out.reserve(as.size());
    for (const auto& a : as) {
      Expr<B> x = (*this)(a.expr);
      out.push_back(ExprArg<B>{a.provenance, a.visibility, a.relevance, std::move(x)});
    }
    return out;
  }

  [[gnu::noinline]] Expr<B> app(const Expr<A>& e) const {
    const auto& n = *e.asApp();
    if constexpr (!keepShape) {
      if (const auto* b = n.fun.asBuiltin()) {
        std::vector<ExprArg<B>> converted = args(n.args);
        if constexpr (sameVocabulary) {
          if (!n.args.empty() && kept(b->provenance, b->builtin) && unchanged(n.args, converted)) return e;
        }
        return update(b->provenance, b->builtin, std::move(converted));
      }
    }
    Expr<B> fun = (*this)(n.fun);
    std::vector<ExprArg<B>> converted = args(n.args);
    if constexpr (sameVocabulary) {
      // Rebuilding would give the same node unless `normApp` flattens a nested application.
      if (fun.sameNode(n.fun) && unchanged(n.args, converted) && (keepShape || (!n.args.empty() && !n.fun.asApp())))
        return e;
    }
    if constexpr (keepShape)
      return Expr<B>::UnsafeApp(std::move(fun), std::move(converted));
    else
      return normApp(fun, std::move(converted));
  }

  [[gnu::noinline]] Expr<B> binding(const Expr<A>& e) const {
    BindingParts<A> parts = bindingParts(e);
    std::optional<Expr<B>> bound;
    if (parts.bound) bound = (*this)(*parts.bound);
    Expr<B> type = (*this)(parts.binder->type);
    Expr<B> body = (*this)(*parts.body);
    if constexpr (sameVocabulary) {
      if ((!bound || bound->sameNode(*parts.bound)) && type.sameNode(parts.binder->type) && body.sameNode(*parts.body))
        return e;
    }
    return rebuild(e, bound, type, body);
  }

  [[gnu::noinline]] static Expr<B> rebuild(const Expr<A>& e, std::optional<Expr<B>>& bound, Expr<B>& type, Expr<B>& body) {
    auto withType = [&](const ExprBinder<A>& b) {
      return ExprBinder<B>{b.provenance, b.displayForm, b.visibility, b.relevance, std::move(type)};
    };
    if (const auto* pi = e.asPi()) return Expr<B>::Pi(pi->provenance, withType(pi->binder), std::move(body));
    if (const auto* lam = e.asLam()) return Expr<B>::Lam(lam->provenance, withType(lam->binder), std::move(body));
    const auto& let = *e.asLet();
    return Expr<B>::Let(let.provenance, std::move(*bound), withType(let.binder), std::move(body));
  }

  [[gnu::noinline]] Expr<B> record(const Expr<A>& e) const {
    const auto& n = *e.asRecord();
    ExprFields<B> fields = syntax::traverseRecordFields(*this, n.fields);
    return Expr<B>::Record(n.provenance, n.identifier, std::move(fields));
  }

  [[gnu::noinline]] Expr<B> recordAcc(const Expr<A>& e) const {
    const auto& n = *e.asRecordAcc();
    Expr<B> record = (*this)(n.record);
    if constexpr (sameVocabulary) {
      if (record.sameNode(n.record)) return e;
    }
    return Expr<B>::RecordAcc(n.provenance, std::move(record), n.identifier, n.field);
  }

  // The constructors without builtins or sub-expressions: only the vocabulary parameter changes.
  [[gnu::noinline]] static Expr<B> leaf(const Expr<A>& e) {
    if constexpr (sameVocabulary) return e;
    switch (e.kind()) {
      case ExprKind::Universe:
        return Expr<B>::Universe(e.asUniverse()->provenance, e.asUniverse()->level);
      case ExprKind::BoundVar:
        return Expr<B>::BoundVar(e.asBoundVar()->provenance, e.asBoundVar()->ix);
      case ExprKind::FreeVar:
        return Expr<B>::FreeVar(e.asFreeVar()->provenance, e.asFreeVar()->identifier);
      case ExprKind::Hole:
        return Expr<B>::Hole(e.asHole()->provenance, e.asHole()->name);
      default: {
        const auto& m = *e.asMeta();
        return Expr<B>::MetaOverContext(m.provenance, m.meta, m.arity, m.shift, m.argProvenance(), m.varProvenance());
      }
    }
  }
};

}  // namespace detail

// Rebuilds `e` over vocabulary B. Each builtin occurrence goes to `update` with its arguments
// already converted (an empty list for a bare builtin), and the update's result replaces the
// whole application; the update of an inner application of a nested application absorbs the
// outer arguments through `normApp`. Every other node is rebuilt with its provenance.
template <Vocabulary A, Vocabulary B, class Update>
Expr<B> traverseBuiltinsM(Update&& update, const Expr<A>& e) {
  return detail::BuiltinWalk<A, B, std::remove_reference_t<Update>, false>{update}(e);
}

// An argument's expression traversed; provenance, visibility and relevance kept.
template <Vocabulary A, Vocabulary B, class Update>
ExprArg<B> traverseBuiltinsArg(Update&& update, const ExprArg<A>& a) {
  return {a.provenance, a.visibility, a.relevance, traverseBuiltinsM<A, B>(update, a.expr)};
}

// A binder's type traversed; provenance, display form, visibility and relevance kept.
template <Vocabulary A, Vocabulary B, class Update>
ExprBinder<B> traverseBuiltinsBinder(Update&& update, const ExprBinder<A>& b) {
  return {b.provenance, b.displayForm, b.visibility, b.relevance, traverseBuiltinsM<A, B>(update, b.type)};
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
  auto update = [&f](const Provenance& p, const A& b, std::vector<ExprArg<B>>) { return Expr<B>::Builtin(p, f(b)); };
  return detail::BuiltinWalk<A, B, decltype(update), true>{update}(e);
}

// Puts one value of B in every `Builtin` node.
template <Vocabulary A, Vocabulary B>
Expr<B> replaceBuiltins(const B& value, const Expr<A>& e) {
  return transformBuiltins<A, B>([&](const A&) { return value; }, e);
}

// Calls `visit` on `e` and on every sub-expression of it, each node before its children, in the
// callers' order above. It only reads, so it uses a work list instead of recursion.
template <Vocabulary B, class Visit>
void forEachSubExpr(const Expr<B>& e, Visit&& visit) {
  std::vector<const Expr<B>*> work{&e};
  while (!work.empty()) {
    const Expr<B>* x = work.back();
    work.pop_back();
    visit(*x);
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
}

// Combines every builtin occurrence, in visiting order, into `acc` with `combine(acc, builtin)`;
// an expression without builtins gives `acc` unchanged.
template <Vocabulary B, class Acc, class Combine>
Acc foldBuiltins(Combine&& combine, Acc acc, const Expr<B>& e) {
  forEachSubExpr(e, [&](const Expr<B>& x) {
    if (const auto* b = x.asBuiltin()) acc = combine(std::move(acc), b->builtin);
  });
  return acc;
}

}  // namespace quorlan
