#pragma once
// Running checker computations (from the empty state, or hypothetically on a copy of the state),
// creating metas and constraints, solving metas, the per-kind solver driver, the final check of
// constraints and the debug log of the whole state.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Monad/Class.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Interface/Typable.hpp"

namespace quorlan::typecheck {

// ---- Runs ---------------------------------------------------------------------------------------

template <Vocabulary B, class F>
auto runTypeCheckerTInitially(Logger& logger, FreeCtx<B> freeCtx, const InstanceDatabase<B>& db, F&& computation) {
  return runTypeCheckerT<B>(logger, std::move(freeCtx), db, emptyTypeCheckerState<B>(), std::forward<F>(computation))
      .first;
}

template <Vocabulary B, class R>
using HypotheticalOutcome = std::variant<CompileError, std::pair<R, TypeCheckerState<B>>>;

// The changes of a successful trial: kept aside, or left in place (nothing to adopt).
template <Vocabulary B>
using TrialSuccess = std::optional<typename TypeChecker<B>::TrialChanges>;

// The outcome of a trial: the error that rejected it, or its result and its changes.
template <Vocabulary B, class R>
using TrialOutcome = std::variant<CompileError, std::pair<R, TrialSuccess<B>>>;

// What a successful trial does with its changes.
enum class OnSuccess { KeepAside, Commit };

// Runs `computation(tc)` as a trial on the checker's own state. The computation may report a
// rejection as a value, a `CompileError` it returns (`std::optional<CompileError>`, empty on
// success) instead of raising it; a raised `CompileError` other than a `DevError` is a rejection
// too, with the call depth set back to what it was. A rejected trial leaves the state as it was
// before. A success keeps the trial's changes aside for `adoptTrial`, the state set back, or, with
// `OnSuccess::Commit`, leaves them in place (an enclosing trial can still take them back). A
// `DevError` and aborts pass through, the state set back.
template <Vocabulary B, class F>
auto runTrial(TypeChecker<B>& tc, F&& computation, OnSuccess onSuccess = OnSuccess::KeepAside) {
  using Raw = std::invoke_result_t<F&, TypeChecker<B>&>;
  using R = std::conditional_t<std::is_void_v<Raw>, std::monostate, Raw>;
  using Outcome = TrialOutcome<B, R>;
  const std::int64_t depth = tc.logger().getCallDepth();
  auto start = tc.beginTrial();
  auto succeed = [&](R result) {
    TrialSuccess<B> changes;
    if (onSuccess == OnSuccess::Commit)
      tc.commitTrial(start);
    else
      changes = tc.keepTrialAside(std::move(start));
    return Outcome(std::pair<R, TrialSuccess<B>>{std::move(result), std::move(changes)});
  };
  std::optional<CompileError> rejected;
  try {
    if constexpr (std::is_void_v<Raw>) {
      computation(tc);
      return succeed(R{});
    } else {
      R result = computation(tc);
      if constexpr (std::is_same_v<R, std::optional<CompileError>>) {
        if (result) rejected = std::move(*result);
      }
      if (!rejected) return succeed(std::move(result));
    }
  } catch (const CompileError& e) {
    if (e.as<errors::DevError>()) {
      tc.rollBackTrial(std::move(start));
      throw;
    }
    rejected = e;
  } catch (...) {
    tc.rollBackTrial(std::move(start));
    throw;
  }
  tc.rollBackTrial(std::move(start));
  tc.logger().setCallDepth(depth);
  return Outcome(std::move(*rejected));
}

// Makes again the changes of a successful trial, on the state the trial began from; nothing for
// changes left in place.
template <Vocabulary B>
void adoptTrial(TypeChecker<B>& tc, TrialSuccess<B> changes) {
  if (changes) tc.adoptTrial(std::move(*changes));
}

// Runs `computation(trial)` as a trial (`runTrial`), the outcome being the error or the result with
// the final state, a copy; the checker's state is set back either way.
template <Vocabulary B, class F>
auto runTypeCheckerTHypothetically(TypeChecker<B>& tc, F&& computation) {
  using Raw = std::invoke_result_t<F&, TypeChecker<B>&>;
  using R = std::conditional_t<std::is_void_v<Raw>, std::monostate, Raw>;
  std::optional<TypeCheckerState<B>> final;
  auto outcome = runTrial(tc, [&](TypeChecker<B>& trial) {
    if constexpr (std::is_void_v<Raw>) {
      computation(trial);
      final = trial.getTypeCheckerState();
      return std::monostate{};
    } else {
      R result = computation(trial);
      final = trial.getTypeCheckerState();
      return result;
    }
  });
  if (auto* error = std::get_if<CompileError>(&outcome)) return HypotheticalOutcome<B, R>(std::move(*error));
  final->undoLog = nullptr;
  return HypotheticalOutcome<B, R>(std::pair<R, TypeCheckerState<B>>{std::move(std::get<1>(outcome).first), std::move(*final)});
}

// The whole state replaced by a trial's final state.
template <Vocabulary B>
void adoptHypotheticalState(TypeChecker<B>& tc, TypeCheckerState<B> state) {
  tc.modifyTypeCheckerState([&](const TypeCheckerState<B>&) { return std::move(state); });
}

// ---- Creation -----------------------------------------------------------------------------------

template <Vocabulary B>
Expr<B> TypeChecker<B>::freshMetaExpr(const Provenance& p, const Expr<B>& type, const BoundCtx<Expr<B>>& ctx) {
  BoundCtx<Expr<B>> metaCtx = useDependentMetas<B>() ? ctx : BoundCtx<Expr<B>>();
  return freshMeta<B>(*this, p, type, metaCtx).second;
}

template <Vocabulary B>
Expr<B> freshMetaExpr(TypeChecker<B>& tc, const Provenance& p, const Expr<B>& type, const BoundCtx<Expr<B>>& ctx) {
  return tc.freshMetaExpr(p, type, ctx);
}

template <Vocabulary B>
std::pair<MetaID, Expr<B>> freshSolutionMeta(TypeChecker<B>& tc, const Provenance& p, const Expr<B>& type,
                                             const BoundCtx<Expr<B>>& ctx) {
  return freshMeta<B>(tc, p, type, ctx);
}

// The two developer errors of goals that are not class applications.
[[noreturn]] void instanceGoalWithTelescope();
[[noreturn]] void malformedInstanceGoal(const Doc& goal);

// A goal must be a builtin application.
template <Vocabulary B>
InstanceGoal<B> decomposeInstanceGoal(const Value<B>& v) {
  if (const auto* b = v.asVBuiltin()) return InstanceGoal<B>{{}, b->builtin, b->spine};
  if (const auto* pi = v.asVPi())
    if (!syntax::isExplicit(pi->binder.visibility)) instanceGoalWithTelescope();
  malformedInstanceGoal(prettyNaiveCleaned(v));
}

// Returns (the expression meta's expression, the type meta's expression).
template <Vocabulary B>
std::pair<Expr<B>, Expr<B>> createFreshApplicationConstraint(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx,
                                                             const ArgInsertionProblem<B>& problem,
                                                             const MetaSet& blockedOn) {
  Provenance p = provenanceOf(problem.originalFun);
  auto [tm, te] = freshMeta<B>(tc, p, Expr<B>::Universe(p, UniverseLevel(0)), ctx);
  auto [em, ee] = freshMeta<B>(tc, p, te, ctx);
  ConstraintContext<B> context = blockCtxOn(blockedOn, createFreshConstraintCtx<B>(tc, p, ctx));
  addApplicationConstraint<B>(tc, WithContext(InferArgs<B>{tm, em, problem}, context));
  return {ee, te};
}

// The goal of an instance constraint: the normalised goal type decomposed. A class applied to
// metas, builtins and variables (`HasAdd ?0 ?1 ?2`, the usual goal) is its own normal form: its
// spine is built directly.
template <Vocabulary B>
InstanceGoal<B> instanceGoalOf(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Expr<B>& goalType) {
  BoundEnv<B> env = boundContextToEnv<B>(ctx);
  if (auto inert = evalInertBuiltinApp<B>(env, goalType))
    return InstanceGoal<B>{{}, std::move(inert->first), std::move(inert->second)};
  return decomposeInstanceGoal<B>(normaliseInEnv<B>(tc.logger(), tc.getFreeEnv(), env, goalType));
}

// The origin's holder is taken by value and moved into the stored constraint.
template <Vocabulary B>
Expr<B> createFreshInstanceConstraint(TypeChecker<B>& tc, bool auxiliary, const BoundCtx<Expr<B>>& ctx,
                                      const Provenance& p, SharedInstanceOrigin<B> origin, Relevance relevance,
                                      const Expr<B>& goalType) {
  auto [m, me] = freshMeta<B>(tc, p, goalType, ctx);
  ConstraintContext<B> context = createFreshConstraintCtx<B>(tc, p, ctx);
  InstanceGoal<B> goal = instanceGoalOf(tc, ctx, goalType);
  // Built straight into the parameter of the function that stores it.
  auto stored = [&] {
    return WithCtx<B, Resolve<B>>{Resolve<B>{std::move(origin), m, relevance, std::move(goal)}, std::move(context)};
  };
  if (auxiliary)
    addAuxiliaryInstanceConstraint<B>(tc, stored());
  else
    addInstanceConstraint<B>(tc, stored());
  return me;
}

template <Vocabulary B>
Expr<B> TypeChecker<B>::createFreshInstanceConstraint(bool auxiliary, const BoundCtx<Expr<B>>& ctx, const Provenance& p,
                                                      const SharedInstanceOrigin<B>& origin, Relevance relevance,
                                                      const Expr<B>& goalType) {
  return typecheck::createFreshInstanceConstraint<B>(*this, auxiliary, ctx, p, origin, relevance, goalType);
}

// A new instance constraint beside the one whose context is given; not stored.
template <Vocabulary B>
std::pair<Expr<B>, WithCtx<B, Resolve<B>>> createDerivedInstanceConstraint(
    TypeChecker<B>& tc, const std::pair<ConstraintContext<B>, SharedInstanceOrigin<B>>& parent, Relevance relevance,
    const Value<B>& goal) {
  const ConstraintContext<B>& k = parent.first;
  Provenance p = k.creationProvenance;
  Expr<B> type = quote<B>(p, Lv(static_cast<std::int64_t>(k.boundContext.size())), goal);
  auto [m, me] = freshMeta<B>(tc, p, type, k.boundContext);
  ConstraintContext<B> context{generateFreshConstraintID(tc), p, BlockingStatus{}, k.boundContext};
  InstanceGoal<B> decomposed = decomposeInstanceGoal<B>(goal);
  return {me, WithContext(Resolve<B>{parent.second, m, relevance, std::move(decomposed)}, context)};
}

// ---- Solving ------------------------------------------------------------------------------------

[[noreturn]] void metaAlreadySolved(MetaID m, const Doc& old, const Doc& attempted, const Doc& contextNames);

// The names of a context's binders that have one, innermost first, as "[a, b]".
template <Vocabulary B>
Doc prettyContextNames(const BoundCtx<Expr<B>>& ctx) {
  std::vector<Doc> names;
  for (const auto& b : ctx)
    if (auto n = syntax::nameOf(b)) names.push_back(platform::text(*n));
  return platform::list(names);
}

// Records the solution `x`, expressed in `ctx`, of the meta `m`; re-solving a solved meta is a
// `DevError` and writes nothing.
template <Vocabulary B>
void solveMeta(TypeChecker<B>& tc, MetaID m, const Expr<B>& x, const BoundCtx<Expr<B>>& ctx) {
  const MetaInfo<B>& info = getMetaInfo(tc, m);  // read before the store changes below
  if (info.metaSolution)
    metaAlreadySolved(m, prettyNaiveCleaned(info.metaSolution->unnormalised()), prettyNaiveCleaned(x),
                      prettyContextNames<B>(ctx));
  // Abstracted over the meta's context, and evaluated in `ctx`, when first needed. Over an empty
  // context the value is the solution's own, evaluated now, so an evaluation error (an overflow)
  // is raised here, unless the solution is one node whose evaluation computes nothing; over a
  // non-empty one it is a lambda whose body is evaluated only when applied.
  MetaSolution<B> solution = MetaSolution<B>::over(x, info.metaCtx, ctx);
  if (info.metaCtx.empty() && !evaluatesWithoutWork(x)) solution.normalised(tc.logger(), tc.getFreeEnv());
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("solved ") + quorlan::pretty(m) + platform::text(" as ") +
           prettyFriendly(WithContext(x, printingNames<B>(ctx)));
  });
  TypeCheckerState<B>& st = tc.state();
  st.metaVariableCtx.modifyInPlace(m, [&](MetaInfo<B>& stored) { stored.metaSolution = std::move(solution); },
                                   st.undoLog);
  st.solvedMetaState = registerSolvedMeta(m, st.solvedMetaState);
  st.unsolvedMetas.eraseInPlace(m, st.undoLog);
  state_detail::releaseWaiters(st, m);
}

