#pragma once
// The instance solver: each unblocked instance constraint is tried against every candidate (the
// database's instances of its class, then the bound variables whose type is headed by the class),
// each trial run on the checker's state and set back afterwards. One survivor is committed by
// making its trial's changes again, several defer the constraint, none is an error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Monad.hpp"
#include "Compile/Type/TelescopeArgs.hpp"

namespace quorlan::typecheck {

template <Vocabulary B>
using CandidateInCtx = Contextualised<InstanceCandidate<B>, BoundCtx<Expr<B>>>;

namespace instance_detail {

// The value a bare solved meta stands for when its chain of solutions, over no context, is a run of
// bare metas that ends in an unsolved meta or in a builtin applied to nothing: that meta, or that
// builtin. The chain is walked as the substitution of metas walks it, through the shortcuts and
// recording them. Nothing for a chain with a link of another form, which the substitution takes.
template <Vocabulary B>
std::optional<Value<B>> endOfBareChain(const MetaStore<B>& store, MetaShortcuts<B>* shortcuts, MetaID m) {
  ShortcutWalk<B> walk(store, shortcuts);
  std::size_t steps = 0;
  for (;;) {
    const MetaInfo<B>& info = findMetaInfo(store, m);
    if (!info.metaSolution) {
      walk.close();
      return Value<B>::VMeta(m);
    }
    if (!info.metaCtx.empty()) return std::nullopt;
    if (++steps > store.size()) metaSolutionCycleError(m);
    const MetaSolution<B> found = walk.step(m, info, 0);
    const Expr<B>* body = found.body();
    if (!body || found.arity() != 0 || body->looseBound() != 0) return std::nullopt;
    if (const auto* next = body->asMeta(); next && next->arity == 0) {
      m = next->meta;
      continue;
    }
    const auto* builtin = body->asBuiltin();
    if (!builtin) return std::nullopt;
    walk.close();
    return Value<B>::VBuiltin(builtin->builtin);
  }
}

// The value that reading `v` back, replacing its solved metas and evaluating it again gives, found
// without building anything for the forms an instance goal's arguments mostly take: a universe or
// a builtin applied to nothing stay as they are, and so does a meta applied to nothing when it is
// unsolved; solved, it becomes the end of its chain of solutions when that chain is one of bare
// metas ending in an unsolved meta or a builtin applied to nothing (`endOfBareChain`). Nothing for
// the other forms. `changed` tells whether the value is not `v` itself.
template <Vocabulary B>
std::optional<Value<B>> substitutedDirectly(const MetaStore<B>& store, MetaShortcuts<B>* shortcuts, const Value<B>& v,
                                            bool& changed) {
  changed = false;
  switch (v.kind()) {
    case ValueKind::VUniverse:
      return v;
    case ValueKind::VBuiltin:
      if (!v.asVBuiltin()->spine.empty()) return std::nullopt;
      return v;
    case ValueKind::VMeta: {
      const auto& n = *v.asVMeta();
      if (n.prefix != 0 || !n.rest().empty()) return std::nullopt;
      if (!findMetaInfo(store, n.meta).metaSolution) return v;
      changed = true;
      return endOfBareChain(store, shortcuts, n.meta);
    }
    default:
      return std::nullopt;
  }
}

// The spine with each argument substituted directly (`substitutedDirectly`); nothing as soon as
// one argument cannot be (the arguments after it are not looked at). `changed` tells whether any
// argument changed: only then is the spine built, and otherwise the result is empty and the spine
// stands as it is.
template <Vocabulary B>
std::optional<Spine<B>> spineSubstitutedDirectly(const MetaStore<B>& store, MetaShortcuts<B>* shortcuts,
                                                 const Spine<B>& spine, bool& changed) {
  changed = false;
  // Built from the first changed argument on, the unchanged ones before it copied then.
  Spine<B> out;
  for (std::size_t i = 0; i < spine.size(); ++i) {
    const ValueArg<B>& a = spine[i];
    bool one = false;
    std::optional<Value<B>> value = substitutedDirectly(store, shortcuts, a.expr, one);
    if (!value) return std::nullopt;
    if (one && !changed) {
      changed = true;
      out.reserve(spine.size());
      out.insert(out.end(), spine.begin(), spine.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (changed) out.push_back(ValueArg<B>{a.provenance, a.visibility, a.relevance, std::move(*value)});
  }
  return out;
}

// The constraint's goal with every solved meta replaced; nothing when nothing is to be replaced.
// The head is copied as it is; the spine is built anew.
template <Vocabulary B>
std::optional<InstanceGoal<B>> substitutedGoal(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c) {
  const InstanceGoal<B>& goal = c.objectIn.instanceGoal;
  const MetaStore<B>& store = tc.getTypeCheckerState().metaVariableCtx;
  MetaShortcuts<B>* shortcuts = &tc.state().metaShortcuts;
  bool direct = true, changed = false;
  for (const auto& b : goal.goalTelescope) direct = direct && !b.type.hasMeta();
  std::optional<Spine<B>> directSpine;
  if (direct) directSpine = spineSubstitutedDirectly(store, shortcuts, goal.goalSpine, changed);
  if (directSpine && !changed) return std::nullopt;
  std::vector<ExprBinder<B>> telescope = goal.goalTelescope;
  Spine<B> spine;
  if (directSpine) {
    spine = std::move(*directSpine);
  } else {
    const BoundCtx<Expr<B>>& ctx = c.contextOf.boundContext;
    Lv depth(static_cast<std::int64_t>(ctx.size()));
    ExprMetaSubst<B> subst(store, shortcuts);
    BoundEnv<B> env = boundContextToEnv<B>(ctx);
    spine = traverseSpine<B>(
        [&](const Value<B>& v) {
          return eval<B>(tc.logger(), tc.getFreeEnv(), env, subst.at(depth, quote<B>(noProvenance, depth, v)));
        },
        goal.goalSpine);
    for (auto& b : telescope) b = subst.at(depth, b);
  }
  return InstanceGoal<B>{std::move(telescope), goal.goalHead, std::move(spine)};
}

// The constraint with every solved meta replaced, through its goal; nothing when nothing is to be
// replaced. The origin and the context are copied as they are.
template <Vocabulary B>
std::optional<WithCtx<B, Resolve<B>>> substSolvedMetasIfAny(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c) {
  std::optional<InstanceGoal<B>> goal = substitutedGoal(tc, c);
  if (!goal) return std::nullopt;
  const Resolve<B>& r = c.objectIn;
  return WithContext(Resolve<B>{r.instanceOrigin, r.instanceSolution, r.instanceRelevance, std::move(*goal)},
                     c.contextOf);
}

template <Vocabulary B>
WithCtx<B, Resolve<B>> substSolvedMetas(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c) {
  std::optional<WithCtx<B, Resolve<B>>> out = substSolvedMetasIfAny(tc, c);
  return out ? std::move(*out) : c;
}

template <Vocabulary B>
Doc prettyCandidate(const CandidateInCtx<B>& c) {
  return prettyFriendly(WithContext(c.objectIn.candidateExpr, printingNames<B>(c.contextOf)));
}

template <Vocabulary B>
Doc quotedCandidate(const CandidateInCtx<B>& c) {
  return platform::text("'") + prettyCandidate(c) + platform::text("'");
}

// Why a trial failed, as the user would read it; an error without a user form has none. The text
// is laid out only if the reason is ever shown.
inline RejectionReason rejectionReasonOf(const CompileError& e) {
  if (const auto* t = e.as<errors::TypingError>())
    if (t->error) return RejectionReason::ofTypingError(t->error);
  return RejectionReason::unexpectedErrorType();
}

inline Doc userView(const CompileError& e) {
  if (const auto* t = e.as<errors::TypingError>())
    if (t->error) return t->error->typingErrorDetails().problem;
  return platform::text(quorlan::show(e, 0));
}

// A heading of the detailed log, built only when that log is written: the solver's loops and every
// trial pass one, and building the text costs more than a trial's bookkeeping.
inline Doc detailHeading(Logger& logger, std::string_view text) {
  return shouldLog(logger, LoggingLevel::MaxDetail) ? platform::text(text) : platform::empty();
}

// The goal's telescope (innermost first) in front of a context.
template <Vocabulary B>
BoundCtx<Expr<B>> withTelescope(const InstanceGoal<B>& goal, BoundCtx<Expr<B>> ctx) {
  for (std::size_t i = goal.goalTelescope.size(); i-- > 0;) ctx = ctx.cons(goal.goalTelescope[i]);
  return ctx;
}

// Whether a unification constraint is ready or waits on every unsolved meta: a trial would run it
// first, so no deferred constraint can be judged unchanged.
template <Vocabulary B>
bool unificationsPending(const TypeCheckerState<B>& st) {
  return st.unificationConstraints.firstReady() ||
         !st.waitingOnAllUnsolved[kindIndex(ConstraintKind::Unification)].empty();
}

// The metas the trials of a constraint read: those of its goal and solution meta, and those of the
// types of its context candidates. A goal argument that is a bare meta, a universe or a builtin
// applied to nothing, the forms they mostly take, is read without walking it.
template <Vocabulary B>
MetaSet metasTrialsRead(const WithCtx<B, Resolve<B>>& stored, const std::vector<CandidateInCtx<B>>& contextCandidates) {
  MetaSet read;
  read.insertInPlace(stored.objectIn.instanceSolution);
  for (const auto& a : stored.objectIn.instanceGoal.goalSpine) {
    if (const auto* m = a.expr.asVMeta(); m && m->prefix == 0 && m->rest().empty()) {
      read.insertInPlace(m->meta);
      continue;
    }
    if (a.expr.asVUniverse()) continue;
    if (const auto* b = a.expr.asVBuiltin(); b && b->spine.empty()) continue;
    findMetas(a.expr, read);
  }
  findMetas(stored.objectIn.instanceGoal.goalTelescope.get(), read);
  for (const auto& candidate : contextCandidates) findMetas(candidate.objectIn.candidateExpr, read);
  return read;
}

// Whether trying the candidates again could not change the outcome of the constraint's last
// visit, which deferred it. A constraint in the instance list that is blocked was deferred there;
// it is released when any meta is solved, though its trials read only its goal, its solution meta,
// the types of its context candidates and the stored unification constraints woken by the metas a
// trial solves. When all those metas are still unsolved and no unification constraint waits on
// them (waiters only accumulate while a meta is unsolved, so none waited at the deferral either),
// each depth-0 trial runs the same steps on the same terms as then (a depth-1 trial begins with
// them), so at least two candidates would be kept again.
// The instance solver's driver moves such constraints without visiting them when it knows them
// unchanged (`InstanceConstraintList`); this covers the ones it visits.
// The metas read first are the constraint's meta and the goal's arguments that are metas, the ones
// most often changed: the set of all of them is built only when none of these has changed.
template <Vocabulary B>
bool deferredTrialsUnchanged(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& stored,
                             const std::vector<CandidateInCtx<B>>& contextCandidates) {
  if (!stored.contextOf.blockedBy.metas) return false;
  const TypeCheckerState<B>& st = tc.getTypeCheckerState();
  if (unificationsPending(st)) return false;
  auto changed = [&](MetaID m) {
    if (findMetaInfo(st.metaVariableCtx, m).metaSolution) return true;
    if (const PersistentList<Waiter>* waiters = st.waiting.find(m.id))
      for (const Waiter& w : *waiters)
        if (w.kind == ConstraintKind::Unification) return true;
    return false;
  };
  const Resolve<B>& r = stored.objectIn;
  if (changed(r.instanceSolution)) return false;
  for (const auto& a : r.instanceGoal.goalSpine)
    if (const auto* flex = a.expr.asVMeta(); flex && changed(flex->meta)) return false;
  return !state_detail::readsChanged(st, metasTrialsRead(stored, contextCandidates));
}

// The builtin heading an expression and its arguments (none for a bare builtin), if it is one.
template <Vocabulary B>
std::pair<const B*, const std::vector<ExprArg<B>>*> builtinHeadOf(const Expr<B>& expr) {
  if (const auto* bare = expr.asBuiltin()) return {&bare->builtin, nullptr};
  if (const auto* app = expr.asApp())
    if (const auto* fun = app->fun.asBuiltin()) return {&fun->builtin, &app->args};
  return {nullptr, nullptr};
}

template <Vocabulary B>
bool constructorsClash(const Value<B>& value, const Expr<B>& expr);

// Whether unifying the spine with the arguments, position by position as the unifier does, meets
// a constructor clash. Instance arguments are not unified; a difference in length or visibility
// is left to the trial.
template <Vocabulary B>
bool spinesClash(const Spine<B>& spine, const std::vector<ExprArg<B>>* args) {
  const std::size_t n = args ? args->size() : 0;
  if (spine.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const ValueArg<B>& a = spine[i];
    const ExprArg<B>& b = (*args)[i];
    if (!syntax::sameVisibilityKind(a.visibility, b.visibility) || syntax::isInstance(a.visibility)) continue;
    if (constructorsClash(a.expr, b.expr)) return true;
  }
  return false;
}

// Whether unifying the value with the expression fails whatever the metas become: somewhere both
// are rigid, they are headed by different constructors (the unifier's definite mismatch). An
// expression's bound variables stand for metas or context variables and match anything, as does
// every other form; only builtin constructors and their arguments are compared.
template <Vocabulary B>
bool constructorsClash(const Value<B>& value, const Expr<B>& expr) {
  const auto* v = value.asVBuiltin();
  if (!v || !isConstructor(v->builtin)) return false;
  auto [head, args] = builtinHeadOf(expr);
  if (!head || !isConstructor(*head)) return false;
  if (!(v->builtin == *head)) return true;
  return spinesClash(v->spine, args);
}

// Whether the candidate's trial is sure to be rejected before it starts: its head, past the
// telescope its trial instantiates, is the goal's class applied to arguments that clash with the
// goal's. Accepting it unifies the goal with that head in an unblocked constraint the trial's
// unification run solves, and a definite mismatch there fails the trial whatever else it does. A
// candidate whose telescope has an explicit binder is left to its trial, which reports the
// malformed candidate.
template <Vocabulary B>
bool surelyRejected(const InstanceGoal<B>& goal, const CandidateInCtx<B>& candidate) {
  if (!goal.goalTelescope.empty()) return false;
  const Expr<B>* expr = &candidate.objectIn.candidateExpr;
  const Expr<B>* solution = &candidate.objectIn.candidateSolution;
  for (;;) {
    const auto* pi = expr->asPi();
    const auto* lam = solution->asLam();
    if (!pi || !lam) break;
    if (syntax::isExplicit(pi->binder.visibility)) return false;
    expr = &pi->result;
    solution = &lam->body;
  }
  auto [head, args] = builtinHeadOf(*expr);
  if (!head || !(*head == goal.goalHead)) return false;
  return spinesClash(goal.goalSpine, args);
}

// Whether the expression is a constructor applied to such expressions (a type such as
// `Tensor Rat Nil`, a literal): closed, free of metas, and evaluated to the same tree.
template <Vocabulary B>
bool isConstructorTree(const Expr<B>& expr) {
  auto [head, args] = builtinHeadOf(expr);
  if (!head || !isConstructor(*head)) return false;
  if (args)
    for (const auto& a : *args)
      if (!isConstructorTree(a.expr)) return false;
  return true;
}

// Whether the value is the constructor tree the expression is, argument by argument.
template <Vocabulary B>
bool sameConstructorTree(const Value<B>& value, const Expr<B>& expr) {
  const auto* v = value.asVBuiltin();
  if (!v || !isConstructor(v->builtin)) return false;
  auto [head, args] = builtinHeadOf(expr);
  if (!head || !(v->builtin == *head)) return false;
  const std::size_t n = args ? args->size() : 0;
  if (v->spine.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!syntax::sameVisibilityKind(v->spine[i].visibility, (*args)[i].visibility)) return false;
    if (!sameConstructorTree(v->spine[i].expr, (*args)[i].expr)) return false;
  }
  return true;
}

// Whether a stored unification constraint waits on the meta: solving it would wake one.
template <Vocabulary B>
bool unificationWaitsOn(const TypeCheckerState<B>& st, MetaID m) {
  if (const PersistentList<Waiter>* waiters = st.waiting.find(m.id))
    for (const Waiter& w : *waiters)
      if (w.kind == ConstraintKind::Unification) return true;
  return false;
}

// Whether a depth-0 trial of the candidate is sure to keep it, judged without running it. The
// candidate is a database row without a telescope: a class applied to constructor trees, solved by
// a builtin or a constructor tree. Its trial stores the goal's unification with that head (ready),
// solves the constraint's meta, and runs the unification solver. With no unification constraint
// ready or waiting on every unsolved meta, and none waiting on the metas the trial solves, that
// run solves only the new one, argument by argument: an argument the goal has as the same tree
// unifies at once, and one that is an unsolved meta (met once in the goal) against a closed tree
// is solved, or waits if its arguments are not a pattern. Nothing there fails, so the trial keeps
// the candidate; anything else is left to the trial.
template <Vocabulary B>
bool keptWithoutTrial(const TypeCheckerState<B>& st, const Resolve<B>& r, const CandidateInCtx<B>& candidate) {
  const InstanceGoal<B>& goal = r.instanceGoal;
  if (!goal.goalTelescope.empty()) return false;
  const Expr<B>& solution = candidate.objectIn.candidateSolution;
  if (!solution.asBuiltin() && !isConstructorTree(solution)) return false;
  auto [head, args] = builtinHeadOf(candidate.objectIn.candidateExpr);
  if (!head || !(*head == goal.goalHead)) return false;
  const MetaID solutionMeta = r.instanceSolution;
  if (!st.unsolvedMetas.member(solutionMeta) || unificationWaitsOn(st, solutionMeta)) return false;
  const std::size_t n = args ? args->size() : 0;
  if (goal.goalSpine.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const ValueArg<B>& a = goal.goalSpine[i];
    const ExprArg<B>& b = (*args)[i];
    if (!syntax::sameVisibilityKind(a.visibility, b.visibility) || syntax::isInstance(a.visibility)) return false;
    const auto* flex = a.expr.asVMeta();
    if (!flex) {
      if (!sameConstructorTree(a.expr, b.expr)) return false;
      continue;
    }
    const MetaID m = flex->meta;
    if (!flex->rest().empty() || !isConstructorTree(b.expr) || m == solutionMeta || !st.unsolvedMetas.member(m) ||
        unificationWaitsOn(st, m))
      return false;
    // A meta met twice: the arguments before this one that are metas are those solved so far.
    for (std::size_t j = 0; j < i; ++j)
      if (const auto* before = goal.goalSpine[j].expr.asVMeta(); before && before->meta == m) return false;
  }
  return true;
}

}  // namespace instance_detail

[[noreturn]] void explicitArgumentInInstanceTelescope();

// Commits a candidate: its telescope is instantiated (implicit binders become metas, instance
// binders new instance constraints), the goal is unified with its head and the constraint's meta
// receives its solution. The unification is stored as a constraint, or, given `unstored`, put
// there for the caller to solve at once.
template <Vocabulary B>
void acceptCandidate(TypeChecker<B>& tc, const SharedInstanceOrigin<B>& origin, MetaID meta,
                     const ConstraintContext<B>& ctx, const InstanceGoal<B>& goal, const CandidateInCtx<B>& candidate,
                     std::optional<WithCtx<B, Unify<B>>>* unstored = nullptr) {
  Expr<B> expr = candidate.objectIn.candidateExpr;
  Expr<B> solution = candidate.objectIn.candidateSolution;
  std::vector<WithCtx<B, Resolve<B>>> newConstraints;
  BoundCtx<Expr<B>> walkCtx = instance_detail::withTelescope(goal, candidate.contextOf);
  Value<B> head = Value<B>::VUniverse(UniverseLevel(0));
  logCompilerSection(tc.logger(), LoggingLevel::MaxDetail,
                     instance_detail::detailHeading(tc.logger(), "instantiating candidate telescope"), [&] {
    // `expr` and `solution` stand under the binders given `args`; each binder's type, and at the
    // end both bodies, receive the arguments in one substitution.
    TelescopeArgs<B> args;
    for (;;) {
      const auto* pi = expr.asPi();
      const auto* lam = solution.asLam();
      if (!pi || !lam) break;
      const ExprBinder<B>& b = pi->binder;
      Expr<B> arg = [&]() -> Expr<B> {
        if (syntax::isExplicit(b.visibility)) explicitArgumentInInstanceTelescope();
        Expr<B> binderType = args.instantiate(b.type);
        if (syntax::isImplicit(b.visibility)) return freshMetaExpr<B>(tc, ctx.creationProvenance, binderType, walkCtx);
        Value<B> type = eval<B>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<B>(walkCtx), binderType);
        auto [argExpr, derived] = createDerivedInstanceConstraint<B>(
            tc, {setConstraintBoundCtx(ctx, walkCtx), origin}, b.relevance, type);
        newConstraints.insert(newConstraints.begin(), derived);
        return argExpr;
      }();
      args.push(std::move(arg));
      Expr<B> nextExpr = pi->result;
      Expr<B> nextSolution = lam->body;
      expr = std::move(nextExpr);
      solution = std::move(nextSolution);
    }
    expr = args.instantiate(expr);
    solution = args.instantiate(solution);
    head = eval<B>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<B>(walkCtx), expr);
  });
  addInstanceConstraints<B>(tc, newConstraints);
  ConstraintContext<B> extCtx = setConstraintBoundCtx(ctx, instance_detail::withTelescope(goal, ctx.boundContext));
  WithCtx<B, Unify<B>> unification = createInstanceUnification(tc, extCtx, origin, goalExpr(goal), head);
  if (unstored)
    *unstored = std::move(unification);
  else
    addUnificationConstraints<B>(tc, {std::move(unification)});
  instantiateInstanceConstraintSolution(tc, origin, meta, extCtx, solution);
}

