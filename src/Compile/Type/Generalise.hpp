#pragma once
// Generalisation of a declaration over what solving left open. Every meta still unsolved becomes
// a binder at the front of the declaration's type (and a matching lambda at the front of its
// body): an instance binder when the meta is the solution of an open instance constraint, which
// thereby becomes an instance argument of the declaration, an implicit binder otherwise. The open
// instance constraints are consumed and every generalised meta ends up solved by the variable of
// its binder.
//
// The steps, in order: no unification or application constraint may remain; unsolved metas made
// under bound variables are replaced by metas that depend on none; instance constraints lose their
// bound context and constraints whose solutions lead to the same meta are merged; solved metas are
// substituted through the store and the declaration; the unsolved metas are sorted so that a meta
// comes before the metas its type mentions; and the declaration is wrapped, one meta at a time.
//
// A meta whose type still mentions a variable of the context it was made in cannot be bound at the
// front of the declaration: such metas are reported as unsolved instead.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Monad.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan::typecheck {

namespace generalise_detail {

inline platform::Doc word(const char* s) { return platform::text(s); }

// The declaration's provenance, used for every binder, variable, `Pi` and `Lam` made here.
template <Vocabulary B>
Provenance declProvenance(const syntax::GenericDecl<Expr<B>>& d) {
  return syntax::provenanceOf(d);
}

}  // namespace generalise_detail

// Solved metas substituted through every expression of a declaration.
template <Vocabulary B>
syntax::GenericDecl<Expr<B>> substMetasThroughDecl(TypeChecker<B>& tc, const syntax::GenericDecl<Expr<B>>& d) {
  ExprMetaSubst<B> substitution(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts);
  return syntax::traverseDecl([&](const Expr<B>& x) { return substitution.at(Lv(0), x); }, d);
}

// Solved metas substituted through a value that lives under `depth` bound variables: read back,
// substituted, evaluated again with each variable standing for itself.
template <Vocabulary B>
Value<B> substMetasThroughValue(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Value<B>& v) {
  const Lv depth(static_cast<std::int64_t>(ctx.size()));
  Expr<B> e = quote<B>(noProvenance, depth, v);
  Expr<B> substituted =
      ExprMetaSubst<B>(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts).at(depth, e);
  if (substituted.sameNode(e)) return v;
  return normaliseInEnv<B>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<B>(ctx), substituted);
}

// Solved metas substituted through an instance constraint's origin and goal, under its context.
template <Vocabulary B>
Resolve<B> substMetasThroughResolve(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Resolve<B>& r) {
  const Lv depth(static_cast<std::int64_t>(ctx.size()));
  ExprMetaSubst<B> substitution(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts);
  Resolve<B> out = r;
  if (const auto* given = std::get_if<ArgOrigin<B>>(&r.instanceOrigin.get())) {
    ArgOrigin<B> origin = *given;
    origin.checkedInstanceOp = substitution.at(depth, origin.checkedInstanceOp);
    std::vector<ExprArg<B>> args = origin.checkedInstanceOpArgs;
    for (auto& a : args) a = substitution.at(depth, a);
    origin.checkedInstanceOpArgs = std::move(args);
    origin.checkedInstanceOpType = substitution.at(depth, origin.checkedInstanceOpType);
    origin.checkedInstanceType = substitution.at(depth, origin.checkedInstanceType);
    out.instanceOrigin = std::move(origin);
  }
  for (auto& a : out.instanceGoal.goalSpine)
    a = syntax::Arg<Value<B>>{a.provenance, a.visibility, a.relevance, substMetasThroughValue(tc, ctx, a.expr)};
  return out;
}

// A fresh meta of the given provenance and type in `ctx`, solving `m` in that context; the new
// meta's identifier.
template <Vocabulary B>
MetaID replaceMetaByFreshMeta(TypeChecker<B>& tc, MetaID m, const Provenance& p, const Expr<B>& type,
                              const BoundCtx<Expr<B>>& ctx) {
  auto [fresh, freshExpr] = freshMeta<B>(tc, p, type, ctx);
  solveMeta<B>(tc, m, freshExpr, ctx);
  return fresh;
}

// "meta <= goal", the goal printed with the names of `ctx`.
template <Vocabulary B>
platform::Doc prettyInstanceConstraintIn(const BoundCtx<Expr<B>>& ctx, const Resolve<B>& r) {
  return instanceGoalLayout(quorlan::pretty(r.instanceSolution),
                            prettyFriendly(WithContext(goalExpr(r.instanceGoal), printingNames<B>(ctx))));
}