// The first element passing the test and the list without it.
template <class T, class P>
std::optional<std::pair<T, std::vector<T>>> findFirstConstraint(P&& test, const std::vector<T>& xs) {
  for (std::size_t i = 0; i < xs.size(); ++i)
    if (test(xs[i])) {
      std::vector<T> rest;
      rest.reserve(xs.size() - 1);
      rest.insert(rest.end(), xs.begin(), xs.begin() + static_cast<std::ptrdiff_t>(i));
      rest.insert(rest.end(), xs.begin() + static_cast<std::ptrdiff_t>(i) + 1, xs.end());
      return std::pair<T, std::vector<T>>{xs[i], std::move(rest)};
    }
  return std::nullopt;
}

template <Vocabulary B>
void checkAllConstraintsSolved(const std::vector<WithCtx<B, Constraint<B>>>& cs) {
  if (!cs.empty()) throwTypingError<B>(UnsolvedConstraints<B>{cs});
}
template <Vocabulary B, class C, class Convert>
void checkAllConstraintsSolved(const std::vector<WithCtx<B, C>>& cs, Convert&& convert) {
  std::vector<WithCtx<B, Constraint<B>>> all;
  all.reserve(cs.size());
  for (const auto& c : cs) all.push_back(WithContext(Constraint<B>(convert(c.objectIn)), c.contextOf));
  checkAllConstraintsSolved<B>(all);
}

