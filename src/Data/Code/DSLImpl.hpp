/*
 * Implements builders as closures: a function here mostly captures its operands and returns, and
 * the expression is made only when `unDSL` runs the closure. A run goes top down, handing the same
 * provenance to the parts and the level that fits each: `app` keeps its level, while `pi` and
 * `lam` run the type at their own level and the body one deeper. That level is all that links a
 * variable to its binder, so a part run at the wrong level yields wrong indices. The named
 * operators, quantifiers, lambdas and arrows mostly just choose flags for these three.
 */
#pragma once
// Definitions of DSL.hpp, for the .cpp that instantiates them for a vocabulary.

#include <string>

#include "Data/Code/DSL.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Syntax/Binder.hpp"

namespace quorlan::dsl {

namespace detail {

// The builder of the variable of a binder built at `binderLevel`: the variable takes the
// provenance of its use site.
template <Vocabulary B>
DSLExpr<B> boundVariable(Lv binderLevel) {
  // Only the binder's level is captured; the index is worked out afresh at each use. A variable
  // bound at level 2 and used at level 4 becomes index 4 - 2 - 1 = 1, because the binder at level
  // 3 stands between.
  return DSLExpr<B>([binderLevel](const Provenance& p, Lv level) {
    return Expr<B>::BoundVar(p, dbLevelToIndex(level, binderLevel));
  });
}

inline syntax::BinderDisplayForm byName(const Name& name) {
  return syntax::BinderDisplayForm{syntax::OnlyName{name}, true};
}
inline syntax::BinderDisplayForm byType() { return syntax::BinderDisplayForm{syntax::OnlyType{}, false}; }

// The operator form: every argument with the same visibility and relevance.
template <Vocabulary B>
DSLExpr<B> appAll(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args, Visibility v, Relevance r) {
  std::vector<DSLArg<B>> triples;
  triples.reserve(args.size());
  for (const auto& a : args) triples.push_back(DSLArg<B>{v, r, a});
  return app(fun, triples);
}

// The body ignores its variable, yet `pi` still runs it one level deeper, which keeps outer
// variables right in the codomain. With an arrow at level 1, a variable bound at level 0 is index
// 0 in the domain and index 1 in the codomain. As no name is passed, an implicit arrow is
// displayed as "_".
template <Vocabulary B>
DSLExpr<B> arrowWith(const DSLExpr<B>& domain, const DSLExpr<B>& codomain, Visibility v, Relevance r) {
  return pi<B>(std::nullopt, v, r, domain, [codomain](const DSLExpr<B>&) { return codomain; });
}

}  // namespace detail

template <Vocabulary B>
DSLExpr<B> hole() {
  return DSLExpr<B>([](const Provenance& p, Lv) { return Expr<B>::Hole(p, "_"); });
}

template <Vocabulary B>
DSLExpr<B> app(const DSLExpr<B>& fun, const std::vector<DSLArg<B>>& args) {
  return DSLExpr<B>([fun, args](const Provenance& p, Lv level) {
    // An application binds nothing, so the function and the arguments all run at the level
    // received.
    Expr<B> f = fun.unDSL(p, level);
    std::vector<ExprArg<B>> built;
    built.reserve(args.size());
    for (const auto& a : args) built.push_back(ExprArg<B>{p, a.visibility, a.relevance, a.expr.unDSL(p, level)});
    // Merging happens here: when `f` is already `g` applied to `a`, adding `b` gives one
    // application of `g` to `a` and `b`, in that order.
    return normAppList(f, std::move(built));
  });
}

template <Vocabulary B>
DSLExpr<B> pi(const std::optional<Name>& name, Visibility visibility, Relevance relevance, const DSLExpr<B>& type,
              NoDeduce<DSLBody<B>> body) {
  // The form depends only on the arguments of `pi`, so it is settled once here and copied into the
  // binder on each run.
  syntax::BinderDisplayForm form =
      syntax::isImplicit(visibility) ? detail::byName(name.value_or("_")) : detail::byType();
  return DSLExpr<B>([form, visibility, relevance, type, body](const Provenance& p, Lv level) {
    // Run at the binder's own level because the type lies outside the variable's scope.
    Expr<B> t = type.unDSL(p, level);
    ExprBinder<B> binder{p, form, visibility, relevance, std::move(t)};
    // `body` is called again on every run, since its variable must know the level of this run; a
    // body function must therefore bear repeated calls. The variable and the result need levels
    // exactly one apart: at level 3 the body runs at 4, and a direct use of the variable gets 4 -
    // 3 - 1 = 0. Running the body at 3 would give -1.
    Expr<B> result = body(detail::boundVariable<B>(level)).unDSL(p, level.succ());
    return Expr<B>::Pi(p, std::move(binder), std::move(result));
  });
}

template <Vocabulary B>
DSLExpr<B> lam(const Name& name, Visibility visibility, Relevance relevance, const DSLExpr<B>& type,
               NoDeduce<DSLBody<B>> body) {
  syntax::BinderDisplayForm form = detail::byName(name);
  return DSLExpr<B>([form, visibility, relevance, type, body](const Provenance& p, Lv level) {
    Expr<B> t = type.unDSL(p, level);
    ExprBinder<B> binder{p, form, visibility, relevance, std::move(t)};
    // Same level scheme as in `pi`. For two nested lambdas run from level 0, the binders stand at
    // 0 and 1 and the inner body runs at 2, so the outer variable is index 1 and the inner one
    // index 0.
    Expr<B> result = body(detail::boundVariable<B>(level)).unDSL(p, level.succ());
    return Expr<B>::Lam(p, std::move(binder), std::move(result));
  });
}

template <Vocabulary B>
Expr<B> fromDSL(const Provenance& p, const DSLExpr<B>& e) {
  // Level 0 means that no builder binder surrounds the term, so `toDSL` parts standing outside any
  // binder come back unchanged.
  return e.unDSL(p, Lv(0));
}

template <Vocabulary B>
DSLExpr<B> toDSL(const Expr<B>& x) {
  // The provenance of the run is ignored here, unlike in the other leaves, as the expression was
  // built beforehand.
  return DSLExpr<B>([x](const Provenance&, Lv level) {
    if (level.unLv <= 0) return x;
    // Free indices must skip the builder binders now around the term: under two of them, free
    // index 0 becomes 2. Without the lift it would be captured by the innermost one.
    return liftDBIndices(level, x);
  });
}

template <Vocabulary B>
DSLExpr<B> type0() {
  // A universe has no variables, so the level plays no part.
  return DSLExpr<B>([](const Provenance& p, Lv) { return Expr<B>::Universe(p, UniverseLevel{0}); });
}

template <Vocabulary B>
DSLExpr<B> builtin(const B& b) {
  return DSLExpr<B>([b](const Provenance& p, Lv) { return Expr<B>::Builtin(p, b); });
}

template <Vocabulary B>
DSLExpr<B> tHole(const Name& name) {
  return DSLExpr<B>([name](const Provenance& p, Lv) { return Expr<B>::Hole(p, name); });
}

template <Vocabulary B>
DSLExpr<B> explicitApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Explicit, syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> explicitIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Explicit, syntax::Irrelevant);
}
template <Vocabulary B>
DSLExpr<B> implicitApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Implicit(true), syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> implicitIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Implicit(true), syntax::Irrelevant);
}
template <Vocabulary B>
DSLExpr<B> instanceApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Instance(true), syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> instanceIrrelevantApp(const DSLExpr<B>& fun, const std::vector<DSLExpr<B>>& args) {
  return detail::appAll(fun, args, syntax::Instance(true), syntax::Irrelevant);
}

