#pragma once
// Definitions of ExprSubst.hpp, for the .cpp that instantiates them for a vocabulary.

#include <map>

#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Data/Code/ExprTraverse.hpp"

namespace quorlan {

namespace detail {
// A meta over its context met at depth d: moved as one node when the mapping's window shows that
// all its free variables stay or all move alike, else expanded and substituted argument by argument.
template <Vocabulary B>
Expr<B> substMetaOverContext(const Expr<B>& x, const node::Meta<B>& m, Lv d, const SubstEnv<B>& env) {
  const std::int64_t lo = static_cast<std::int64_t>(m.shift) - d.unLv;  // the lowest, from the root
  const std::int64_t hi = lo + static_cast<std::int64_t>(m.arity);
  if (env.window) {
    const SubstWindow& w = *env.window;
    if (hi <= w.from) return x;
    if (lo >= 0 && lo >= w.to && lo + w.shift >= 0) {
      if (w.shift == 0) return x;
      return Expr<B>::MetaShifted(m, static_cast<std::uint64_t>(m.shift + w.shift));
    }
    if ((w.insideVars || w.insideRenamed) && lo >= w.from && hi <= w.to && lo + w.insideShift >= 0) {
      if (!w.insideVars) return Expr<B>::MetaShifted(m, static_cast<std::uint64_t>(m.shift + w.insideShift));
      return Expr<B>::MetaOverContext(m.provenance, m.meta, m.arity, static_cast<std::uint64_t>(m.shift + w.insideShift),
                                      m.argProvenance(), *w.insideVars);
    }
  }
  return subst(expandMeta(x), SubstEnv<B>{d, env.mapping, env.window});
}
}  // namespace detail

template <Vocabulary B>
Expr<B> subst(const Expr<B>& e, const SubstEnv<B>& env) {
  return replace(
      e,
      [&env](const Expr<B>& x, Lv binders) -> std::optional<Expr<B>> {
        Lv d = env.depth + binders;
        if (x.closedAt(d)) return x;
        if (const auto* m = x.asMeta()) return detail::substMetaOverContext(x, *m, d, env);
        const auto* var = x.asBoundVar();
        if (!var) return std::nullopt;
        std::int64_t i = var->ix.unIx;
        if (i < d.unLv) return x;
        SubstResult<B> r = env.mapping(Ix(detail::checkedSub(i, d.unLv)));
        if (const Ix* j = std::get_if<Ix>(&r)) {
          Ix k = shiftDBIndex(*j, d);
          if (k == var->ix) return x;
          return Expr<B>::BoundVar(var->provenance, k);
        }
        const Expr<B>& v = std::get<Expr<B>>(r);
        if (d.unLv <= 0) return v;
        return liftDBIndices(d, v);
      },
      Lv(0));
}

template <Vocabulary B>
ExprArg<B> subst(const ExprArg<B>& a, const SubstEnv<B>& env) {
  return {a.provenance, a.visibility, a.relevance, subst(a.expr, env)};
}

template <Vocabulary B>
ExprBinder<B> subst(const ExprBinder<B>& b, const SubstEnv<B>& env) {
  return {b.provenance, b.displayForm, b.visibility, b.relevance, subst(b.type, env)};
}

template <Vocabulary B>
Expr<B> liftDBIndices(Lv n, const Expr<B>& e) {
  // Lifting by nothing, or lifting a closed expression, changes no index.
  if (n.unLv == 0 || e.looseBound() == 0) return e;
  return subst(e, SubstEnv<B>{Lv(0), [n](Ix k) -> SubstResult<B> { return shiftDBIndex(k, n); },
                              SubstWindow{0, 0, n.unLv}});
}

template <Vocabulary B>
Expr<B> substituteDB(Lv depth, const SubstMapping<B>& mapping, const Expr<B>& e) {
  return subst(e, SubstEnv<B>{depth, mapping});
}

template <Vocabulary B>
Expr<B> substDBIntoAtLevel(Ix level, const Expr<B>& value, const Expr<B>& e) {
  return subst(e, SubstEnv<B>{Lv(0),
                              [level, &value](Ix k) -> SubstResult<B> {
                                if (k == level) return value;
                                // Unchecked: the depth added afterwards is checked.
                                if (k > level) return Ix::unchecked(k.unIx - 1);
                                return k;
                              },
                              SubstWindow{level.unIx, level.unIx + 1, -1}});
}

template <Vocabulary B>
Expr<B> substDBInto(const Expr<B>& value, const Expr<B>& body) {
  return substDBIntoAtLevel(Ix(0), value, body);
}

namespace detail {
// `body` standing under n binders, value `valueAt(j)` for binder j (outermost first): index i < n
// becomes value n - 1 - i, an index i >= n becomes i - n.
template <Vocabulary B, class At>
Expr<B> substOutermostFirst(const Expr<B>& body, std::int64_t n, const At& valueAt) {
  return subst(body, SubstEnv<B>{Lv(0),
                                 [&valueAt, n](Ix i) -> SubstResult<B> {
                                   if (i.unIx < n) return valueAt(static_cast<std::size_t>(n - 1 - i.unIx));
                                   // Unchecked: the depth added afterwards is checked.
                                   return Ix::unchecked(i.unIx - n);
                                 },
                                 SubstWindow{0, n, -n}});
}
}  // namespace detail

template <Vocabulary B>
Expr<B> substDBIntoMany(const std::vector<Expr<B>>& values, const Expr<B>& body) {
  if (values.empty() || body.looseBound() == 0) return body;
  // A variable of one of the values (the type of an explicit argument, `A` in `A -> B -> C`) is
  // that value.
  if (const auto* var = body.asBoundVar(); var && var->ix.unIx >= 0) {
    const auto i = static_cast<std::size_t>(var->ix.unIx);
    if (i < values.size()) return values[values.size() - 1 - i];
  }
  return detail::substOutermostFirst(body, static_cast<std::int64_t>(values.size()),
                                     [&values](std::size_t j) -> const Expr<B>& { return values[j]; });
}

template <Vocabulary B>
Expr<B> substDBIntoNested(const std::vector<Expr<B>>& values, const Expr<B>& body) {
  // `done[k]` is value k with the k values before it substituted; `lifted` keeps it lifted under
  // each number of binders it was needed at, so that every place at the same depth shares one copy.
  std::vector<Expr<B>> done;
  done.reserve(values.size());
  std::map<std::pair<std::size_t, std::int64_t>, Expr<B>> lifted;
  auto liftedDone = [&](std::size_t k, Lv depth) -> Expr<B> {
    if (depth.unLv == 0) return done[k];
    auto [at, added] = lifted.try_emplace({k, depth.unLv}, done[k]);
    if (added) at->second = liftDBIndices(depth, done[k]);
    return at->second;
  };
  // The expression under the first k values: index i < k (at the root) becomes done[k - 1 - i],
  // index i >= k becomes i - k.
  auto under = [&](std::size_t k, const Expr<B>& e) -> Expr<B> {
    if (k == 0 || e.looseBound() == 0) return e;
    const auto n = static_cast<std::int64_t>(k);
    std::function<std::optional<Expr<B>>(const Expr<B>&, Lv)> place;
    place = [&](const Expr<B>& x, Lv binders) -> std::optional<Expr<B>> {
      if (x.closedAt(binders)) return x;
      // A meta over its context has its variables inside the one node: substitute into them
      // argument by argument.
      if (isMetaOverContext(x)) return replace(expandMeta(x), place, binders);
      const auto* var = x.asBoundVar();
      if (!var) return std::nullopt;
      const std::int64_t i = var->ix.unIx - binders.unLv;
      if (i < 0) return x;
      if (i >= n) return Expr<B>::BoundVar(var->provenance, Ix(var->ix.unIx - n));
      return liftedDone(k - 1 - static_cast<std::size_t>(i), binders);
    };
    return replace(e, place, Lv(0));
  };
  for (std::size_t k = 0; k < values.size(); ++k) done.push_back(under(k, values[k]));
  return under(values.size(), body);
}

template <Vocabulary B>
Expr<B> substDBAll(Lv depth, const std::function<std::optional<Ix>(Ix)>& rename, const Expr<B>& e) {
  return subst(e, SubstEnv<B>{depth, [&rename](Ix k) -> SubstResult<B> {
                                if (std::optional<Ix> j = rename(k)) return *j;
                                return k;
                              }});
}

template <Vocabulary B>
Expr<B> lowerDBIndicesIn(std::int64_t from, std::int64_t to, std::int64_t down, const Expr<B>& e) {
  if (from >= to || down == 0 || e.looseBound() == 0) return e;
  return subst(e, SubstEnv<B>{Lv(0),
                              [from, to, down](Ix k) -> SubstResult<B> {
                                // Unchecked: the depth added afterwards is checked.
                                if (from <= k.unIx && k.unIx < to) return Ix::unchecked(k.unIx - down);
                                return k;
                              },
                              SubstWindow{from, to, 0, std::nullopt, -down, true}});
}

template <Vocabulary B>
Expr<B> substArgs(const Expr<B>& fun, const std::vector<ExprArg<B>>& args) {
  return substArgsUnder(fun, 0, args);
}

template <Vocabulary B>
Expr<B> substArgsUnder(const Expr<B>& fun, std::size_t lambdas, const std::vector<ExprArg<B>>& args) {
  if (lambdas > args.size()) platform::developerError(platform::text("fewer arguments than lambdas to instantiate"));
  // The k leading lambdas met by arguments are instantiated together in one walk of the body
  // under them: index i < k of the body is argument k - 1 - i, index i >= k is i - k. Taking them
  // one at a time would walk the rest of the lambdas at every argument (quadratic in k), with the
  // very same result. A lambda the substitution brings to the front takes the next arguments.
  // The first round counts the `lambdas` the body is taken to stand under.
  Expr<B> f = fun;
  std::size_t next = 0;
  std::size_t given = lambdas;
  while (next < args.size()) {
    const Expr<B>* body = &f;
    std::size_t k = given;
    given = 0;
    while (next + k < args.size()) {
      const auto* lam = body->asLam();
      if (!lam) break;
      body = &lam->body;
      ++k;
    }
    if (k == 0) break;
    const std::size_t first = next;
    f = detail::substOutermostFirst(Expr<B>(*body), static_cast<std::int64_t>(k),
                                    [&args, first](std::size_t j) -> const Expr<B>& { return args[first + j].expr; });
    next += k;
  }
  if (next == args.size()) return f;
  return normApp(f, std::vector<ExprArg<B>>(args.begin() + static_cast<std::ptrdiff_t>(next), args.end()));
}

#define QUORLAN_INSTANTIATE_EXPR_SUBST(B)                                                         \
  template Expr<B> subst(const Expr<B>&, const SubstEnv<B>&);                                     \
  template ExprArg<B> subst(const ExprArg<B>&, const SubstEnv<B>&);                               \
  template ExprBinder<B> subst(const ExprBinder<B>&, const SubstEnv<B>&);                         \
  template Expr<B> liftDBIndices(Lv, const Expr<B>&);                                             \
  template Expr<B> substituteDB(Lv, const SubstMapping<B>&, const Expr<B>&);                      \
  template Expr<B> substDBIntoAtLevel(Ix, const Expr<B>&, const Expr<B>&);                        \
  template Expr<B> substDBInto(const Expr<B>&, const Expr<B>&);                                   \
  template Expr<B> substDBIntoMany(const std::vector<Expr<B>>&, const Expr<B>&);                 \
  template Expr<B> substDBIntoNested(const std::vector<Expr<B>>&, const Expr<B>&);               \
  template Expr<B> substDBAll(Lv, const std::function<std::optional<Ix>(Ix)>&, const Expr<B>&);   \
  template Expr<B> lowerDBIndicesIn(std::int64_t, std::int64_t, std::int64_t, const Expr<B>&);     \
  template Expr<B> substArgs(const Expr<B>&, const std::vector<ExprArg<B>>&);                     \
  template Expr<B> substArgsUnder(const Expr<B>&, std::size_t, const std::vector<ExprArg<B>>&);

}  // namespace quorlan