// ---- The state log ------------------------------------------------------------------------------

template <Vocabulary B>
Doc prettyMetaInfo(const MetaInfo<B>& info) {
  std::optional<Doc> solution;
  if (info.metaSolution) solution = prettyVerbose(info.metaSolution->unnormalised());
  return metaInfoLayout(solution, prettyVerbose(info.metaType), printingNames<B>(info.metaCtx));
}

template <Vocabulary B>
Doc prettyMetaStore(const MetaStore<B>& store) {
  std::vector<std::pair<MetaID, Doc>> entries;
  store.forEach([&](MetaID m, const MetaInfo<B>& info) { entries.emplace_back(m, prettyMetaInfo(info)); });
  return metaMapLayout(std::move(entries));
}

// One `MaxDetail` message describing the state: solved and unsolved metas, blocked and unblocked
// constraints, and the current declaration when one is set (which is stored back substituted).
template <Vocabulary B>
void logUnsolvedUnknowns(TypeChecker<B>& tc) {
  if (!shouldLog(tc.logger(), LoggingLevel::MaxDetail)) return;
  std::optional<syntax::GenericDecl<Expr<B>>> decl = getCurrentDecl(tc);
  MetaStore<B> store = substMetas(tc, tc.getTypeCheckerState().metaVariableCtx);
  auto constraints = getActiveConstraints(tc);
  auto unblocked = getIsUnblockedFn(tc);
  auto [solved, unsolved] = store.partition([](const MetaInfo<B>& i) { return i.metaSolution.has_value(); });
  std::vector<WithCtx<B, Constraint<B>>> blocked, ready;
  for (const auto& c : constraints) (unblocked(c) ? ready : blocked).push_back(c);
  auto byId = [](const WithCtx<B, Constraint<B>>& a, const WithCtx<B, Constraint<B>>& b) {
    return a.contextOf.constraintID < b.contextOf.constraintID;
  };
  std::stable_sort(blocked.begin(), blocked.end(), byId);
  std::stable_sort(ready.begin(), ready.end(), byId);
  auto constraintBlock = [](const std::vector<WithCtx<B, Constraint<B>>>& cs) {
    std::vector<Doc> docs;
    for (const auto& c : cs) docs.push_back(prettyStoredConstraint<B>(c));
    return prettySetLike(docs);
  };
  auto part = [](const std::string& heading, const Doc& block) {
    return platform::text(heading) + platform::hardline() + platform::indent(2, block) + platform::hardline();
  };
  Doc message = part("solved-metas:", prettyMetaStore<B>(solved)) + part("unsolved-metas:", prettyMetaStore<B>(unsolved)) +
                part("unsolved-blocked-constraints:", constraintBlock(blocked)) +
                part("unsolved-unblocked-constraints:", constraintBlock(ready));
  if (decl)
    message = message + platform::text("current-decl:") + platform::hardline() +
              platform::indent(2, prettyFriendly(*decl)) + platform::hardline();
  logIndented(tc.logger(), message);
}

