// Instance resolution by trials, and the default instances.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Compile/Type/Solve.hpp"
#include "Compile/Type/Support/SolveHelper.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

E op(TOp o) { return E::Builtin(noProvenance, tb(o)); }
E classOf(TOp c, E arg) { return app(op(c), {std::move(arg)}); }
E listOf(E a) { return app(op(TOp::TList), {std::move(a)}); }
E indexOf(E a) { return app(op(TOp::TIndex), {std::move(a)}); }
ExprBinder<TB> binderOf(std::optional<std::string> name, E type, Visibility v = s::Explicit) {
  return ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm(name), v, s::Relevant, std::move(type)};
}
V vOp(TOp o, std::vector<V> args = {}) {
  Spine<TB> spine;
  for (auto& a : args) spine.push_back(s::explicitArg(std::move(a)));
  return V::VBuiltin(tb(o), std::move(spine));
}

// An instance constraint of class `c` applied to `arg`, stored in `ctx`, with its solution meta.
WithCtx<TB, Resolve<TB>> storeGoal(Checker& tc, TOp c, V arg, const Ctx& ctx = Ctx()) {
  MetaID m = freshMeta<TB>(tc, noProvenance, natType(), ctx).first;
  auto constraint = WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, s::Relevant,
                                            InstanceGoal<TB>{{}, tb(c), {s::explicitArg(std::move(arg))}}},
                                createFreshConstraintCtx<TB>(tc, noProvenance, ctx));
  addInstanceConstraints<TB>(tc, {constraint});
  return constraint;
}

const FailedInstanceConstraint<TB>* failedInstance(const TypingError<TB>* e) {
  return e ? std::get_if<FailedInstanceConstraint<TB>>(e) : nullptr;
}

std::vector<std::size_t> positions(const std::string& log, const std::vector<std::string>& texts) {
  std::vector<std::size_t> out;
  std::size_t from = 0;
  for (const auto& t : texts) {
    std::size_t at = log.find(t, from);
    out.push_back(at);
    if (at != std::string::npos) from = at + 1;
  }
  return out;
}

TEST(InstanceSolver, OnePlusOneResolvesToTheNaturalAddition) {
  for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::NoDetail}) {
    TypedRun run(level);
    Checker& tc = run.checker;
    E e = checkExpr<TB>(tc, Ctx(), s::Relevant, natType(), surface(tc, "1 + 1"));
    solveUntilStable(tc);
    EXPECT_TRUE(getActiveConstraints(tc).empty());
    EXPECT_TRUE(getUnsolvedMetas(tc).null());
    // The addition's instance argument is the natural addition.
    E solvedExpr = substituted(tc, e);
    ASSERT_TRUE(solvedExpr.asApp());
    EXPECT_EQ(solvedExpr.asApp()->args[1].expr, op(TOp::TAdd));
    // Only the adopted trial's metas exist: the row over Index n made one more in its trial.
    std::size_t metas = getNumberOfMetasCreated(tc);
    EXPECT_EQ(tc.getTypeCheckerState().metaVariableCtx.size(), metas);
    if (level == LoggingLevel::MaxDetail) {
      std::string log = run.log();
      auto at = positions(log, {"check-entry", "infer-entry", "checking-args-enter", "no-matching-arg-found",
                                "matching-arg-found", "Forced:", "Builtin candidates:", "trying candidate instance",
                                "Rejecting", "Keeping", "Accepting only remaining candidate:"});
      for (std::size_t i = 0; i < at.size(); ++i) EXPECT_NE(at[i], std::string::npos) << i << "\n" << log;
    } else {
      EXPECT_TRUE(run.logger.messages.empty());
    }
  }
}

TEST(InstanceSolver, RejectedTrialsLeaveNoMetasBehind) {
  TypedRun run;
  Checker& tc = run.checker;
  auto c = storeGoal(tc, TOp::THasAdd, vOp(TOp::TNat));
  std::size_t before = getNumberOfMetasCreated(tc);
  runInstanceSolver(tc, 0);
  EXPECT_EQ(getNumberOfMetasCreated(tc), before);  // the Index row's {n} is gone
  EXPECT_TRUE(getMetaInfo(tc, c.objectIn.instanceSolution).metaSolution.has_value());
  EXPECT_NE(run.log().find("Accepting only remaining candidate:"), std::string::npos);
}

TEST(InstanceSolver, NoSurvivorIsAnErrorListingTheTrialsInOrder) {
  TypedRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  std::optional<CompileError> error;
  const auto* failed = failedInstance(typingErrorFrom(
      [&] {
        checkExpr<TB>(tc, Ctx(), s::Relevant, listOf(natType()), surface(tc, "nil + nil"));
        solveUntilStable(tc);
      },
      error));
  ASSERT_TRUE(failed);
  const auto& explored = failed->error.exploredCandidates;
  ASSERT_EQ(explored.size(), 2u);
  EXPECT_TRUE(explored[0].first.objectIn.candidateExpr.asPi());           // the Index row
  EXPECT_EQ(explored[1].first.objectIn.candidateSolution, op(TOp::TAdd));  // the Nat row
  // Each reason is the problem text of the user error that rejected the trial.
  ASSERT_TRUE(explored[0].second.hasDocument());
  ASSERT_TRUE(explored[1].second.hasDocument());
  EXPECT_NE(platform::layoutAsText(explored[0].second.doc()).find("'List Nat' is not equal to 'Index"), std::string::npos);
  EXPECT_NE(platform::layoutAsText(explored[1].second.doc()).find("'List Nat' is not equal to 'Nat'"), std::string::npos);
}