template <Vocabulary B>
void runInstanceSolver(TypeChecker<B>& tc, std::int64_t depth);

namespace instance_detail {

// Makes the changes of the trial of a candidate `keptWithoutTrial` judges kept, without building
// what the trial builds: the goal's unification with the candidate's head takes its constraint
// identifier as when it is made, the constraint's meta receives the candidate's solution, and each
// argument of the goal that is a meta receives the head's argument, in order, as the unification
// solves them (a constructor tree evaluated and read back is the same tree). False, with nothing
// done, when that unification would not be solved argument by argument: the goal's head reduces,
// or a meta's arguments are not a pattern.
template <Vocabulary B>
bool acceptKeptDirectly(TypeChecker<B>& tc, const WithCtx<B, Resolve<B>>& c, const CandidateInCtx<B>& candidate) {
  const Resolve<B>& r = c.objectIn;
  const InstanceGoal<B>& goal = r.instanceGoal;
  if (!std::holds_alternative<builtin::DoesNotReduce>(blockingStatus(goal.goalHead, goal.goalSpine))) return false;
  const BoundCtx<Expr<B>>& ctx = c.contextOf.boundContext;
  const Lv depth(static_cast<std::int64_t>(ctx.size()));
  for (const auto& a : goal.goalSpine)
    if (const auto* flex = a.expr.asVMeta(); flex && !patternRenaming(tc, depth, *flex)) return false;
  const std::vector<ExprArg<B>>* args = builtinHeadOf(candidate.objectIn.candidateExpr).second;
  generateFreshConstraintID(tc);
  solveMeta<B>(tc, r.instanceSolution, candidate.objectIn.candidateSolution, ctx);
  for (std::size_t i = 0; i < goal.goalSpine.size(); ++i)
    if (const auto* flex = goal.goalSpine[i].expr.asVMeta()) solveMeta<B>(tc, flex->meta, (*args)[i].expr, ctx);
  return true;
}

template <Vocabulary B>
struct Rejected {
  RejectionReason reason;
};
template <Vocabulary B>
struct Kept {
  CandidateInCtx<B> candidate;
  TrialSuccess<B> changes;  // nothing when left in place
};

// `onSuccess` is `Commit` for the last candidate to be tried when none was kept before: kept, it
// is the one accepted, so its changes stay in place instead of being taken back and made again.
template <Vocabulary B>
std::variant<Rejected<B>, Kept<B>> tryCandidate(TypeChecker<B>& tc, std::int64_t depth,
                                                const WithCtx<B, Resolve<B>>& c, const CandidateInCtx<B>& candidate,
                                                OnSuccess onSuccess) {
  const Resolve<B>& r = c.objectIn;
  ++checkerWork().candidateTrials;
  Doc name = shouldLog(tc.logger(), LoggingLevel::MaxDetail) ? quotedCandidate(candidate) : platform::empty();
  return logCompilerPass(
      tc.logger(), LoggingLevel::MaxDetail, detailHeading(tc.logger(), "trying candidate instance ") + name,
      [&]() -> std::variant<Rejected<B>, Kept<B>> {
        // A failed unification, the common rejection, comes back as a value; with the detailed log
        // it is raised, so that the log shows the passes it leaves unfinished as before.
        auto outcome = runTrial(tc, [&](TypeChecker<B>& trial) -> std::optional<CompileError> {
          logCompilerSection(trial.logger(), LoggingLevel::MaxDetail,
                             detailHeading(trial.logger(), "hypothetically accepting candidate"), [&] {
                               acceptCandidate(trial, r.instanceOrigin, r.instanceSolution, c.contextOf,
                                               r.instanceGoal, candidate);
                             });
          if (shouldLog(trial.logger(), LoggingLevel::MaxDetail))
            runUnificationSolver(trial, false);
          else if (std::optional<CompileError> failed = runUnificationSolverUntilFailure(trial))
            return failed;
          if (depth != 0) runInstanceSolver(trial, depth - 1);
          return std::nullopt;
        }, onSuccess);
        if (const auto* error = std::get_if<CompileError>(&outcome)) {
          logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
            return platform::hardline() + platform::text("Rejecting ") + name + platform::text(" as a possibility");
          });
          logDebugM(tc.logger(), LoggingLevel::MaxDetail,
                    [&] { return platform::indent(2, userView(*error)) + platform::hardline(); });
          return Rejected<B>{rejectionReasonOf(*error)};
        }
        logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
          return platform::text("Keeping ") + name + platform::text(" as a possibility") + platform::hardline();
        });
        return Kept<B>{candidate, std::move(std::get<1>(outcome).second)};
      });
}

}  // namespace instance_detail