// ---- The per-kind solver driver -----------------------------------------------------------------

[[noreturn]] void constraintPutBackUnblocked(ConstraintID id);
[[noreturn]] void solverStepBudgetExceeded(std::int64_t budget);

namespace state_detail {
template <Vocabulary B, class C>
ConstraintList<WithCtx<B, C>>& listOf(TypeCheckerState<B>& st, ConstraintKind kind) {
  if constexpr (std::is_same_v<C, Unify<B>>) {
    return st.unificationConstraints;
  } else if constexpr (std::is_same_v<C, InferArgs<B>>) {
    return st.applicationConstraints;
  } else {
    // The instance list has a driver of its own (`runInstanceSolver`).
    (void)kind;
    return st.auxiliaryInstanceConstraints;
  }
}
}  // namespace state_detail

// Runs `step` on the first unblocked constraint of the kind's list, in list order, until none is
// left, or until a step that answers with a `bool` answers true; each constraint is taken out of
// its list before its step runs. The state log is written once first when `logState` is set and
// the list is not empty.
template <Vocabulary B, class C, class Printer, class Step>
void runConstraintSolver(TypeChecker<B>& tc, ConstraintKind kind, Printer&& printer, Step&& step, bool logState) {
  using Stored = WithCtx<B, C>;
  if (state_detail::listOf<B, C>(tc.state(), kind).empty()) {
    logDebug(tc.logger(), LoggingLevel::MaxDetail, platform::text("No constraints found"));
    return;
  }
  if (logState) logUnsolvedUnknowns(tc);
  const std::int64_t budget =
      100 * static_cast<std::int64_t>(state_detail::listOf<B, C>(tc.state(), kind).size()) + 100000;
  std::int64_t steps = 0;
  for (;;) {
    state_detail::settleReleases(tc.state(), kind);
    auto& list = state_detail::listOf<B, C>(tc.state(), kind);
    std::optional<std::int64_t> seq = list.firstReady();
    if (!seq) return;
    if (++steps > budget) solverStepBudgetExceeded(budget);
    Stored c = *list.find(*seq);
    list.erase(*seq, tc.state().undoLog);
    // The constraint is printed only when the heading will be written: printing it costs more
    // than solving it.
    const bool stop = logCompilerSection(tc.logger(), LoggingLevel::MaxDetail,
                                         shouldLog(tc.logger(), LoggingLevel::MaxDetail)
                                             ? platform::text("trying: ") + printer(c)
                                             : platform::empty(),
                                         [&] {
                                           if constexpr (std::is_same_v<std::invoke_result_t<Step&, Stored&>, bool>)
                                             return step(c);
                                           else
                                             return (step(c), false);
                                         });
    if (stop) return;
    state_detail::settleReleases(tc.state(), kind);
    auto& after = state_detail::listOf<B, C>(tc.state(), kind);
    if (auto back = after.latestWithId(c.contextOf.constraintID); back && after.isReady(*back))
      constraintPutBackUnblocked(c.contextOf.constraintID);
  }
}

}  // namespace quorlan::typecheck