template <Vocabulary B>
DSLExpr<B> forAll(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return pi<B>(name, syntax::Implicit(false), syntax::Relevant, type, std::move(body));
}
template <Vocabulary B>
DSLExpr<B> forAllIrrelevant(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return pi<B>(name, syntax::Implicit(false), syntax::Irrelevant, type, std::move(body));
}
template <Vocabulary B>
DSLExpr<B> forAllInstance(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  // `pi` picks the display form from the visibility, so the name passed here does not reach the
  // result.
  return pi<B>(name, syntax::Instance(false), syntax::Relevant, type, std::move(body));
}
template <Vocabulary B>
DSLExpr<B> forAllExpl(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return pi<B>(name, syntax::Explicit, syntax::Relevant, type, std::move(body));
}

template <Vocabulary B>
DSLExpr<B> forAllTypes(NoDeduce<DSLBody<B>> body) {
  return forAll<B>("t", type0<B>(), std::move(body));
}
template <Vocabulary B>
DSLExpr<B> forAllTypePairs(NoDeduce<DSLBody2<B>> body) {
  // The first quantifier is the outer one: with the pair built at level 0, `body` runs at level 2,
  // where `t1` is index 1 and `t2` index 0.
  return forAll<B>("t1", type0<B>(), [body](const DSLExpr<B>& t1) {
    return forAll<B>("t2", type0<B>(), [body, t1](const DSLExpr<B>& t2) { return body(t1, t2); });
  });
}
template <Vocabulary B>
DSLExpr<B> forAllTypeTriples(NoDeduce<DSLBody3<B>> body) {
  return forAll<B>("t1", type0<B>(), [body](const DSLExpr<B>& t1) {
    return forAll<B>("t2", type0<B>(), [body, t1](const DSLExpr<B>& t2) {
      // The earlier variables are captured as builders, not as finished indices, so they adjust to
      // the extra depth: from level 0 the innermost body sees `t1`, `t2` and `t3` as indices 2, 1
      // and 0.
      return forAll<B>("t3", type0<B>(), [body, t1, t2](const DSLExpr<B>& t3) { return body(t1, t2, t3); });
    });
  });
}