// One visit of an unblocked instance constraint, already taken out of the store and given up by
// the caller: it is changed in place, and moved back to the store when deferred.
template <Vocabulary B>
void solveInstanceConstraint(TypeChecker<B>& tc, std::int64_t depth, WithCtx<B, Resolve<B>>&& c) {
  using namespace instance_detail;
  const BoundCtx<Expr<B>>& ctx = c.contextOf.boundContext;
  const B& goalHead = c.objectIn.instanceGoal.goalHead;
  std::vector<CandidateInCtx<B>> contextCandidates;
  {
    // Every binder in scope is looked at (a chain of lets puts them all there), in place: nothing
    // is copied or counted but for a binder of the goal's class, whose outer context is taken.
    std::int64_t i = 0;
    for (const ExprBinder<B>& b : ctx) {
      if (hasInstanceGoalHead(b.type, goalHead))
        contextCandidates.push_back(WithContext(InstanceCandidate<B>{b.type, Expr<B>::BoundVar(noProvenance, Ix(i)), false},
                                                ctx.dropped(static_cast<std::size_t>(i) + 1)));
      ++i;
    }
  }
  // Judged on the constraint as it was stored, before its solved metas are replaced in place.
  const bool unchanged = depth == 0 && deferredTrialsUnchanged(tc, c, contextCandidates);
  if (std::optional<InstanceGoal<B>> substituted = substitutedGoal(tc, c))
    c.objectIn.instanceGoal = std::move(*substituted);
  // Stores the constraint back, blocked on every unsolved meta; it is moved there, and nothing
  // reads it afterwards.
  auto storeDeferred = [&] {
    MetaSet reads = metasTrialsRead(c, contextCandidates);
    c.contextOf.blockedBy = BlockingStatus{getUnsolvedMetas(tc)};
    deferInstanceConstraint<B>(tc, std::move(c), reads);
  };
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("Forced: ") + prettyStoredConstraint<B>(c); });
  const InstanceGoal<B>& goal = c.objectIn.instanceGoal;

  std::vector<CandidateInCtx<B>> builtinCandidates;
  auto found = tc.getInstanceCandidates().instances.find(goal.goalHead);
  if (found != tc.getInstanceCandidates().instances.end()) {
    builtinCandidates.reserve(found->second.size());
    for (const auto& candidate : found->second) builtinCandidates.push_back(WithContext(candidate, ctx));
  }
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    auto list = [](const std::vector<CandidateInCtx<B>>& cs) {
      std::vector<Doc> docs;
      for (const auto& x : cs) docs.push_back(prettyCandidate(x));
      return platform::indent(2, prettyMultiLineList(docs));
    };
    return platform::hardline() + platform::text("Builtin candidates:") + platform::hardline() +
           list(builtinCandidates) + platform::hardline() + platform::text("Context candidates:") +
           platform::hardline() + list(contextCandidates) + platform::hardline() + platform::text("Depth: ") +
           platform::text(std::to_string(depth)) + platform::hardline();
  });

  if (unchanged) {
    logDebug(tc.logger(), LoggingLevel::MaxDetail,
             platform::text("Nothing the candidates depend on has changed since deferring, so deferring again."));
    storeDeferred();
    return;
  }

  // Every candidate in order: the database's, then the context's.
  std::vector<const CandidateInCtx<B>*> candidates;
  candidates.reserve(builtinCandidates.size() + contextCandidates.size());
  for (const auto* list : {&builtinCandidates, &contextCandidates})
    for (const auto& candidate : *list) candidates.push_back(&candidate);

  // Without the detailed log, which shows every trial, the outcome is reached with fewer trials:
  // a candidate whose head clashes with the goal is rejected without one, and the trials stop at
  // the second kept candidate, as the constraint is then deferred whatever the others give. The
  // skipped candidates are tried only when none is kept, for the reasons the error shows.
  const bool shortcuts = !shouldLog(tc.logger(), LoggingLevel::MaxDetail);
  // `surelyRejected` for each candidate, judged once when first asked.
  std::vector<signed char> rejectedSeen(candidates.size(), -1);
  auto rejected = [&](std::size_t i) {
    if (rejectedSeen[i] < 0) rejectedSeen[i] = surelyRejected(goal, *candidates[i]) ? 1 : 0;
    return rejectedSeen[i] == 1;
  };
  // `keptWithoutTrial` for the candidate last asked about, judged once: the checks below that ask
  // it change nothing.
  std::size_t judged = candidates.size();
  bool judgedKept = false;
  auto foreseenKept = [&](std::size_t i) {
    if (i != judged) {
      judged = i;
      judgedKept = keptWithoutTrial(tc.getTypeCheckerState(), c.objectIn, *candidates[i]);
    }
    return judgedKept;
  };
  // The index of the last candidate the loop below tries unless it stops early.
  std::size_t lastTried = candidates.size();
  for (std::size_t i = candidates.size(); i-- > 0;)
    if (!shortcuts || !rejected(i)) {
      lastTried = i;
      break;
    }
  auto defer = [&] {
    logDebugM(tc.logger(), LoggingLevel::MaxDetail,
              [] { return platform::text("Multiple possible candidates found so deferring."); });
    storeDeferred();
  };
  // The loop below stops at its second kept candidate and defers the constraint. When the first
  // two candidates it would try are sure to be kept, their trials (taken back afterwards) are not
  // run: the constraint is deferred as they would leave it.
  if (shortcuts && depth == 0 && !unificationsPending(tc.getTypeCheckerState())) {
    std::int64_t foreseen = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (rejected(i)) continue;
      if (!foreseenKept(i)) break;
      if (++foreseen == 2) break;
    }
    if (foreseen == 2) {
      checkerWork().trialsForeseen += foreseen;
      defer();
      return;
    }
  }
  // Where the loop below would try one candidate only, as the last, and that candidate is sure to
  // be kept, its trial would leave its changes in place: they are made directly, the goal's
  // unification solved at once rather than stored and taken out again by the unification solver
  // (nothing else is ready for it, and nothing waits on the metas it solves).
  if (shortcuts && depth == 0 && lastTried < candidates.size() &&
      !unificationsPending(tc.getTypeCheckerState()) && foreseenKept(lastTried)) {
    bool alone = true;
    for (std::size_t i = 0; i < lastTried && alone; ++i) alone = rejected(i);
    if (alone) {
      ++checkerWork().trialsForeseen;
      checkerWork().candidatesRuledOut += static_cast<std::int64_t>(candidates.size() - 1);
      if (acceptKeptDirectly(tc, c, *candidates[lastTried])) return;
      const Resolve<B>& r = c.objectIn;
      std::optional<WithCtx<B, Unify<B>>> unification;
      acceptCandidate(tc, r.instanceOrigin, r.instanceSolution, c.contextOf, r.instanceGoal, *candidates[lastTried],
                      &unification);
      // A goal with no meta has the head's very trees, which unify with nothing to record.
      bool solvesMetas = false;
      for (const auto& a : r.instanceGoal.goalSpine) solvesMetas = solvesMetas || a.expr.asVMeta();
      if (!solvesMetas) return;
      if (std::optional<CompileError> failed = tryArgumentwiseUnification(tc, *unification))
        compilerDeveloperError(platform::text("a candidate judged kept failed its unification: ") +
                               userView(*failed));
      return;
    }
  }
  // What the trials give, made only when trials are run.
  std::vector<std::optional<RejectionReason>> reasons(candidates.size());
  std::vector<std::size_t> skipped;
  std::vector<Kept<B>> kept;
  kept.reserve(candidates.size());
  auto run = [&](std::size_t i, bool last) {
    auto outcome =
        tryCandidate(tc, depth, c, *candidates[i], last && kept.empty() ? OnSuccess::Commit : OnSuccess::KeepAside);
    if (auto* k = std::get_if<Kept<B>>(&outcome))
      kept.push_back(std::move(*k));
    else
      reasons[i] = std::move(std::get<Rejected<B>>(outcome).reason);
  };
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (shortcuts && kept.size() >= 2) break;
    if (shortcuts && rejected(i)) {
      ++checkerWork().candidatesRuledOut;
      skipped.push_back(i);
      continue;
    }
    run(i, i == lastTried);
  }
  if (kept.empty())
    for (std::size_t k = 0; k < skipped.size(); ++k) run(skipped[k], k + 1 == skipped.size());

  if (kept.empty()) {
    std::vector<ExploredCandidate<B>> explored;
    for (std::size_t i = 0; i < candidates.size(); ++i) explored.emplace_back(*candidates[i], *reasons[i]);
    throwTypingError<B>(FailedInstanceConstraint<B>{
        FailedInstanceConstraintError<B>{tc.getFreeEnv(), substSolvedMetas(tc, c), std::move(explored)}});
  }
  if (kept.size() == 1) {
    logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
      return platform::text("Accepting only remaining candidate: ") + quotedCandidate(kept.front().candidate);
    });
    adoptTrial(tc, std::move(kept.front().changes));
    return;
  }
  defer();
}