// A candidate is ruled out without a trial only where unification must fail: the goal and the
// candidate's head, past its telescope, differ in constructors at a place both are rigid.
TEST(InstanceSolver, CandidatesAreRuledOutOnlyByAConstructorClash) {
  using instance_detail::surelyRejected;
  auto goal = [](V arg) { return InstanceGoal<TB>{{}, tb(TOp::THasAdd), {s::explicitArg(std::move(arg))}}; };
  // `forall {n} . HasAdd <head n>` solved by `\{n} . add`, or the bare row `HasAdd <head>`.
  auto row = [](E head, bool telescope, Visibility v = s::Implicit(false)) {
    E expr = classOf(TOp::THasAdd, std::move(head)), solution = op(TOp::TAdd);
    if (telescope) {
      expr = E::Pi(noProvenance, binderOf("n", natType(), v), std::move(expr));
      solution = E::Lam(noProvenance, binderOf("n", natType(), v), std::move(solution));
    }
    return WithContext(InstanceCandidate<TB>{expr, solution, false}, Ctx());
  };
  struct Case {
    const char* what;
    V arg;
    CandidateInCtx<TB> candidate;
    bool ruledOut;
  };
  const std::vector<Case> cases = {
      {"same constructor", vOp(TOp::TNat), row(natType(), false), false},
      {"different constructors", vOp(TOp::TNat), row(indexOf(bound(0)), true), true},
      {"clash under a shared constructor", vOp(TOp::TList, {vOp(TOp::TNat)}), row(listOf(indexOf(bound(0))), true), true},
      {"a literal against another", vOp(TOp::TIndex, {V::VBuiltin(tb(TOp::TNatLit, 2))}), row(indexOf(natLit(3)), false),
       true},
      {"an unsolved meta in the goal", vOp(TOp::TList, {vMeta(0)}), row(listOf(natType()), false), false},
      {"a telescope variable in the head", vOp(TOp::TNat), row(bound(0), true), false},
      {"an explicit binder is left to its trial", vOp(TOp::TNat), row(indexOf(bound(0)), true, s::Explicit), false},
  };
  for (const Case& c : cases) EXPECT_EQ(surelyRejected(goal(c.arg), c.candidate), c.ruledOut) << c.what;
}

// Without the detailed log the solver skips trials whose outcome is known: clashing candidates,
// the candidates after the second kept one, and the trial of a lone candidate sure to be kept,
// whose changes are made directly. The outcome is the one every trial gives: the same solution
// (with the same constraint numbers used), the same deferral, the same error with every
// candidate's reason.
TEST(InstanceSolver, SkippedTrialsLeaveTheOutcomeUnchanged) {
  struct Case {
    const char* what;
    std::function<V(Checker&)> arg;
    std::int64_t ruledOut;  // without the detailed log
  };
  const std::vector<Case> cases = {
      {"Nat: the Index row clashes", [](Checker&) { return vOp(TOp::TNat); }, 1},
      {"Index 2: the Nat row clashes", [](Checker&) { return vOp(TOp::TIndex, {V::VBuiltin(tb(TOp::TNatLit, 2))}); }, 1},
      {"List Nat: both clash", [](Checker&) { return vOp(TOp::TList, {vOp(TOp::TNat)}); }, 2},
      {"an unsolved meta: deferred", [](Checker& tc) { return V::VMeta(freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first); },
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> outcomes;
    std::vector<std::optional<E>> solutions;
    for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::NoDetail}) {
      TypedRun run(level);
      Checker& tc = run.checker;
      auto goal = storeGoal(tc, TOp::THasAdd, c.arg(tc));
      const CheckerWork before = checkerWork();
      std::optional<CompileError> error;
      const TypingError<TB>* failed = typingErrorFrom([&] { runInstanceSolver(tc, 0); }, error);
      const std::int64_t ruledOut = checkerWork().candidatesRuledOut - before.candidatesRuledOut;
      EXPECT_EQ(ruledOut, level == LoggingLevel::NoDetail ? c.ruledOut : 0) << c.what;
      std::string outcome;
      if (failed) {
        outcome = "error: " + quorlan::show(*error, 0);
        for (const auto& [candidate, reason] : failedInstance(failed)->error.exploredCandidates)
          outcome += "\n" + platform::layoutAsText(reason.doc());
      } else if (getMetaInfo(tc, goal.objectIn.instanceSolution).metaSolution) {
        outcome = "solved with " + std::to_string(getNumberOfMetasCreated(tc)) + " metas, next constraint " +
                  std::to_string(tc.getTypeCheckerState().nextConstraintID.unConstraintID) + ", " +
                  std::to_string(getActiveConstraints(tc).size()) + " stored";
      } else {
        outcome = "deferred: " + std::to_string(getActiveInstanceConstraints(tc).size());
      }
      outcomes.push_back(outcome);
      const auto& solution = getMetaInfo(tc, goal.objectIn.instanceSolution).metaSolution;
      solutions.push_back(solution && !failed ? std::optional<E>(solution->unnormalised()) : std::nullopt);
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << c.what;
    EXPECT_EQ(solutions[0], solutions[1]) << c.what;
  }
}