template <Vocabulary B>
DSLExpr<B> explLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return lam<B>(name, syntax::Explicit, syntax::Relevant, type, std::move(body));
}
template <Vocabulary B>
DSLExpr<B> implLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return lam<B>(name, syntax::Implicit(false), syntax::Relevant, type, std::move(body));
}
template <Vocabulary B>
DSLExpr<B> instLam(const Name& name, const DSLExpr<B>& type, NoDeduce<DSLBody<B>> body) {
  return lam<B>(name, syntax::Instance(false), syntax::Relevant, type, std::move(body));
}

template <Vocabulary B>
DSLExpr<B> implTypeDoubleLam(NoDeduce<DSLBody2<B>> body) {
  // Nested like `forAllTypePairs`, but with lambdas, so the variables take the same indices and a
  // term made here lines up with a type made there.
  return implLam<B>("t1", type0<B>(), [body](const DSLExpr<B>& t1) {
    return implLam<B>("t2", type0<B>(), [body, t1](const DSLExpr<B>& t2) { return body(t1, t2); });
  });
}
template <Vocabulary B>
DSLExpr<B> implTypeTripleLam(NoDeduce<DSLBody3<B>> body) {
  return implLam<B>("t1", type0<B>(), [body](const DSLExpr<B>& t1) {
    return implLam<B>("t2", type0<B>(), [body, t1](const DSLExpr<B>& t2) {
      return implLam<B>("t3", type0<B>(), [body, t1, t2](const DSLExpr<B>& t3) { return body(t1, t2, t3); });
    });
  });
}

template <Vocabulary B>
DSLExpr<B> arrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain) {
  return detail::arrowWith(domain, codomain, syntax::Explicit, syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> irrelevantArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain) {
  return detail::arrowWith(domain, codomain, syntax::Explicit, syntax::Irrelevant);
}
template <Vocabulary B>
DSLExpr<B> implicitArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain) {
  return detail::arrowWith(domain, codomain, syntax::Implicit(false), syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> instanceArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain) {
  return detail::arrowWith(domain, codomain, syntax::Instance(false), syntax::Relevant);
}
template <Vocabulary B>
DSLExpr<B> irrelevantInstanceArrow(const DSLExpr<B>& domain, const DSLExpr<B>& codomain) {
  return detail::arrowWith(domain, codomain, syntax::Instance(false), syntax::Irrelevant);
}

template <Vocabulary B>
DSLExpr<B> naryFunc(std::int64_t n, const DSLExpr<B>& argType, const DSLExpr<B>& result) {
  // This early return also keeps the cast of `n` to `std::size_t` below from seeing a negative
  // number.
  if (n <= 0) return result;
  // Built as one loop, innermost first, so a long chain needs no deep recursion: the i-th arrow
  // stands at level l + i and its domain is run there; the result is run at l + n.
  return DSLExpr<B>([n, argType, result](const Provenance& p, Lv level) {
    std::vector<Expr<B>> domains;
    domains.reserve(static_cast<std::size_t>(n));
    // `argType` is run once per arrow instead of being reused, because its free variables need a
    // higher index at each step. For n = 2 at level 3, the domains run at levels 3 and 4 and the
    // result at 5.
    for (std::int64_t i = 0; i < n; ++i) domains.push_back(argType.unDSL(p, level + Lv(i)));
    Expr<B> out = result.unDSL(p, level + Lv(n));
    // Counts from n - 1 down to 0, wrapping `out` each time, so `domains[0]` ends up outermost, at
    // the level where it was run. Another order would put domains under the wrong number of
    // binders.
    for (std::int64_t i = n; i-- > 0;)
      out = Expr<B>::Pi(
          p, ExprBinder<B>{p, detail::byType(), syntax::Explicit, syntax::Relevant, domains[static_cast<std::size_t>(i)]},
          std::move(out));
    return out;
  });
}

}  // namespace quorlan::dsl
