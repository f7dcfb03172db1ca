#pragma once
// What the solvers of instance constraints share: building a type system's instance database from
// its candidate table, finding the type class at the head of an instance type, placing a
// unification beside an instance constraint, installing an instance's solution, and reporting a
// malformed auxiliary constraint.

#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Error.hpp"
#include "Compile/Type/Monad.hpp"
#include "Data/Code/DSL.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan::typecheck {

// The context and origin of the instance constraint being solved.
template <Vocabulary B>
using InstanceConstraintInfo = std::pair<ConstraintContext<B>, SharedInstanceOrigin<B>>;

// The class at the head of an instance type (after its implicit and instance binders), or nullptr
// with the subexpression at which the search stopped. Whether the builtin is a class is not checked.
template <Vocabulary B>
std::pair<const B*, const Expr<B>*> instanceGoalHeadIn(const Expr<B>& e) {
  const Expr<B>* current = &e;
  while (const auto* pi = current->asPi()) {
    if (syntax::isExplicit(pi->binder.visibility)) return {nullptr, current};
    current = &pi->result;
  }
  if (const auto* b = current->asBuiltin()) return {&b->builtin, current};
  if (const auto* app = current->asApp())
    if (const auto* b = app->fun.asBuiltin()) return {&b->builtin, current};
  return {nullptr, current};
}

// The class at the head of an instance type, or the subexpression at which the search stopped.
template <Vocabulary B>
std::variant<B, Expr<B>> findInstanceGoalHead(const Expr<B>& e) {
  auto [head, at] = instanceGoalHeadIn(e);
  if (head) return *head;
  return *at;
}

// Whether the class at the head of an instance type is `head`, without copying anything.
template <Vocabulary B>
bool hasInstanceGoalHead(const Expr<B>& e, const B& head) {
  const B* found = instanceGoalHeadIn(e).first;
  return found && *found == head;
}

// The candidate's class; a candidate without one is a developer error.
template <Vocabulary B>
std::pair<B, InstanceCandidate<B>> extractHeadFromInstanceCandidate(const InstanceCandidate<B>& candidate) {
  std::variant<B, Expr<B>> head = findInstanceGoalHead(candidate.candidateExpr);
  if (const B* b = std::get_if<B>(&head)) return {*b, candidate};
  platform::developerError(platform::text("Invalid builtin instance candidate: ") +
                           prettyVerbose(candidate.candidateExpr) + platform::hardline() +
                           platform::text("Problematic subexpr: ") + prettyVerbose(std::get<Expr<B>>(head)));
}

// The candidates filed by class, each class's list in the reverse of the table's order; the
// defaults found at once, so two defaults for one class are reported when the database is built.
template <Vocabulary B>
InstanceDatabase<B> makeInstanceDatabase(
    const std::vector<InstanceCandidate<B>>& candidates,
    const std::unordered_map<B, std::int64_t, BuiltinHash<B>>& searchDepths) {
  InstanceDatabase<B> db;
  for (const auto& candidate : candidates) {
    auto [head, c] = extractHeadFromInstanceCandidate(candidate);
    auto& list = db.instances[head];
    list.insert(list.begin(), c);
  }
  for (const auto& [head, list] : db.instances) {
    std::vector<const InstanceCandidate<B>*> defaults;
    for (const auto& c : list)
      if (c.defaultInstance) defaults.push_back(&c);
    if (defaults.size() > 1)
      platform::developerError(platform::text("Multiple default instances found for ") +
                               quotePretty(PrintableBuiltinTraits<B>::pretty(head)));
    if (defaults.size() == 1) db.defaultInstances.emplace(head, *defaults.front());
  }
  db.instanceSearchDepth = searchDepths;
  return db;
}

// A candidate from a table row: both builders run without provenance at level 0.
template <Vocabulary B>
InstanceCandidate<B> mkCandidate(const dsl::DSLExpr<B>& head, const dsl::DSLExpr<B>& solution, bool isDefault) {
  return InstanceCandidate<B>{head.unDSL(noProvenance, Lv(0)), solution.unDSL(noProvenance, Lv(0)), isDefault};
}

// A new, unblocked unification constraint in the instance constraint's context (`ctx`, whose
// provenance and bound context it takes) and of its origin; not stored.
template <Vocabulary B>
WithCtx<B, Unify<B>> createInstanceUnification(TypeChecker<B>& tc, const ConstraintContext<B>& ctx,
                                               const SharedInstanceOrigin<B>& origin, const Value<B>& left,
                                               const Value<B>& right) {
  ConstraintID id = generateFreshConstraintID(tc);
  return WithContext(Unify<B>{UnificationConstraintOrigin<B>(origin), left, right},
                     ConstraintContext<B>{id, ctx.creationProvenance, BlockingStatus{}, ctx.boundContext});
}
template <Vocabulary B>
WithCtx<B, Unify<B>> createInstanceUnification(TypeChecker<B>& tc, const InstanceConstraintInfo<B>& info,
                                               const Value<B>& left, const Value<B>& right) {
  return createInstanceUnification(tc, info.first, info.second, left, right);
}

// The meta of the instance constraint (of origin `origin`, in context `ctx`) receives the solution;
// when it already has one, a unification between the two is stored instead, so a disagreement
// surfaces as a failed unification.
template <Vocabulary B>
void instantiateInstanceConstraintSolution(TypeChecker<B>& tc, const SharedInstanceOrigin<B>& origin, MetaID meta,
                                           const ConstraintContext<B>& ctx, const Expr<B>& solution) {
  const MetaInfo<B>& info = getMetaInfo(tc, meta);
  if (!info.metaSolution) {
    solveMeta<B>(tc, meta, solution, ctx.boundContext);
    return;
  }
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("solved ") + quorlan::pretty(meta) + platform::text(" as ") + prettyVerbose(solution);
  });
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::indent(2, platform::text("however ") + quorlan::pretty(meta) + platform::text(" = ") +
                                   prettyVerbose(info.metaSolution->unnormalised()) +
                                   platform::text(" already so unifying"));
  });
  Value<B> value = eval<B>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<B>(ctx.boundContext),
                           abstractOverCtx<B>(info.metaCtx, solution));
  addUnificationConstraints<B>(
      tc, {createInstanceUnification(tc, ctx, origin, value, info.metaSolution->normalised(tc.logger(), tc.getFreeEnv()))});
}
template <Vocabulary B>
void instantiateInstanceConstraintSolution(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& constraint,
                                           const Expr<B>& solution) {
  instantiateInstanceConstraintSolution(tc, constraint.objectIn.instanceOrigin, constraint.objectIn.instanceSolution,
                                        constraint.contextOf, solution);
}

// `DevError` "Malformed auxiliary constraint:" with the constraint.
template <Vocabulary B>
[[noreturn]] void malformedConstraintError(const WithCtx<B, Resolve<B>>& constraint) {
  const Resolve<B>& r = constraint.objectIn;
  Doc goal = instanceGoalLayout(
      quorlan::pretty(r.instanceSolution),
      prettyVerbose(quote<B>(noProvenance, contextDBLevel(constraint.contextOf), goalExpr(r.instanceGoal))));
  compilerDeveloperError(platform::text("Malformed auxiliary constraint: ") +
                         prettyConstraint(constraint.contextOf, goal));
}

}  // namespace quorlan::typecheck