template <Vocabulary B>
WithCtx<B, Resolve<B>> removeDependenciesFromInstanceConstraint(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c) {
  using generalise_detail::word;
  return logCompilerSection(tc.logger(), LoggingLevel::MaxDetail, word("Removing dependencies:"), [&] {
    const BoundCtx<Expr<B>>& ctx = c.contextOf.boundContext;
    logDebugM(tc.logger(), LoggingLevel::MaxDetail,
              [&] { return word("Input: ") + platform::space() + prettyInstanceConstraintIn<B>(ctx, c.objectIn); });
    Resolve<B> substituted = substMetasThroughResolve(tc, ctx, c.objectIn);
    ConstraintContext<B> context = c.contextOf;
    context.boundContext = BoundCtx<Expr<B>>();
    logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return word("Output:") + platform::space() + prettyInstanceConstraintIn<B>(BoundCtx<Expr<B>>(), substituted);
    });
    return WithContext(std::move(substituted), std::move(context));
  });
}

[[noreturn]] inline void identicalGoalsDoNotUnify() {
  platform::developerError(platform::text("Unable to unify identical goal constraints"));
}

// Constraints whose solutions lead to the same unsolved meta are one constraint: the goals are
// unified and the last such constraint of the list is kept. The result is in ascending order of
// solution meta, each constraint naming the meta its solution leads to.
template <Vocabulary B>
std::vector<WithCtx<B, Resolve<B>>> mergeIdenticalInstanceConstraints(TypeChecker<B>& tc,
                                                                      std::vector<WithCtx<B, Resolve<B>>> constraints) {
  using generalise_detail::word;
  for (;;) {
    // Each group lists its constraints in reverse list order: its head is the last one.
    std::map<MetaID, std::vector<WithCtx<B, Resolve<B>>>> groups;
    for (const auto& c : constraints) {
      MetaID ultimate = findUltimateUnsolvedMeta<B>(tc.logger(), tc.getTypeCheckerState().metaVariableCtx,
                                                    c.objectIn.instanceSolution);
      updateMetaType<B>(tc, ultimate, quote<B>(noProvenance, Lv(0), goalExpr(c.objectIn.instanceGoal)));
      WithCtx<B, Resolve<B>> renamed = c;
      renamed.objectIn.instanceSolution = ultimate;
      auto& group = groups[ultimate];
      group.insert(group.begin(), std::move(renamed));
    }
    bool merged = false;
    std::vector<WithCtx<B, Resolve<B>>> heads;
    heads.reserve(groups.size());
    for (auto& [key, group] : groups) {
      const WithCtx<B, Resolve<B>>& head = group.front();
      for (std::size_t i = 1; i < group.size(); ++i) {
        merged = true;
        const WithCtx<B, Resolve<B>>& other = group[i];
        const BoundCtx<Expr<B>> none;
        platform::Doc heading = word("Merging") + platform::space() + prettyInstanceConstraintIn<B>(none, other.objectIn) +
                                platform::space() + word("into") + platform::hardline() +
                                prettyInstanceConstraintIn<B>(none, head.objectIn);
        logCompilerSection(tc.logger(), LoggingLevel::MaxDetail, heading, [&] {
          UnificationResult<B> result =
              unify<B>(tc, none, goalExpr(head.objectIn.instanceGoal), goalExpr(other.objectIn.instanceGoal));
          if (!std::holds_alternative<Success>(result)) identicalGoalsDoNotUnify();
        });
      }
      heads.push_back(head);
    }
    if (!merged) return heads;
    constraints = std::move(heads);
  }
}

// The unsolved metas of the store in generalisation order: the reverse post-order of a depth-first
// search from every meta in ascending order, following the metas of each meta's type in ascending
// order. A meta precedes the metas its type mentions, unless they lie on a cycle; among unrelated
// metas the higher comes first.
template <Vocabulary B>
std::vector<MetaID> sortUnsolvedMetas(TypeChecker<B>& tc, const MetaStore<B>& store) {
  // The unsolved metas of `store` are those of the state's set, in the same ascending order.
  std::vector<std::pair<MetaID, std::vector<MetaID>>> adjacency;
  getUnsolvedMetas(tc).forEach([&](MetaID m) {
    const MetaInfo<B>& info = findMetaInfo(store, m);
    if (!info.metaSolution) adjacency.emplace_back(m, metasIn(info.metaType).toList());
  });
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    std::vector<platform::Doc> entries;
    for (const auto& [m, ms] : adjacency)
      entries.push_back(platform::text("(") + quorlan::pretty(m) + platform::text(", ") + prettyList(ms) +
                        platform::text(")"));
    return platform::text("Adjacency matrix:") + platform::space() + platform::list(entries);
  });

  // Nodes numbered in ascending meta order; edges to metas that are not nodes are dropped.
  std::map<MetaID, std::size_t> number;
  for (std::size_t i = 0; i < adjacency.size(); ++i) number.emplace(adjacency[i].first, i);
  std::vector<std::vector<std::size_t>> successors(adjacency.size());
  for (std::size_t i = 0; i < adjacency.size(); ++i)
    for (MetaID m : adjacency[i].second)
      if (auto it = number.find(m); it != number.end()) successors[i].push_back(it->second);

  std::vector<bool> visited(adjacency.size(), false);
  std::vector<std::size_t> postOrder;
  postOrder.reserve(adjacency.size());
  // Each frame: a node and the position of the next successor to follow.
  std::vector<std::pair<std::size_t, std::size_t>> stack;
  for (std::size_t root = 0; root < adjacency.size(); ++root) {
    if (visited[root]) continue;
    visited[root] = true;
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < successors[node].size()) {
        std::size_t child = successors[node][next++];
        if (!visited[child]) {
          visited[child] = true;
          stack.emplace_back(child, 0);
        }
        continue;
      }
      postOrder.push_back(node);
      stack.pop_back();
    }
  }
  std::vector<MetaID> sorted;
  sorted.reserve(postOrder.size());
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) sorted.push_back(adjacency[*it].first);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("Sorted order:") + platform::space() + prettyList(sorted); });
  return sorted;
}