// A trial is left out only where it must keep its candidate: a closed row whose head the goal has
// as the same trees or as distinct unsolved metas that no unification constraint waits on. Each
// case runs the trial too: every candidate judged kept is kept by it.
TEST(InstanceSolver, CandidatesAreJudgedKeptOnlyWhereTheirTrialKeepsThem) {
  using instance_detail::keptWithoutTrial;
  using instance_detail::tryCandidate;
  auto closedRow = [](std::vector<E> args, E solution = op(TOp::TAdd)) {
    return WithContext(InstanceCandidate<TB>{app(op(TOp::THasAdd), std::move(args)), std::move(solution), false}, Ctx());
  };
  struct Case {
    const char* what;
    // The goal's arguments, given the checker and two fresh metas.
    std::function<std::vector<V>(Checker&, MetaID, MetaID)> goal;
    CandidateInCtx<TB> candidate;
    bool judgedKept;
    bool trialKeeps;
  };
  auto metaFirst = [](Checker&, MetaID a, MetaID) { return std::vector<V>{V::VMeta(a)}; };
  const std::vector<Case> cases = {
      {"an unsolved meta against a closed tree", metaFirst, closedRow({natType()}), true, true},
      {"two metas against two trees",
       [](Checker&, MetaID a, MetaID b) { return std::vector<V>{V::VMeta(a), V::VMeta(b)}; },
       closedRow({natType(), listOf(natType())}), true, true},
      {"the same tree", [](Checker&, MetaID, MetaID) { return std::vector<V>{vOp(TOp::TList, {vOp(TOp::TNat)})}; },
       closedRow({listOf(natType())}), true, true},
      {"a different tree", [](Checker&, MetaID, MetaID) { return std::vector<V>{vOp(TOp::TList, {vOp(TOp::TNat)})}; },
       closedRow({natType()}), false, false},
      {"one meta against two different trees",
       [](Checker&, MetaID a, MetaID) { return std::vector<V>{V::VMeta(a), V::VMeta(a)}; },
       closedRow({natType(), listOf(natType())}), false, false},
      {"a meta a unification constraint waits on",
       [](Checker& tc, MetaID a, MetaID) {
         addUnificationConstraints<TB>(
             tc, {WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natType(), natType()}, V::VMeta(a),
                                        vOp(TOp::TList, {vOp(TOp::TNat)})},
                              ConstraintContext<TB>{generateFreshConstraintID(tc), noProvenance,
                                                    BlockingStatus{metaSet({a.id})}, Ctx()})});
         return std::vector<V>{V::VMeta(a)};
       },
       closedRow({natType()}), false, false},
      {"a meta applied to arguments", [](Checker&, MetaID a, MetaID) { return std::vector<V>{vMeta(a.id, {s::explicitArg(vOp(TOp::TNat))})}; },
       closedRow({natType()}), false, true},
      {"a head with a meta", metaFirst, closedRow({listOf(metaE(1))}), false, true},
      {"a solution that is not a builtin", metaFirst,
       closedRow({natType()}, E::Lam(noProvenance, binderOf("x", natType()), bound(0))), false, true},
      {"a telescope", metaFirst,
       WithContext(InstanceCandidate<TB>{E::Pi(noProvenance, binderOf("n", natType(), s::Implicit(false)),
                                               classOf(TOp::THasAdd, indexOf(bound(0)))),
                                         E::Lam(noProvenance, binderOf("n", natType(), s::Implicit(false)), op(TOp::TAdd)),
                                         false},
                   Ctx()),
       false, true},
  };
  for (const Case& c : cases) {
    TypedRun run(LoggingLevel::NoDetail, InstanceDatabase<TB>{});
    Checker& tc = run.checker;
    MetaID a = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
    MetaID b = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
    Spine<TB> spine;
    for (V& v : c.goal(tc, a, b)) spine.push_back(s::explicitArg(std::move(v)));
    MetaID solution = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
    auto goal = WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, solution, s::Relevant,
                                        InstanceGoal<TB>{{}, tb(TOp::THasAdd), std::move(spine)}},
                            createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()));
    EXPECT_EQ(keptWithoutTrial(tc.getTypeCheckerState(), goal.objectIn, c.candidate), c.judgedKept) << c.what;
    auto outcome = tryCandidate(tc, 0, goal, c.candidate, OnSuccess::KeepAside);
    EXPECT_EQ(std::holds_alternative<instance_detail::Kept<TB>>(outcome), c.trialKeeps) << c.what;
  }
}

// A goal with one candidate left that must keep it is solved as that candidate's trial would
// solve it, without the trial: the same meta solutions, constraints stored and constraint numbers
// as the detailed log's run, which tries every candidate.
TEST(InstanceSolver, ASurvivorJudgedKeptIsAcceptedAsItsTrialWould) {
  auto row = [](std::vector<E> args) {
    return InstanceCandidate<TB>{app(op(TOp::THasAdd), std::move(args)), op(TOp::TAdd), false};
  };
  struct Case {
    const char* what;
    std::vector<InstanceCandidate<TB>> rows;
    // The goal's arguments, given two fresh metas.
    std::function<std::vector<V>(MetaID, MetaID)> goal;
  };
  const std::vector<Case> cases = {
      {"a meta", {row({natType()})}, [](MetaID a, MetaID) { return std::vector<V>{V::VMeta(a)}; }},
      {"two metas", {row({natType(), listOf(natType())})},
       [](MetaID a, MetaID b) { return std::vector<V>{V::VMeta(b), V::VMeta(a)}; }},
      {"a tree and a meta, after a row that clashes",
       {row({natType(), natType()}), row({listOf(natType()), natType()})},
       [](MetaID a, MetaID) { return std::vector<V>{vOp(TOp::TList, {vOp(TOp::TNat)}), V::VMeta(a)}; }},
      {"trees only", {row({listOf(natType())})},
       [](MetaID, MetaID) { return std::vector<V>{vOp(TOp::TList, {vOp(TOp::TNat)})}; }},
  };
  struct Outcome {
    std::vector<std::optional<E>> solutions;
    std::size_t stored;
    ConstraintID next;
    std::int64_t foreseen;
  };
  for (const Case& c : cases) {
    auto run = [&](LoggingLevel level) {
      InstanceDatabase<TB> db;
      db.instances[tb(TOp::THasAdd)] = c.rows;
      TypedRun typed(level, db);
      Checker& tc = typed.checker;
      MetaID a = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
      MetaID b = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
      MetaID solution = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
      Spine<TB> spine;
      for (V& v : c.goal(a, b)) spine.push_back(s::explicitArg(std::move(v)));
      addInstanceConstraints<TB>(
          tc, {WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, solution, s::Relevant,
                                       InstanceGoal<TB>{{}, tb(TOp::THasAdd), std::move(spine)}},
                           createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()))});
      const std::int64_t before = checkerWork().trialsForeseen;
      runInstanceSolver(tc, 0);
      runUnificationSolver(tc, false);
      Outcome out{{}, getActiveConstraints(tc).size(), generateFreshConstraintID(tc),
                  checkerWork().trialsForeseen - before};
      for (std::size_t m = 0; m < getNumberOfMetasCreated(tc); ++m) {
        const auto& info = getMetaInfo(tc, MetaID{static_cast<std::int64_t>(m)});
        out.solutions.push_back(info.metaSolution ? std::optional<E>(info.metaSolution->unnormalised()) : std::nullopt);
      }
      return out;
    };
    const Outcome tried = run(LoggingLevel::MaxDetail);
    const Outcome direct = run(LoggingLevel::NoDetail);
    EXPECT_EQ(direct.foreseen, 1) << c.what;
    EXPECT_EQ(tried.foreseen, 0) << c.what;
    EXPECT_EQ(direct.solutions, tried.solutions) << c.what;
    // The constraint's meta, made third, is solved.
    ASSERT_EQ(direct.solutions.size(), 3u) << c.what;
    EXPECT_TRUE(direct.solutions[2].has_value()) << c.what;
    EXPECT_EQ(direct.stored, tried.stored) << c.what;
    EXPECT_EQ(direct.next, tried.next) << c.what;
  }
}