// Visits the unblocked instance constraints, in list order, until none is left; `depth` above 0
// also judges each candidate by the instance constraints its trial leaves. At depth 0 the deferred
// constraints of a released segment that nothing has changed for are moved to the end of the list
// together, as visiting each would do, and only the changed ones are visited.
template <Vocabulary B>
void runInstanceSolver(TypeChecker<B>& tc, std::int64_t depth) {
  logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, instance_detail::detailHeading(tc.logger(), "instance solver run"), [&] {
    if (tc.state().instanceConstraints.empty()) {
      logDebugM(tc.logger(), LoggingLevel::MaxDetail, [] { return platform::text("No constraints found"); });
      return;
    }
    logUnsolvedUnknowns(tc);
    const std::int64_t budget = 100 * static_cast<std::int64_t>(tc.state().instanceConstraints.size()) + 100000;
    std::int64_t steps = 0;
    for (;;) {
      state_detail::settleReleases(tc.state(), ConstraintKind::Instance);
      state_detail::settleInstanceReaders(tc.state());
      auto& list = tc.state().instanceConstraints;
      std::optional<std::int64_t> segment = list.firstReadySegment();
      if (!segment) return;
      const auto& s = *list.segment(*segment);
      if (depth == 0 && s.replayable && !instance_detail::unificationsPending(tc.getTypeCheckerState())) {
        const std::int64_t* firstChanged = s.changed.first().first;
        const std::int64_t firstItem = *s.items.first().first;
        if (!firstChanged || *firstChanged != firstItem) {
          if (++steps > budget) solverStepBudgetExceeded(budget);
          state_detail::requeueUnchangedInstances(tc.state(), *segment,
                                                  firstChanged ? std::optional<std::int64_t>(*firstChanged)
                                                               : std::nullopt);
          continue;
        }
      }
      if (++steps > budget) solverStepBudgetExceeded(budget);
      WithCtx<B, Resolve<B>> c = list.takeFirst(*segment, tc.state().undoLog);
      const ConstraintID id = c.contextOf.constraintID;
      logCompilerSection(tc.logger(), LoggingLevel::MaxDetail,
                         shouldLog(tc.logger(), LoggingLevel::MaxDetail)
                             ? platform::text("trying: ") + prettyStoredConstraint<B>(c)
                             : platform::empty(),
                         [&] { solveInstanceConstraint(tc, depth, std::move(c)); });
      state_detail::settleReleases(tc.state(), ConstraintKind::Instance);
      auto& after = tc.state().instanceConstraints;
      if (auto back = after.latestWithId(id); back && after.isReady(*back)) constraintPutBackUnblocked(id);
    }
  });
}

}  // namespace quorlan::typecheck