// The declaration wrapped in a binder for `m`, which is solved by that binder's variable.
template <Vocabulary B>
syntax::GenericDecl<Expr<B>> generaliseOverMeta(TypeChecker<B>& tc, const syntax::GenericDecl<Expr<B>>& decl, MetaID m,
                                                const ExprBinder<B>& binder) {
  using generalise_detail::word;
  platform::Doc name = word("generalising") + platform::space() + quorlan::pretty(m) + platform::space() + word(":") +
                       platform::space() + prettyVerbose(binder);
  return logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, name, [&] {
    const Provenance p = generalise_detail::declProvenance<B>(decl);
    const MetaInfo<B> info = getMetaInfo(tc, m);
    const BoundCtx<Expr<B>> ctx = info.metaCtx.cons(binder);
    MetaID m2 = replaceMetaByFreshMeta<B>(tc, m, info.metaProvenance, info.metaType, ctx);
    solveMeta<B>(tc, m2, Expr<B>::BoundVar(p, Ix(0)), ctx);
    syntax::GenericDecl<Expr<B>> substituted = substMetasThroughDecl(tc, decl);

    const auto& form = binder.displayForm;
    ExprBinder<B> lamBinder = binder;
    lamBinder.displayForm = syntax::BinderDisplayForm{
        syntax::OnlyName{syntax::nameOf(form).value_or("_")}, form.foldable};
    syntax::GenericDecl<Expr<B>> wrapped = syntax::traverseDeclTypeAndExpr(
        [&](const Expr<B>& t) { return Expr<B>::Pi(p, binder, t); },
        [&](const Expr<B>& e) { return Expr<B>::Lam(p, lamBinder, e); }, substituted);
    setCurrentDecl<B>(tc, std::pair<syntax::GenericDecl<Expr<B>>, bool>{wrapped, false});
    if (shouldLog(tc.logger(), LoggingLevel::MidDetail)) logCompilerPassOutput(tc.logger(), prettyFriendly(wrapped));
    return wrapped;
  });
}