// The unification of a goal with a committed candidate's head, solved argument by argument without
// the general walk where it has the shape for that, leaves the checker as the general solver does:
// the same error or none, the same solutions, the same constraints stored and numbered. Each case
// runs both on checkers set up alike, the goal's metas over a context of one binder.
TEST(InstanceSolver, ArgumentwiseUnificationAgreesWithTheGeneralSolver) {
  struct Case {
    const char* what;
    // The goal's and the head's arguments, given the checker and two fresh metas over the context.
    std::function<std::pair<std::vector<V>, std::vector<V>>(Checker&, V, V)> args;
  };
  using Args = std::pair<std::vector<V>, std::vector<V>>;
  const V nat = vOp(TOp::TNat);
  const V listNat = vOp(TOp::TList, {nat});
  const std::vector<Case> cases = {
      {"a meta against a closed tree", [&](Checker&, V a, V) { return Args{{a}, {listNat}}; }},
      {"two metas and a tree", [&](Checker&, V a, V b) { return Args{{a, listNat, b}, {nat, listNat, listNat}}; }},
      {"the same trees", [&](Checker&, V, V) { return Args{{listNat, nat}, {listNat, nat}}; }},
      {"a different tree", [&](Checker&, V a, V) { return Args{{a, listNat}, {nat, nat}}; }},
      {"one meta twice", [&](Checker&, V a, V) { return Args{{a, a}, {nat, listNat}}; }},
      {"a meta against a tree with a meta", [&](Checker&, V a, V b) { return Args{{a}, {vOp(TOp::TList, {b})}}; }},
      {"a meta against a variable", [&](Checker&, V a, V) { return Args{{a}, {V::VBoundVar(Lv(0), {})}}; }},
      {"a meta applied to a tree", [&](Checker&, V a, V) {
         return Args{{V::VMeta(a.asVMeta()->meta, {s::explicitArg(nat)})}, {nat}};
       }},
      {"a solved meta", [&](Checker& tc, V a, V) {
         solveMeta<TB>(tc, a.asVMeta()->meta, natType(), Ctx().cons(binderOf("x", natType())));
         return Args{{a}, {nat}};
       }},
  };
  struct Outcome {
    bool failed;
    std::vector<std::optional<E>> solutions;
    std::size_t stored;
    ConstraintID next;
  };
  for (const Case& c : cases) {
    auto run = [&](bool argumentwise) {
      TypedRun typed(LoggingLevel::NoDetail, InstanceDatabase<TB>{});
      Checker& tc = typed.checker;
      const Ctx ctx = Ctx().cons(binderOf("x", natType()));
      auto overCtx = [&] {
        MetaID m = freshMeta<TB>(tc, noProvenance, type0(), ctx).first;
        return V::VMeta(m, {s::explicitArg(V::VBoundVar(Lv(0), {}))});
      };
      V a = overCtx();
      V b = overCtx();
      auto [left, right] = c.args(tc, a, b);
      Spine<TB> l, r;
      for (V& v : left) l.push_back(s::explicitArg(std::move(v)));
      for (V& v : right) r.push_back(s::explicitArg(std::move(v)));
      auto unification = WithContext(
          Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natType(), natType()}, V::VBuiltin(tb(TOp::THasAdd), l),
                    V::VBuiltin(tb(TOp::THasAdd), r)},
          ConstraintContext<TB>{generateFreshConstraintID(tc), noProvenance, BlockingStatus{}, ctx});
      std::optional<CompileError> error = argumentwise ? tryArgumentwiseUnification(tc, unification)
                                                       : tryUnificationConstraint(tc, unification);
      Outcome out{error.has_value(), {}, getActiveConstraints(tc).size(), generateFreshConstraintID(tc)};
      for (std::size_t m = 0; m < getNumberOfMetasCreated(tc); ++m) {
        const auto& info = getMetaInfo(tc, MetaID{static_cast<std::int64_t>(m)});
        out.solutions.push_back(info.metaSolution ? std::optional<E>(info.metaSolution->unnormalised()) : std::nullopt);
      }
      return out;
    };
    const Outcome general = run(false);
    const Outcome direct = run(true);
    EXPECT_EQ(direct.failed, general.failed) << c.what;
    EXPECT_EQ(direct.solutions, general.solutions) << c.what;
    EXPECT_EQ(direct.stored, general.stored) << c.what;
    EXPECT_EQ(direct.next, general.next) << c.what;
  }
}