template <Vocabulary B>
syntax::GenericDecl<Expr<B>> generaliseOverUnsolvedMetasAndConstraints(TypeChecker<B>& tc,
                                                                       const syntax::GenericDecl<Expr<B>>& decl) {
  using generalise_detail::word;
  Logger& logger = tc.logger();
  return logCompilerPass(logger, LoggingLevel::MaxDetail, word("generalisation over unsolved metas and constraints"), [&] {
    // 1. Nothing but instance constraints may remain.
    checkAllConstraintsSolved<B>(getActiveUnificationConstraints(tc), [](const Unify<B>& u) { return Constraint<B>(u); });
    checkAllConstraintsSolved<B>(getActiveApplicationConstraints(tc),
                                 [](const InferArgs<B>& a) { return Constraint<B>(a); });

    // 2. Unsolved metas made under bound variables are replaced by metas made under none. The
    // unsolved ones are read from their set, in ascending order, and their entries from the store as
    // it was before the first replacement, without listing every solved meta.
    logCompilerPass(logger, LoggingLevel::MaxDetail, word("removing dependencies of unsolved metas"), [&] {
      const MetaStore<B> before = getMetaVariableCtx(tc);
      for (MetaID m : getUnsolvedMetas(tc).toList()) {
        const MetaInfo<B>& info = findMetaInfo(before, m);
        if (info.metaSolution || info.metaCtx.empty()) continue;
        logCompilerPass(logger, LoggingLevel::MaxDetail,
                        word("removing dependences of") + platform::space() + quorlan::pretty(m), [&] {
                          replaceMetaByFreshMeta<B>(tc, m, info.metaProvenance, info.metaType, BoundCtx<Expr<B>>());
                        });
      }
    });

    // 3. Instance constraints without bound context, identical ones merged.
    logCompilerPass(logger, LoggingLevel::MaxDetail, word("removing dependencies from and merging instance constraints"),
                    [&] {
                      auto instances = getActiveInstanceConstraints(tc);
                      auto auxiliaries = getActiveAuxiliaryInstanceConstraints(tc);
                      for (auto& c : instances) c = removeDependenciesFromInstanceConstraint(tc, c);
                      for (auto& c : auxiliaries) c = removeDependenciesFromInstanceConstraint(tc, c);
                      instances = mergeIdenticalInstanceConstraints(tc, std::move(instances));
                      auxiliaries = mergeIdenticalInstanceConstraints(tc, std::move(auxiliaries));
                      setInstanceConstraints<B>(tc, instances);
                      setAuxiliaryInstanceConstraints<B>(tc, auxiliaries);
                    });

    // 4. Solutions substituted through the store, then through the declaration. Only the entries
    // of unsolved metas are rewritten: every later step reads solved metas through the substitution,
    // which follows solutions anyway, and rewriting every solution would cost the square of a long
    // chain of metas solved by one another.
    logCompilerPass(logger, LoggingLevel::MaxDetail, word("substituting metas through solution"), [&] {
      const MetaStore<B> store = tc.getTypeCheckerState().metaVariableCtx;
      ExprMetaSubst<B> substitution(store, &tc.state().metaShortcuts);
      MetaStore<B> substituted = store;
      getUnsolvedMetas(tc).forEach([&](MetaID m) {
        const MetaInfo<B>& info = findMetaInfo(store, m);
        Expr<B> type = substitution.at(Lv(static_cast<std::int64_t>(info.metaCtx.size())), info.metaType);
        if (!type.sameNode(info.metaType)) substituted = substituted.adjust([&](MetaInfo<B> i) {
          i.metaType = type;
          return i;
        }, m);
      });
      journaledAssign(tc.state().undoLog, tc.state().metaVariableCtx, substituted);
    });
    syntax::GenericDecl<Expr<B>> substituted = substMetasThroughDecl(tc, decl);
    logUnsolvedUnknowns(tc);

    // 5. The unsolved metas in generalisation order.
    std::vector<MetaID> sorted = logCompilerPass(logger, LoggingLevel::MaxDetail, word("sorting generalisable constraints"),
                                                 [&] { return sortUnsolvedMetas(tc, getMetaVariableCtx(tc)); });

    // 6. One binder per meta, the instance constraints consumed.
    auto instances = getActiveInstanceConstraints(tc);
    auto auxiliaries = getActiveAuxiliaryInstanceConstraints(tc);
    setInstanceConstraints<B>(tc, {});
    setAuxiliaryInstanceConstraints<B>(tc, {});
    std::map<MetaID, Resolve<B>> bySolution;
    for (const auto* list : {&instances, &auxiliaries})
      for (const auto& c : *list) bySolution.insert_or_assign(c.objectIn.instanceSolution, c.objectIn);

    // A type that still mentions a variable of its meta's context cannot be bound at the front.
    std::vector<std::pair<MetaID, Expr<B>>> types;
    std::vector<std::pair<MetaID, Provenance>> illScoped;
    for (MetaID m : sorted) {
      types.emplace_back(m, getSubstMetaType(tc, m));
      if (types.back().second.looseBound() > 0) illScoped.emplace_back(m, getMetaProvenance(tc, m));
    }
    if (!illScoped.empty()) {
      std::sort(illScoped.begin(), illScoped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      throwTypingError<B>(UnsolvedMetas{std::move(illScoped)});
    }

    const Provenance p = generalise_detail::declProvenance<B>(decl);
    std::vector<std::pair<MetaID, ExprBinder<B>>> binders;
    for (std::size_t i = 0; i < types.size(); ++i) {
      const auto& [m, type] = types[i];
      auto found = bySolution.find(m);
      const bool instance = found != bySolution.end();
      ExprBinder<B> binder{p,
                           syntax::BinderDisplayForm{syntax::NameAndType{"_t" + std::to_string(i + 1)}, true},
                           syntax::markInserted(instance ? syntax::Instance(false) : syntax::Implicit(false)),
                           instance ? found->second.instanceRelevance : Relevance::Relevant, type};
      binders.emplace_back(m, std::move(binder));
    }
    syntax::GenericDecl<Expr<B>> result = logCompilerPass(
        logger, LoggingLevel::MaxDetail, word("generalisation over") + platform::space() + prettyList(sorted), [&] {
          syntax::GenericDecl<Expr<B>> current = substituted;
          for (const auto& [m, binder] : binders) current = generaliseOverMeta(tc, current, m, binder);
          return current;
        });
    logUnsolvedUnknowns(tc);
    return result;
  });
}

}  // namespace quorlan::typecheck