// Cast constraints go first, each group in its order; a list already in that order is kept as it
// stands (its constraints keep their item numbers) rather than stored again.
TEST(InstanceSolver, CastConstraintsGoFirstAndAListInThatOrderIsKept) {
  TypedRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  std::vector<ConstraintID> ids;
  for (TOp c : {TOp::THasAdd, TOp::THasNatLits, TOp::THasAdd, TOp::THasNatLits})
    ids.push_back(storeGoal(tc, c, vOp(TOp::TNat)).contextOf.constraintID);
  auto listed = [&] {
    std::vector<std::pair<std::int64_t, ConstraintID>> out;
    tc.getTypeCheckerState().instanceConstraints.forEach(
        [&](std::int64_t item, const WithCtx<TB, Resolve<TB>>& c) { out.emplace_back(item, c.contextOf.constraintID); });
    return out;
  };
  putCastConstraintsFirst<TB>(tc);
  const auto once = listed();
  std::vector<ConstraintID> order;
  for (const auto& [item, id] : once) order.push_back(id);
  EXPECT_EQ(order, (std::vector<ConstraintID>{ids[1], ids[3], ids[0], ids[2]}));
  putCastConstraintsFirst<TB>(tc);
  EXPECT_EQ(listed(), once);
}

// Putting the casts first keeps what each constraint waits for, whether the list is reordered in
// place (every constraint filed on its own) or stored again one by one (a deferred constraint is in
// it): one whose meta was solved before is unblocked, the blocked ones stay blocked and are
// released when their meta is solved afterwards.
TEST(InstanceSolver, CastsFirstKeepsEachConstraintsBlocking) {
  for (const bool withDeferred : {false, true}) {
    TypedRun run(LoggingLevel::NoDetail);
    Checker& tc = run.checker;
    const MetaID a = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
    const MetaID b = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
    auto goal = [&](TOp c, std::optional<MetaSet> blockedOn) {
      MetaID m = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
      ConstraintContext<TB> ctx = createFreshConstraintCtx<TB>(tc, noProvenance, Ctx());
      if (blockedOn) ctx = blockCtxOn(*blockedOn, ctx);
      return WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, s::Relevant,
                                     InstanceGoal<TB>{{}, tb(c), {s::explicitArg(vOp(TOp::TNat))}}},
                         ctx);
    };
    auto add0 = goal(TOp::THasAdd, MetaSet::fromList({a}));
    auto nat1 = goal(TOp::THasNatLits, MetaSet::fromList({b}));
    auto nat2 = goal(TOp::THasNatLits, std::nullopt);
    addInstanceConstraints<TB>(tc, {add0, nat1, nat2});
    solveMeta<TB>(tc, b, natLit(1), Ctx());
    auto add3 = goal(TOp::THasAdd, MetaSet::fromList({a}));
    if (withDeferred) {
      // Deferred as the solver defers: blocked on every unsolved meta, with the metas its trials read.
      add3 = blockConstraintOn(add3, tc.getTypeCheckerState().unsolvedMetas);
      deferInstanceConstraint<TB>(tc, add3, MetaSet::fromList({a}));
    } else {
      addInstanceConstraints<TB>(tc, {add3});
    }

    auto items = [&] {
      std::set<std::int64_t> out;
      tc.getTypeCheckerState().instanceConstraints.forEach(
          [&](std::int64_t item, const WithCtx<TB, Resolve<TB>>&) { out.insert(item); });
      return out;
    };
    const std::set<std::int64_t> itemsBefore = items();
    putCastConstraintsFirst<TB>(tc);
    // Both ways are taken: in place the constraints keep their item numbers.
    EXPECT_EQ(items() == itemsBefore, !withDeferred);
    auto& st = tc.state();
    auto ready = [&](const WithCtx<TB, Resolve<TB>>& c) {
      state_detail::settleReleases(st, ConstraintKind::Instance);
      return st.instanceConstraints.isReady(*st.instanceConstraints.latestWithId(c.contextOf.constraintID));
    };
    std::vector<ConstraintID> order;
    for (const auto& c : getActiveInstanceConstraints(tc)) order.push_back(c.contextOf.constraintID);
    EXPECT_EQ(order, (std::vector<ConstraintID>{nat1.contextOf.constraintID, nat2.contextOf.constraintID,
                                                add0.contextOf.constraintID, add3.contextOf.constraintID}))
        << withDeferred;
    EXPECT_TRUE(ready(nat1)) << withDeferred;
    EXPECT_TRUE(ready(nat2)) << withDeferred;
    EXPECT_FALSE(ready(add0)) << withDeferred;
    EXPECT_FALSE(ready(add3)) << withDeferred;
    solveMeta<TB>(tc, a, natLit(2), Ctx());
    EXPECT_TRUE(ready(add0)) << withDeferred;
    EXPECT_TRUE(ready(add3)) << withDeferred;
  }
}

TEST(InstanceSolver, ClassWithoutCandidatesFailsWithNoneExplored) {
  TypedRun run(LoggingLevel::NoDetail, InstanceDatabase<TB>{});
  storeGoal(run.checker, TOp::THasAdd, vOp(TOp::TNat));
  std::optional<CompileError> error;
  const auto* failed = failedInstance(typingErrorFrom([&] { runInstanceSolver(run.checker, 0); }, error));
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->error.exploredCandidates.empty());
}

TEST(InstanceSolver, BoundVariablesAreCandidatesInnermostFirst) {
  TypedRun run(LoggingLevel::NoDetail, InstanceDatabase<TB>{});
  Checker& tc = run.checker;
  Ctx ctx = Ctx()
                .cons(binderOf("h1", classOf(TOp::THasAdd, listOf(natType()))))
                .cons(binderOf("x", natType()))
                .cons(binderOf("h2", classOf(TOp::THasAdd, indexOf(natLit(1)))));
  storeGoal(tc, TOp::THasAdd, vOp(TOp::TNat), ctx);
  std::optional<CompileError> error;
  const auto* failed = failedInstance(typingErrorFrom([&] { runInstanceSolver(tc, 0); }, error));
  ASSERT_TRUE(failed);
  const auto& explored = failed->error.exploredCandidates;
  ASSERT_EQ(explored.size(), 2u);
  EXPECT_EQ(explored[0].first.objectIn.candidateSolution, bound(0));
  EXPECT_EQ(explored[0].first.contextOf.size(), 2u);
  EXPECT_EQ(explored[1].first.objectIn.candidateSolution, bound(2));

  // A matching one is accepted with its variable as the solution.
  TypedRun ok(LoggingLevel::NoDetail, InstanceDatabase<TB>{});
  Ctx withNat = ctx.cons(binderOf("h3", classOf(TOp::THasAdd, natType())));
  auto c = storeGoal(ok.checker, TOp::THasAdd, vOp(TOp::TNat), withNat);
  runInstanceSolver(ok.checker, 0);
  EXPECT_EQ(substituted(ok.checker, metaE(c.objectIn.instanceSolution.id)).asLam() != nullptr, true);
}

TEST(InstanceSolver, SeveralSurvivorsDeferOnEveryUnsolvedMeta) {
  TypedRun run;
  Checker& tc = run.checker;
  MetaID unrelated = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  MetaID arg = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  auto c = storeGoal(tc, TOp::THasAdd, V::VMeta(arg));
  runInstanceSolver(tc, 0);
  EXPECT_NE(run.log().find("Multiple possible candidates found so deferring."), std::string::npos);
  auto stored = getActiveInstanceConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({unrelated.id, arg.id, c.objectIn.instanceSolution.id})});
  // Solving a meta that is not in the goal wakes it up.
  solveMeta<TB>(tc, unrelated, natType(), Ctx());
  EXPECT_TRUE(getIsUnblockedFn(tc)(getActiveInstanceConstraints(tc)[0]));
}

// A deferred constraint woken by a meta its trials never read is deferred again without trials;
// once a meta of its goal is solved, its candidates are tried again.
TEST(InstanceSolver, RetriesTryCandidatesOnlyWhenWhatTheTrialsReadChanged) {
  TypedRun run;
  Checker& tc = run.checker;
  MetaID unrelated = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  MetaID arg = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  storeGoal(tc, TOp::THasAdd, V::VMeta(arg));
  auto trialsOf = [&] {
    const std::int64_t before = checkerWork().candidateTrials;
    runInstanceSolver(tc, 0);
    return checkerWork().candidateTrials - before;
  };
  EXPECT_GT(trialsOf(), 1);
  solveMeta<TB>(tc, unrelated, natType(), Ctx());
  EXPECT_EQ(trialsOf(), 0);
  auto stored = getActiveInstanceConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(getIsUnblockedFn(tc)(stored[0]));
  solveMeta<TB>(tc, arg, natType(), Ctx());
  EXPECT_GT(trialsOf(), 0);
  EXPECT_TRUE(getActiveInstanceConstraints(tc).empty());
}

// Deferred constraints left untried still take the places in the list that retrying each in turn
// gives: the ones before a changed constraint go to the end before it is tried, and once its
// success solves a meta the ones after it follow, so the order is C, A, not A, C.
TEST(InstanceSolver, UntriedDeferredConstraintsKeepTheOrderOfRetriesOneByOne) {
  TypedRun run;
  Checker& tc = run.checker;
  std::vector<MetaID> args;
  std::vector<ConstraintID> ids;
  for (int i = 0; i < 3; ++i) {
    args.push_back(freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first);
    ids.push_back(storeGoal(tc, TOp::THasAdd, V::VMeta(args.back())).contextOf.constraintID);
  }
  runInstanceSolver(tc, 0);
  ASSERT_EQ(getActiveInstanceConstraints(tc).size(), 3u);
  solveMeta<TB>(tc, args[1], natType(), Ctx());
  const std::int64_t trialsBefore = checkerWork().candidateTrials;
  runInstanceSolver(tc, 0);
  EXPECT_GT(checkerWork().candidateTrials, trialsBefore);
  std::vector<ConstraintID> order;
  for (const auto& c : getActiveInstanceConstraints(tc)) {
    order.push_back(c.contextOf.constraintID);
    EXPECT_EQ(c.contextOf.blockedBy, BlockingStatus{getUnsolvedMetas(tc)});
  }
  EXPECT_EQ(order, (std::vector<ConstraintID>{ids[2], ids[0]}));
  // Solving the first one's meta tries only that one.
  solveMeta<TB>(tc, args[0], natType(), Ctx());
  runInstanceSolver(tc, 0);
  ASSERT_EQ(getActiveInstanceConstraints(tc).size(), 1u);
  EXPECT_EQ(getActiveInstanceConstraints(tc)[0].contextOf.constraintID, ids[2]);
}

// Replacing the solved metas of a goal gives, argument by argument, what reading the argument back,
// substituting and evaluating it gives, whether the argument takes the direct way or not; a goal
// with nothing to replace is left as it is.
TEST(InstanceSolver, GoalSubstitutionAgreesWithReadingEachArgumentBack) {
  TypedRun run;
  Checker& tc = run.checker;
  auto meta = [&] { return freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first; };
  MetaID unsolved = meta(), toBuiltin = meta(), toMeta = meta(), toApp = meta();
  MetaID toMetaToBuiltin = meta(), toMetaToApp = meta(), chainStart = meta(), chainMiddle = meta();
  solveMeta<TB>(tc, toBuiltin, natType(), Ctx());
  solveMeta<TB>(tc, toMeta, metaE(unsolved.id), Ctx());
  solveMeta<TB>(tc, toApp, listOf(natType()), Ctx());
  solveMeta<TB>(tc, toMetaToBuiltin, metaE(toBuiltin.id), Ctx());
  solveMeta<TB>(tc, toMetaToApp, metaE(toApp.id), Ctx());
  solveMeta<TB>(tc, chainMiddle, metaE(toMeta.id), Ctx());
  solveMeta<TB>(tc, chainStart, metaE(chainMiddle.id), Ctx());
  struct Case {
    const char* name;
    std::vector<V> args;
    bool replaced;
  };
  const V universe = V::VUniverse(UniverseLevel(0));
  const std::vector<Case> cases = {
      {"nothing solved", {universe, vOp(TOp::TNat), V::VMeta(unsolved)}, false},
      {"a meta solved by a builtin", {V::VMeta(unsolved), V::VMeta(toBuiltin)}, true},
      {"a meta solved by a meta", {V::VMeta(toBuiltin), V::VMeta(toMeta)}, true},
      {"a chain of metas ending in a builtin", {V::VMeta(toMetaToBuiltin), V::VMeta(unsolved)}, true},
      {"a chain of metas ending in an application", {V::VMeta(toMetaToApp), V::VMeta(toMetaToBuiltin)}, true},
      {"a chain of three metas, walked twice", {V::VMeta(chainStart), V::VMeta(chainStart)}, true},
      {"a meta solved by an application", {V::VMeta(toApp), vOp(TOp::TNat)}, true},
      {"a solved meta under a builtin", {vOp(TOp::TList, {V::VMeta(toBuiltin)}), V::VMeta(unsolved)}, true},
  };
  for (const auto& c : cases) {
    Spine<TB> spine;
    for (const auto& a : c.args) spine.push_back(s::explicitArg(a));
    auto constraint = WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, unsolved, s::Relevant,
                                              InstanceGoal<TB>{{}, tb(TOp::THasAdd), spine}},
                                  createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()));
    auto out = instance_detail::substSolvedMetasIfAny(tc, constraint);
    ASSERT_EQ(out.has_value(), c.replaced) << c.name;
    const Spine<TB>& got = out ? out->objectIn.instanceGoal.goalSpine : spine;
    ASSERT_EQ(got.size(), spine.size()) << c.name;
    for (std::size_t i = 0; i < spine.size(); ++i) {
      E readBack = substituted(tc, quote<TB>(noProvenance, Lv(0), spine[i].expr));
      E expected = quote<TB>(noProvenance, Lv(0), normaliseInEnv<TB>(tc.logger(), tc.getFreeEnv(), emptyBoundEnv<TB>(), readBack));
      EXPECT_EQ(quote<TB>(noProvenance, Lv(0), got[i].expr), expected) << c.name << " " << i;
    }
  }
}

TEST(InstanceSolver, ExplicitBinderInACandidateTelescopeEndsTheRun) {
  InstanceDatabase<TB> db;
  E bad = E::Pi(noProvenance, binderOf("n", natType()), classOf(TOp::THasAdd, natType()));
  db.instances[tb(TOp::THasAdd)] = {
      InstanceCandidate<TB>{bad, E::Lam(noProvenance, binderOf("n", natType()), op(TOp::TAdd)), false},
      InstanceCandidate<TB>{classOf(TOp::THasAdd, natType()), op(TOp::TAdd), false}};
  TypedRun run(LoggingLevel::MaxDetail, db);
  storeGoal(run.checker, TOp::THasAdd, vOp(TOp::TNat));
  EXPECT_EQ(devErrorText([&] { runInstanceSolver(run.checker, 0); }),
            "Should not have an explicit argument in instance goal telescope");
  std::size_t trials = 0;
  for (const auto& m : run.logger.trimmed())
    if (m.rfind("Starting trying candidate instance", 0) == 0) ++trials;
  EXPECT_EQ(trials, 1u);
}

TEST(InstanceSolver, DepthOneRejectsCandidatesWithUnsolvableSubGoals) {
  // {n} -> {{HasNatLits (List Nat)}} -> HasAdd (Index n): nothing solves the sub-goal.
  E head = E::Pi(noProvenance, binderOf("n", natType(), s::Implicit(false)),
                 E::Pi(noProvenance, binderOf(std::nullopt, classOf(TOp::THasNatLits, listOf(natType())), s::Instance(false)),
                       classOf(TOp::THasAdd, indexOf(bound(1)))));
  E solution = E::Lam(noProvenance, binderOf("n", natType(), s::Implicit(false)),
                      E::Lam(noProvenance, binderOf("i", type0(), s::Instance(false)), op(TOp::TAdd)));
  InstanceDatabase<TB> db;
  db.instances[tb(TOp::THasAdd)] = {InstanceCandidate<TB>{head, solution, false}};
  {
    // Kept and committed at depth 0: the failure is then its sub-goal's, visited in the same run.
    TypedRun run(LoggingLevel::NoDetail, db);
    storeGoal(run.checker, TOp::THasAdd, vOp(TOp::TIndex, {vNatLit(3)}));
    std::optional<CompileError> error;
    const auto* failed = failedInstance(typingErrorFrom([&] { runInstanceSolver(run.checker, 0); }, error));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.failedConstraint.objectIn.instanceGoal.goalHead, tb(TOp::THasNatLits));
  }
  {
    TypedRun run(LoggingLevel::NoDetail, db);
    storeGoal(run.checker, TOp::THasAdd, vOp(TOp::TIndex, {vNatLit(3)}));
    std::optional<CompileError> error;
    const auto* failed = failedInstance(typingErrorFrom([&] { runInstanceSolver(run.checker, 1); }, error));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->error.failedConstraint.objectIn.instanceGoal.goalHead, tb(TOp::THasAdd));
    EXPECT_EQ(failed->error.exploredCandidates.size(), 1u);
  }
}

// ---- Defaults -----------------------------------------------------------------------------------

struct Defaults : ::testing::Test {
  TypedRun run;
  Checker& tc = run.checker;
  MetaID m1 = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  MetaID m2 = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;

  void declare(s::GenericDecl<E> decl, bool unused = false) { setCurrentDecl<TB>(tc, std::pair{std::move(decl), unused}); }
  s::GenericDecl<E> functionOver(MetaID m) {
    return s::DefFunction<E>{noProvenance, s::userIdentifier("f"), {}, metaE(m.id), natLit(0)};
  }
  bool solvedMeta(MetaID m) { return getMetaInfo(tc, m).metaSolution.has_value(); }
};

TEST_F(Defaults, WithoutADeclarationTheFirstStoredConstraintIsDefaulted) {
  auto first = storeGoal(tc, TOp::THasAdd, V::VMeta(m1));
  auto second = storeGoal(tc, TOp::THasAdd, V::VMeta(m2));
  EXPECT_TRUE(addNewInstanceConstraintUsingDefaults(tc));
  auto left = getActiveInstanceConstraints(tc);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].contextOf.constraintID, second.contextOf.constraintID);
  EXPECT_TRUE(solvedMeta(first.objectIn.instanceSolution));
  runUnificationSolver(tc, false);
  EXPECT_TRUE(solvedMeta(m1));
  EXPECT_NE(run.log().find("using default"), std::string::npos);
}

TEST_F(Defaults, ConstraintsLinkedToTheSignatureAreNotDefaulted) {
  declare(functionOver(m1));
  storeGoal(tc, TOp::THasAdd, V::VMeta(m1));
  auto unrelated = storeGoal(tc, TOp::THasAdd, V::VMeta(m2));
  EXPECT_TRUE(addNewInstanceConstraintUsingDefaults(tc));
  EXPECT_TRUE(solvedMeta(unrelated.objectIn.instanceSolution));
  EXPECT_FALSE(addNewInstanceConstraintUsingDefaults(tc));
  EXPECT_NE(run.log().find("No default solution found"), std::string::npos);
}

// A stored constraint that mentions the signature's meta only through a meta solved since it was
// stored (its goal's meta, or its own solution meta) is still tied to the signature: it is left for
// generalisation instead of being defaulted.
TEST_F(Defaults, ConstraintsLinkedThroughSolvedMetasAreNotDefaulted) {
  for (bool throughSolution : {false, true}) {
    TypedRun other;
    Checker& tc2 = other.checker;
    MetaID sig = freshMeta<TB>(tc2, noProvenance, type0(), Ctx()).first;
    MetaID goal = freshMeta<TB>(tc2, noProvenance, type0(), Ctx()).first;
    setCurrentDecl<TB>(tc2, std::pair{functionOver(sig), false});
    auto stored = storeGoal(tc2, TOp::THasAdd, V::VMeta(goal));
    if (throughSolution)
      solveMeta<TB>(tc2, stored.objectIn.instanceSolution, listOf(metaE(sig.id)), Ctx());
    else
      solveMeta<TB>(tc2, goal, metaE(sig.id), Ctx());
    EXPECT_FALSE(addNewInstanceConstraintUsingDefaults(tc2)) << throughSolution;
    EXPECT_EQ(getActiveInstanceConstraints(tc2).size(), 1u) << throughSolution;
    EXPECT_FALSE(getMetaInfo(tc2, sig).metaSolution.has_value()) << throughSolution;
  }
}

TEST_F(Defaults, UnusedAndAbstractDeclarationsRestrictNothing) {
  for (bool abstract : {false, true}) {
    TypedRun other;
    Checker& tc2 = other.checker;
    MetaID m = freshMeta<TB>(tc2, noProvenance, type0(), Ctx()).first;
    s::GenericDecl<E> decl = abstract ? s::GenericDecl<E>{s::DefAbstract<E>{noProvenance, s::userIdentifier("a"),
                                                                            s::PostulateDef{}, metaE(m.id)}}
                                      : functionOver(m);
    setCurrentDecl<TB>(tc2, std::pair{decl, !abstract});
    storeGoal(tc2, TOp::THasAdd, V::VMeta(m));
    EXPECT_TRUE(addNewInstanceConstraintUsingDefaults(tc2)) << abstract;
  }
}

TEST_F(Defaults, ClassesWithoutADefaultAreSkippedAndBlockingIsIgnored) {
  TypedRun noAddDefault(LoggingLevel::NoDetail, [] {
    auto db = testInstanceDatabase<true>();
    db.defaultInstances.erase(tb(TOp::THasAdd));
    return db;
  }());
  Checker& tc2 = noAddDefault.checker;
  MetaID m = freshMeta<TB>(tc2, noProvenance, type0(), Ctx()).first;
  storeGoal(tc2, TOp::THasAdd, V::VMeta(m));
  auto lits = storeGoal(tc2, TOp::THasNatLits, V::VMeta(m));
  setInstanceConstraints<TB>(tc2, {getActiveInstanceConstraints(tc2)[0],
                                   blockConstraintOn(getActiveInstanceConstraints(tc2)[1], metaSet({m.id}))});
  EXPECT_TRUE(addNewInstanceConstraintUsingDefaults(tc2));
  EXPECT_TRUE(getMetaInfo(tc2, lits.objectIn.instanceSolution).metaSolution.has_value());
}

}  // namespace
}  // namespace quorlan::test

namespace quorlan::test {
namespace {

// Metas that depend on no bound variable: the same elaboration and resolution.
TEST(InstanceSolver, OnePlusOneResolvesWithFlatMetasToo) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  InstanceDatabase<FlatTB> db = testInstanceDatabase<false>();
  TypeChecker<FlatTB> tc(logger, {}, db, {});
  Expr<FlatTB> e = TypeSystem<FlatTB>::convertFromStandardBuiltins(
      tc, scopeCheckClosedExpr(syntax::testing::exprOf("\\(x : Nat) -> x + 1")));
  Expr<FlatTB> nat = Expr<FlatTB>::Builtin(noProvenance, FlatTB{TOp::TNat, 0});
  ExprBinder<FlatTB> x{noProvenance, syntax::mkDefaultBinderDisplayForm("y"), syntax::Explicit, syntax::Relevant, nat};
  Expr<FlatTB> elaborated = checkExpr<FlatTB>(tc, BoundCtx<Expr<FlatTB>>(), syntax::Relevant,
                                              Expr<FlatTB>::Pi(noProvenance, x, nat), e);
  solveUntilStable(tc);
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  EXPECT_TRUE(getUnsolvedMetas(tc).null());
  // The hole-like metas of inserted arguments see no variable; solution metas see the context.
  std::size_t flat = 0;
  tc.getTypeCheckerState().metaVariableCtx.forEach(
      [&](MetaID, const MetaInfo<FlatTB>& info) { flat += info.metaCtx.size() == 0 ? 1 : 0; });
  EXPECT_GT(flat, 0u);
  (void)elaborated;
}

}  // namespace
}  // namespace quorlan::test
