// Checker runs, meta and constraint creation, meta solving, the per-kind solver driver, the final
// check of constraints, the state log, typing errors through the error channel, and the guards.

#include <gtest/gtest.h>

#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Compile/Type/AuxiliaryIO.hpp"
#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Platform/SmallStack.hpp"
#include "Platform/Stack.hpp"


#include <functional>
#include <sstream>
#include <stdexcept>

namespace quorlan::test {
namespace {

namespace s = syntax;

// namedBinder supplies the other binder fields; its type is then replaced by the domain.
E pi(const std::string& n, E dom, E body) {
  ExprBinder<TB> b = namedBinder(n);
  b.type = std::move(dom);
  return E::Pi(noProvenance, std::move(b), std::move(body));
}
// A class applied to two types, which is the shape instance constraints accept as a goal.
E hasAdd(E a, E b) { return app(E::Builtin(noProvenance, tb(TOp::THasAdd)), {std::move(a), std::move(b)}); }
// Filler for constraints whose origin is not looked at by the test.
InstanceConstraintOrigin<TB> argOrigin() { return ArgOrigin<TB>{natType(), {}, natType(), natType()}; }

// ---- Hypothetical runs ------------------------------------------------------------------------------

TEST(HypotheticalRuns, AUserFailureIsAValueAndLeavesTheRealStateAndDepth) {
  CheckerRun run;
  Checker& tc = run.checker;
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // A depth other than zero shows that the old value is restored, not merely reset. The error
  // leaves from inside a pass and a section, so the depth has to be put back although neither of
  // them finished.
  run.logger.setCallDepth(3);
  auto outcome = runTypeCheckerTHypothetically(tc, [](Checker& trial) {
    freshMeta<TB>(trial, noProvenance, natType(), Ctx());
    generateFreshConstraintID(trial);
    trial.getFreshName();
    logCompilerPass(trial.logger(), LoggingLevel::MaxDetail, platform::text("outer"), [&] {
      logCompilerSection(trial.logger(), LoggingLevel::MaxDetail, platform::text("inner"), [&] {
        throwTypingError<TB>(UnsolvedMetas{{{MetaID(1), noProvenance}}});
      });
    });
  });
  // Index 0 holds the error of a rejected trial, and index 1 the result together with the trial's
  // state.
  ASSERT_EQ(outcome.index(), 0u);
  EXPECT_NE(typingErrorOf<TB>(std::get<0>(outcome)), nullptr);
  EXPECT_EQ(run.logger.getCallDepth(), 3);
  // The trial made a meta, drew a constraint ID and drew a name. Afterwards one meta counts, and
  // the next ID and name are still the first ones, 0 and _x0.
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1u);
  EXPECT_EQ(generateFreshConstraintID(tc), ConstraintID{0});
  EXPECT_EQ(tc.getFreshName(), "_x0");
}

// A trial turns a typing error into a value, because a rejected attempt is a normal result.
// Developer errors and aborts mean that the checker itself is broken, so they must leave the trial
// instead of counting as a rejection.
TEST(HypotheticalRuns, DeveloperErrorsPassThrough) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  auto [m, me] = freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  solveMeta<TB>(tc, m, natLit(1), Ctx());
  // Re-solving inside a trial is an internal failure, not a failed trial.
  EXPECT_NE(devErrorText([&] {
              runTypeCheckerTHypothetically(tc, [&](Checker& trial) { solveMeta<TB>(trial, m, natLit(2), Ctx()); });
            }).find("already solved"),
            std::string::npos);
  EXPECT_EQ(abortText([&] {
              runTypeCheckerTHypothetically(tc, [](Checker& trial) { getMetaInfo(trial, MetaID(5)); });
            }),
            "Requesting info for unknown meta\n?5\nnot in context");
}

TEST(HypotheticalRuns, TrialsStartFromTheSameStateAndAdoptionInstallsOne) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // Makes two metas and returns the second. With ?0 already present that is ?2, and it must be ?2
  // again in the second trial, which shows that the first left no trace.
  auto trial = [](Checker& t) {
    freshMeta<TB>(t, noProvenance, natType(), Ctx());
    return freshMeta<TB>(t, noProvenance, natType(), Ctx()).first;
  };
  auto first = runTypeCheckerTHypothetically(tc, trial);
  auto second = runTypeCheckerTHypothetically(tc, trial);
  ASSERT_EQ(first.index(), 1u);
  ASSERT_EQ(second.index(), 1u);
  EXPECT_EQ(std::get<1>(first).first, MetaID(2));
  EXPECT_EQ(std::get<1>(second).first, MetaID(2));
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1u);
  adoptHypotheticalState(tc, std::get<1>(first).second);
  EXPECT_NO_THROW(getMetaInfo(tc, MetaID(2)));
  // After adoption ?1 and ?2 belong to the real state, so numbering goes on at ?3.
  EXPECT_EQ(freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first, MetaID(3));
}

// ---- Trials on the checker's own state ------------------------------------------------------------

// Every part of the state a trial may change, as text: the metas with their types and solutions,
// the unsolved set, each constraint list in order with its unblocked entries, the indices of
// waiting and reading constraints, and the counters.
std::string describe(const State& st) {
  // Comparing text makes two states from different checkers comparable and shows the difference
  // when a test fails. A new field of the state that a trial can change has to be added here, or
  // the trial tests will not notice it.
  std::ostringstream out;
  st.metaVariableCtx.forEach([&](MetaID m, const MetaInfo<TB>& info) {
    out << "meta " << m.id << " : " << docText(prettyVerbose(info.metaType));
    if (info.metaSolution) out << " = " << docText(prettyVerbose(info.metaSolution->unnormalised()));
    out << "\n";
  });
  out << "unsolved " << showMetaSet(st.unsolvedMetas) << "\n";
  auto list = [&](const char* name, const auto& l) {
    out << name;
    l.forEach([&](std::int64_t seq, const auto& c) {
      // An "r" after the ID marks an entry that is ready, so a release that was not undone shows
      // up even when the list itself is unchanged.
      out << " " << c.contextOf.constraintID.unConstraintID << (l.isReady(seq) ? "r" : "");
    });
    out << "\n";
  };
  list("unification", st.unificationConstraints);
  list("application", st.applicationConstraints);
  list("auxiliary", st.auxiliaryInstanceConstraints);
  out << "instance";
  st.instanceConstraints.forEach([&](std::int64_t, const auto& c) { out << " " << c.contextOf.constraintID.unConstraintID; });
  if (auto ready = st.instanceConstraints.firstReadySegment()) out << " first-ready " << *ready;
  out << "\n";
  // Written as key and number of waiters, for example "0x1" when one constraint waits under key 0.
  // Which constraints they are is not shown.
  auto waiters = [&](const char* name, const auto& index) {
    out << name;
    index.forEach([&](std::int64_t key, const PersistentList<Waiter>& ws) { out << " " << key << "x" << ws.size(); });
    out << "\n";
  };
  waiters("waiting", st.waiting);
  for (const auto& index : st.waitingOnAllUnsolved) waiters("on-all", index);
  out << "readers";
  st.instanceReaders.forEach([&](std::int64_t m, const PersistentList<std::int64_t>& rs) { out << " " << m << "x" << rs.size(); });
  // For the solved-meta tracking, the pending marks and the shortcuts just the sizes are compared,
  // and for the current declaration just whether there is one.
  out << "\ncounters " << st.freshNameState << " " << st.nextConstraintID.unConstraintID << " "
      << st.solvedMetaState.size() << " " << st.pendingReaderMarks.size() << " " << st.metaShortcuts.size() << " "
      << st.currentDecl.has_value();
  for (std::int64_t above : st.releaseAllUnsolvedAbove) out << " " << above;
  // An undo log is present while a trial runs, so descriptions taken inside and outside a trial
  // differ by this word.
  out << (st.undoLog ? " recording" : "") << "\n";
  return out.str();
}

// The description of a state a trial runs on.
std::string recording(std::string description) { return description.insert(description.size() - 1, " recording"); }

// A checker with metas, solved and unsolved, and constraints of every kind, blocked and not.
void populate(Checker& tc) {
  for (int i = 0; i < 4; ++i) freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  solveMeta<TB>(tc, MetaID(3), natLit(3), Ctx());
  // One constraint for each way of waiting: on a single meta, on all the metas unsolved at this
  // moment, and on nothing.
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID, BlockingStatus{metaSet({0})}),
                                     unifyOf(generateFreshConstraintID(tc).unConstraintID, BlockingStatus{getUnsolvedMetas(tc)}),
                                     unifyOf(generateFreshConstraintID(tc).unConstraintID)});
  createFreshInstanceConstraint<TB>(tc, false, Ctx(), noProvenance, argOrigin(), s::Relevant, hasAdd(natType(), natType()));
  // Copied out of the temporary list, because the constraint is about to be removed and is then
  // stored again with a new blocking status. Deferring it without the removal would leave it in
  // the list twice.
  WithCtx<TB, Resolve<TB>> deferred = getActiveInstanceConstraints(tc).front();
  removeInstanceConstraint(tc, deferred.contextOf.constraintID);
  deferInstanceConstraint<TB>(tc, blockConstraintOn(deferred, getUnsolvedMetas(tc)), metaSet({1}));
  createFreshInstanceConstraint<TB>(tc, true, Ctx(), noProvenance, argOrigin(), s::Relevant, hasAdd(natType(), natType()));
}

// Changes every part of the state: metas made, solved (releasing waiters and marking readers) and
// retyped, constraints of every kind added, taken out, and the instance list replaced.
void changeEverything(Checker& tc, std::int64_t n) {
  // On a populated state this meta is ?6, after the four plain metas and the two made for instance
  // constraints. Solving ?1 with it gives a solution that itself contains an unsolved meta.
  auto [m, e] = freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // The literal n is what tells the outcomes of different calls apart. As ?0 and ?1 get solved
  // here, a second call on the same state would be a developer error; the first call has to be
  // taken back before the next.
  solveMeta<TB>(tc, MetaID(0), natLit(n), Ctx());
  solveMeta<TB>(tc, MetaID(1), e, Ctx());
  updateMetaType<TB>(tc, MetaID(2), type0());
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID, BlockingStatus{metaSet({m.id})})});
  // Solving metas leaves releases pending until a list is read. Settling them here makes the
  // change to the lists happen within the trial, so that undoing it is tested as well.
  state_detail::settleReleases(tc.state(), ConstraintKind::Unification);
  state_detail::settleReleases(tc.state(), ConstraintKind::Instance);
  state_detail::settleInstanceReaders(tc.state());
  auto& list = tc.state().unificationConstraints;
  // Direct list operations take the undo log explicitly. Without it the erased entry would not be
  // recorded and a failed trial could not bring it back.
  if (auto first = list.firstReady()) list.erase(*first, tc.state().undoLog);
  createFreshInstanceConstraint<TB>(tc, false, Ctx(), noProvenance, argOrigin(), s::Relevant, hasAdd(natType(), natType()));
  auto instances = getActiveInstanceConstraints(tc);
  setInstanceConstraints<TB>(tc, {instances.back()}, {instances.front()});
  tc.getFreshName();
  setCurrentDecl<TB>(tc, std::pair{s::GenericDecl<E>{s::DefAbstract<E>{noProvenance, s::userIdentifier("d"),
                                                                      s::PostulateDef{}, natType()}},
                                   false});
  tc.state().solvedMetaState = enterSolvedMetaTrackingRegion(tc.state().solvedMetaState);
}

// The tests look at whether a trial was rejected, not why, so any typing error will do.
CompileError rejection() { return toCompileError<TB>(UnsolvedMetas{{{MetaID(0), noProvenance}}}); }

// Covers the ways out of a trial that must undo it: a returned error, a thrown compile error, a
// foreign exception and a developer error. The last two must also reach the caller, which
// passesThrough records.
TEST(Trials, AFailedTrialLeavesEveryPartOfTheStateAsItWas) {
  struct Case {
    const char* name;
    std::function<std::optional<CompileError>(Checker&)> trial;
    bool passesThrough;
  };
  const std::vector<Case> cases{
      {"rejected as a value", [](Checker& t) -> std::optional<CompileError> { changeEverything(t, 7); return rejection(); }, false},
      {"rejected by a raised error", [](Checker& t) -> std::optional<CompileError> { changeEverything(t, 7); throw rejection(); }, false},
      {"an exception passing through",
       [](Checker& t) -> std::optional<CompileError> {
         changeEverything(t, 7);
         throw std::runtime_error("abort");
       },
       true},
      {"a developer error passing through",
       [](Checker& t) -> std::optional<CompileError> {
         changeEverything(t, 7);
         // changeEverything has already solved ?0 with 7, so solving it again with 8 raises the
         // developer error this case needs.
         solveMeta<TB>(t, MetaID(0), natLit(8), Ctx());
         return std::nullopt;
       },
       true},
  };
  for (const Case& c : cases) {
    CheckerRun run(LoggingLevel::NoDetail);
    Checker& tc = run.checker;
    populate(tc);
    const std::string before = describe(tc.getTypeCheckerState());
    // Metas are numbered from 0, so the number created so far is also the ID of the next one.
    const MetaID next(static_cast<std::int64_t>(getNumberOfMetasCreated(tc)));
    if (c.passesThrough) {
      EXPECT_ANY_THROW(runTrial(tc, c.trial)) << c.name;
    } else {
      // Index 0 is the rejected outcome, whether the error was returned or thrown.
      EXPECT_EQ(runTrial(tc, c.trial).index(), 0u) << c.name;
    }
    EXPECT_EQ(describe(tc.getTypeCheckerState()), before) << c.name;
    // The state goes on from there as if the trial had never run.
    EXPECT_EQ(freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first, next) << c.name;
  }
}

// One checker makes the changes directly with 5, the other makes them in a trial. The second trial
// with 6 starts where the first started, which works because a kept trial's changes are set aside
// and not left in the state.
TEST(Trials, AKeptTrialAdoptedGivesTheStateOfMakingItsChangesDirectly) {
  CheckerRun direct(LoggingLevel::NoDetail), tried(LoggingLevel::NoDetail);
  populate(direct.checker);
  populate(tried.checker);
  changeEverything(direct.checker, 5);

  auto outcome = runTrial(tried.checker, [](Checker& t) { changeEverything(t, 5); });
  auto other = runTrial(tried.checker, [](Checker& t) { changeEverything(t, 6); });
  ASSERT_EQ(outcome.index(), 1u);
  ASSERT_EQ(other.index(), 1u);
  CheckerRun untouched(LoggingLevel::NoDetail);
  populate(untouched.checker);
  // Two successful trials have run, yet the state still equals one that was merely populated.
  EXPECT_EQ(describe(tried.checker.getTypeCheckerState()), describe(untouched.checker.getTypeCheckerState()));
  // The first trial is the one adopted, so ?0 becomes 5 and not 6. Adopting a trial that is not
  // the latest must work too.
  adoptTrial(tried.checker, std::move(std::get<1>(outcome).second));
  EXPECT_EQ(describe(tried.checker.getTypeCheckerState()), describe(direct.checker.getTypeCheckerState()));
}

// Runs the four combinations of rejecting or keeping the outer trial and of adopting or committing
// the inner one. In each, a rejected inner trial must go back to the outer trial's state and not
// to the state before it.
TEST(Trials, NestedTrialsTakeBackOnlyTheirOwnChanges) {
  CheckerRun run(LoggingLevel::NoDetail), expected(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  populate(tc);
  populate(expected.checker);
  const std::string before = describe(tc.getTypeCheckerState());
  // What the outer trial below makes: its own meta and the inner trial it adopts, not the inner
  // trial it rejects.
  freshMeta<TB>(expected.checker, noProvenance, natType(), Ctx());
  changeEverything(expected.checker, 2);
  const std::string after = describe(expected.checker.getTypeCheckerState());

  for (bool rejectOuter : {true, false})
    for (OnSuccess inner : {OnSuccess::KeepAside, OnSuccess::Commit}) {
      const std::string which = std::string(rejectOuter ? "outer rejected" : "outer kept") +
                                (inner == OnSuccess::Commit ? ", inner committed" : ", inner adopted");
      auto outer = runTrial(tc, [&](Checker& t) -> std::optional<CompileError> {
        freshMeta<TB>(t, noProvenance, natType(), Ctx());
        const std::string start = describe(t.getTypeCheckerState());
        // Solves ?0 with 1 and is then rejected. If that solution stayed, the inner trial with 2
        // below would fail on solving ?0 again.
        EXPECT_EQ(runTrial(t, [](Checker& u) { changeEverything(u, 1); throw rejection(); }).index(), 0u) << which;
        EXPECT_EQ(describe(t.getTypeCheckerState()), start) << which;
        auto kept = runTrial(t, [](Checker& u) { changeEverything(u, 2); }, inner);
        EXPECT_EQ(kept.index(), 1u) << which;
        if (kept.index() == 1) {
          // A commit leaves the changes in place, so there is nothing to hand back; keeping aside
          // returns them for adoption.
          EXPECT_EQ(std::get<1>(kept).second.has_value(), inner == OnSuccess::KeepAside) << which;
          // Called for both modes. After a commit the optional is empty, and the comparison below
          // expects the call to change nothing then.
          adoptTrial(t, std::move(std::get<1>(kept).second));
        }
        // The outer trial is still running, so its undo log is present and the description carries
        // the extra word.
        EXPECT_EQ(describe(t.getTypeCheckerState()), recording(after)) << which;
        if (rejectOuter) return rejection();
        return std::nullopt;
      });
      if (rejectOuter) {
        // Rejecting the outer trial also takes back the inner one, although that was committed or
        // adopted: a commit makes the changes part of the enclosing trial, not permanent.
        EXPECT_EQ(outer.index(), 0u) << which;
        EXPECT_EQ(describe(tc.getTypeCheckerState()), before) << which;
      } else {
        ASSERT_EQ(outer.index(), 1u) << which;
        adoptTrial(tc, std::move(std::get<1>(outer).second));
        EXPECT_EQ(describe(tc.getTypeCheckerState()), after) << which;
        // Back to the start for the next case.
        tc.modifyTypeCheckerState([&](const State&) { return State(); });
        populate(tc);
      }
    }
}

// ---- Creation -------------------------------------------------------------------------------------

TEST(MetaCreation, DependentVocabulariesApplyTheMetaToTheContext) {
  CheckerRun run(LoggingLevel::NoDetail);
  // The context is applied from the outermost entry inwards. z was added last and is bound(0), so
  // x, the first argument, is bound(2).
  E e = run.checker.freshMetaExpr(noProvenance, natType(), ctxOf({"x", "y", "z"}));
  EXPECT_EQ(e, E::UnsafeApp(metaE(0), {s::explicitArg(bound(2)), s::explicitArg(bound(1)), s::explicitArg(bound(0))}));

  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  InstanceDatabase<FlatTB> db;
  TypeChecker<FlatTB> flat(logger, {}, db, {});
  BoundCtx<Expr<FlatTB>> three;
  for (const char* n : {"x", "y", "z"})
    three = three.cons(ExprBinder<FlatTB>{noProvenance, s::mkDefaultBinderDisplayForm(std::string(n)), s::Explicit,
                                          s::Relevant, Expr<FlatTB>::Universe(noProvenance, UniverseLevel(0))});
  // This vocabulary does not apply metas to the context: under the same three names it yields a
  // bare ?0 whose stored context is empty.
  Expr<FlatTB> bare = flat.freshMetaExpr(noProvenance, Expr<FlatTB>::Universe(noProvenance, UniverseLevel(0)), three);
  EXPECT_EQ(bare, Expr<FlatTB>::Meta(noProvenance, MetaID(0)));
  EXPECT_TRUE(getMetaCtx(flat, MetaID(0)).empty());
}

TEST(ConstraintCreation, ApplicationConstraintAfterAReset) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // Clearing sets the meta numbering back, so the metas made below are ?0 and ?1 although one was
  // made before.
  clearMetaCtx(tc);
  Ctx ctx = ctxOf({"x"});
  ArgInsertionProblem<TB> p{freeVar("f"), {}, natType(), {}, natType(), {s::explicitArg(natLit(1))}, s::Relevant};
  // ?9 does not exist in this checker. The blocking set is stored as it is given, which the check
  // on blockedBy below relies on.
  auto [ee, te] = createFreshApplicationConstraint<TB>(tc, ctx, p, metaSet({9}));
  E typeMeta = E::UnsafeApp(metaE(0), {s::explicitArg(bound(0))});
  EXPECT_EQ(te, typeMeta);
  EXPECT_EQ(ee, E::UnsafeApp(metaE(1), {s::explicitArg(bound(0))}));
  EXPECT_EQ(getMetaType(tc, MetaID(0)), type0());
  // The type meta has to be made first, since the expression meta has it as its type. This is why
  // the type is ?0 and the expression ?1.
  EXPECT_EQ(getMetaType(tc, MetaID(1)), typeMeta);
  auto stored = getActiveApplicationConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].contextOf.constraintID, ConstraintID{0});
  EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({9})});
  EXPECT_EQ(stored[0].objectIn.typeSolution, MetaID(0));
  EXPECT_EQ(stored[0].objectIn.exprSolution, MetaID(1));
}

TEST(ConstraintCreation, InstanceConstraintsGoToTheirListWithADecomposedGoal) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  E goal = hasAdd(natType(), natType());
  // The second argument picks the list: false for instance constraints, true for auxiliary ones.
  // Both draw their solution meta from the same numbering.
  E m0 = createFreshInstanceConstraint<TB>(tc, false, Ctx(), noProvenance, argOrigin(), s::Irrelevant, goal);
  E m1 = createFreshInstanceConstraint<TB>(tc, true, Ctx(), noProvenance, argOrigin(), s::Relevant, goal);
  EXPECT_EQ(m0, metaE(0));
  EXPECT_EQ(m1, metaE(1));
  auto instances = getActiveInstanceConstraints(tc);
  auto auxiliary = getActiveAuxiliaryInstanceConstraints(tc);
  ASSERT_EQ(instances.size(), 1u);
  ASSERT_EQ(auxiliary.size(), 1u);
  const InstanceGoal<TB>& g = instances[0].objectIn.instanceGoal;
  // HasAdd Nat Nat splits into the head HasAdd and a spine of two arguments. There are no leading
  // binders, so the telescope is empty.
  EXPECT_TRUE(g.goalTelescope.empty());
  EXPECT_EQ(g.goalHead, tb(TOp::THasAdd));
  EXPECT_EQ(g.goalSpine.size(), 2u);
  EXPECT_EQ(instances[0].objectIn.instanceSolution, MetaID(0));
  EXPECT_EQ(auxiliary[0].objectIn.instanceSolution, MetaID(1));
}

// A goal has to be a class applied to arguments. Implicit and instance binders in front of it are
// recognised but refused as a telescope, whereas an explicit binder or a bare variable is
// malformed.
TEST(ConstraintCreation, GoalsThatAreNotClassApplicationsAbort) {
  auto pi = [](s::Visibility v) {
    return E::Pi(noProvenance, ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm("a"), v, s::Relevant, natType()},
                 hasAdd(bound(0), bound(0)));
  };
  struct Case {
    E goal;
    Ctx ctx;
    std::string text;
  };
  const std::vector<Case> cases = {
      {pi(s::Instance(false)), Ctx(), "Instance goals with telescopes not yet supported"},
      {pi(s::Implicit(false)), Ctx(), "Instance goals with telescopes not yet supported"},
      {pi(s::Explicit), Ctx(), "Malformed instance goal "},
      {bound(0), ctxOf({"x"}), "Malformed instance goal 𝓵0"},
  };
  for (const auto& c : cases) {
    CheckerRun run(LoggingLevel::NoDetail);
    std::string text = abortText([&] {
      createFreshInstanceConstraint<TB>(run.checker, false, c.ctx, noProvenance, argOrigin(), s::Relevant, c.goal);
    });
    // Compares the start of the message, because what follows it in the explicit binder case is
    // left open.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
  }
}

// The derived constraint takes its bound context from the parent but not the parent's blocking on
// ?4. The caller gets it back and has to process or store it, since no list holds it.
TEST(ConstraintCreation, DerivedInstanceConstraintIsReturnedNotStored) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  // Draws ID 0 for the hand-written parent, so the derived constraint gets 1.
  generateFreshConstraintID(tc);
  ConstraintContext<TB> parent{ConstraintID{0}, noProvenance, BlockingStatus{metaSet({4})}, ctxOf({"x", "y"})};
  V goal = V::VBuiltin(tb(TOp::THasAdd), {s::explicitArg(vNatLit(1))});
  auto [me, c] = createDerivedInstanceConstraint<TB>(tc, {parent, argOrigin()}, s::Relevant, goal);
  EXPECT_EQ(getNumberOfMetasCreated(tc), 1u);
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  EXPECT_EQ(c.contextOf.constraintID, ConstraintID{1});
  EXPECT_FALSE(c.contextOf.blockedBy.metas.has_value());
  EXPECT_EQ(c.contextOf.boundContext.size(), 2u);
  EXPECT_EQ(me, E::UnsafeApp(metaE(0), {s::explicitArg(bound(1)), s::explicitArg(bound(0))}));
  // The goal was passed as a value; the meta's type is the same goal turned back into an
  // expression.
  EXPECT_EQ(getMetaType(tc, MetaID(0)), app(E::Builtin(noProvenance, tb(TOp::THasAdd)), {natLit(1)}));
}

// ---- Solving --------------------------------------------------------------------------------------

TEST(MetaSolving, SolutionIsAbstractedOverTheMetaContextAndReleasesWaiters) {
  CheckerRun run;
  Checker& tc = run.checker;
  Ctx two = ctxOf({"x", "y"});
  // The meta is made in a context of two entries, so its solution must become a function of two
  // arguments: \x y. x + y. The body keeps bound(1) and bound(0), as the two lambdas stand where
  // the context entries stood.
  auto [m, me] = freshMeta<TB>(tc, noProvenance, natType(), two);
  addUnificationConstraints<TB>(tc, {unifyOf(0, BlockingStatus{MetaSet::singleton(m)})});
  EXPECT_FALSE(getIsUnblockedFn(tc)(getActiveUnificationConstraints(tc)[0]));
  solveMeta<TB>(tc, m, add(bound(1), bound(0)), two);
  const E& stored = getMetaInfo(tc, m).metaSolution->unnormalised();
  ASSERT_NE(stored.asLam(), nullptr);
  ASSERT_NE(stored.asLam()->body.asLam(), nullptr);
  EXPECT_EQ(stored.asLam()->body.asLam()->body, add(bound(1), bound(0)));
  EXPECT_TRUE(getIsUnblockedFn(tc)(getActiveUnificationConstraints(tc)[0]));
  // The message is checked as a prefix, which leaves the printed form of the solution open.
  EXPECT_EQ(run.logger.trimmed().back().rfind("solved ?0 as ", 0), 0u);
}

// Overwriting a solution could contradict what was already checked with the old one, so the solver
// reports both and changes nothing.
TEST(MetaSolving, ResolvingASolvedMetaIsADevErrorAndWritesNothing) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  Ctx ctx = Ctx().cons(namedBinder("x")).cons(unnamedBinder()).cons(namedBinder("z"));
  auto [m, me] = freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  solveMeta<TB>(tc, m, natLit(1), Ctx());
  State before = tc.getTypeCheckerState();
  // The context is printed from the innermost entry outwards and leaves out the unnamed one, so x,
  // unnamed, z comes out as [z, x].
  EXPECT_EQ(devErrorText([&] { solveMeta<TB>(tc, m, natLit(2), ctx); }),
            "meta-variable ?0 already solved as \n  '1'\nbut is being re-solved as \n  '2'\nin context "
            "[z, x]");
  EXPECT_EQ(tc.getTypeCheckerState().metaVariableCtx.find(m)->metaSolution->unnormalised(), natLit(1));
  EXPECT_EQ(tc.getTypeCheckerState().solvedMetaState.size(), before.solvedMetaState.size());
}

// ---- The driver ----------------------------------------------------------------------------------

// c1 blocked on ?3, c2 and c3 unblocked, with ?0 to ?3 in the store.
struct DriverScene {
  // The IDs are written by hand and not drawn from the checker, so that the tests can name c1 to
  // c3 directly. ?0 to ?3 all stay unsolved until a step solves one.
  explicit DriverScene(LoggingLevel level) : run(level) {
    for (int i = 0; i < 4; ++i) freshMeta<TB>(run.checker, noProvenance, natType(), Ctx());
    addUnificationConstraints<TB>(run.checker, {unifyOf(1, BlockingStatus{metaSet({3})}), unifyOf(2), unifyOf(3)});
  }
  template <class Step>
  void drive(Step&& step, bool logState = false) {
    runConstraintSolver<TB, Unify<TB>>(
        run.checker, ConstraintKind::Unification, [](const auto& c) { return prettyStoredConstraint<TB>(c); },
        [&](const WithCtx<TB, Unify<TB>>& c) {
          // Recorded before the step runs, so a constraint whose step throws still appears among
          // the visits.
          visits.push_back(c.contextOf.constraintID.unConstraintID);
          step(c);
        },
        logState);
  }
  // Lists the stored constraints in list order, which is also the order in which the driver looks
  // for an unblocked one.
  std::vector<std::int64_t> remaining() {
    std::vector<std::int64_t> out;
    for (const auto& c : getActiveUnificationConstraints(run.checker)) out.push_back(c.contextOf.constraintID.unConstraintID);
    return out;
  }
  CheckerRun run;
  std::vector<std::int64_t> visits;
};

// Each scenario runs at both ends of the logging levels and must end alike.
struct DriverCase {
  // A step gets the scene as well as the constraint, so it can solve metas or add constraints
  // while the driver is running.
  const char* name;
  std::function<void(DriverScene&, const WithCtx<TB, Unify<TB>>&)> step;
  std::vector<std::int64_t> visits;
  std::vector<std::int64_t> remaining;
  bool fails;
};

// The driver looks from the front again after each step. When c2 solves ?3, c1 becomes ready and
// is taken before c3, giving 2, 1, 3; a single pass over the list would give 2, 3 and miss c1.
TEST(SolverDriver, TakesTheFirstUnblockedConstraintEveryTime) {
  const std::vector<DriverCase> cases = {
      {"solve each", [](DriverScene&, const auto&) {}, {2, 3}, {1}, false},
      {"solving c2 unblocks c1",
       [](DriverScene& sc, const auto& c) {
         if (c.contextOf.constraintID == ConstraintID{2}) solveMeta<TB>(sc.run.checker, MetaID(3), natLit(3), Ctx());
       },
       {2, 1, 3},
       {},
       false},
      {"c2 appends c4",
       [](DriverScene& sc, const auto& c) {
         // New constraints go to the end of the list, so c4 is visited after c3 in the same run.
         if (c.contextOf.constraintID == ConstraintID{2}) addUnificationConstraints<TB>(sc.run.checker, {unifyOf(4)});
       },
       {2, 3, 4},
       {1},
       false},
      {"c2 fails",
       [](DriverScene&, const auto& c) {
         // A constraint is taken out of the list before its step runs. After the failure c1 and c3
         // are left, but not c2.
         if (c.contextOf.constraintID == ConstraintID{2}) throwTypingError<TB>(UnsolvedMetas{{{MetaID(0), noProvenance}}});
       },
       {2},
       {1, 3},
       true},
  };
  for (const auto& c : cases) {
    std::vector<std::int64_t> remainingAt[2];
    std::size_t metasAt[2];
    int i = 0;
    // The state log is requested at both levels. What it prints depends on the level, while
    // visits, leftovers and solved metas must not.
    for (LoggingLevel level : {LoggingLevel::NoDetail, LoggingLevel::MaxDetail}) {
      DriverScene scene(level);
      bool failed = false;
      try {
        scene.drive([&](const auto& x) { c.step(scene, x); }, true);
      } catch (const CompileError&) {
        failed = true;
      }
      EXPECT_EQ(failed, c.fails) << c.name;
      EXPECT_EQ(scene.visits, c.visits) << c.name;
      remainingAt[i] = scene.remaining();
      metasAt[i] = getSolvedMetas(scene.run.checker).size();
      EXPECT_EQ(remainingAt[i], c.remaining) << c.name;
      ++i;
    }
    EXPECT_EQ(metasAt[0], metasAt[1]) << c.name;
  }
}

// With nothing to do the step is not called, and the single message is the entire log even though
// the state log was asked for.
TEST(SolverDriver, AnEmptyListLogsOnlyThatItIsEmpty) {
  CheckerRun run;
  int steps = 0;
  runConstraintSolver<TB, Resolve<TB>>(
      run.checker, ConstraintKind::Instance, [](const auto&) { return platform::empty(); },
      [&](const auto&) { ++steps; }, true);
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(run.log(), "No constraints found\n");
}

// Two guards are needed. The first notices a constraint that comes back unblocked under the same
// ID; the second bounds the number of steps, since constraints with new IDs would slip past the
// first.
TEST(SolverDriver, GuardsAgainstStepsThatNeverFinish) {
  {
    DriverScene scene(LoggingLevel::NoDetail);
    EXPECT_EQ(devErrorText([&] {
                scene.drive([&](const auto& c) { addUnificationConstraints<TB>(scene.run.checker, {c}); });
              }),
              "constraint #2 was put back unblocked");
  }
  {
    DriverScene scene(LoggingLevel::NoDetail);
    std::int64_t next = 100;
    // Every step adds a fresh unblocked constraint: the run never ends on its own.
    EXPECT_NE(devErrorText([&] {
                scene.drive([&](const auto&) { addUnificationConstraints<TB>(scene.run.checker, {unifyOf(next++)}); });
              }).find("budget"),
              std::string::npos);
  }
}

// Blocking on all unsolved metas fixes the set at the time of deferral, here ?0 to ?3. Solving the
// later ?4 leaves c9 blocked, while solving ?2 releases it. c1 waits for ?3 throughout and so
// stays behind.
TEST(SolverDriver, ConstraintsBlockedOnEveryUnsolvedMetaWaitForAnyOfThem) {
  DriverScene scene(LoggingLevel::NoDetail);
  Checker& tc = scene.run.checker;
  // Deferred on the metas unsolved now (?0 to ?3); ?4 is made afterwards.
  addUnificationConstraints<TB>(tc, {unifyOf(9, BlockingStatus{getUnsolvedMetas(tc)})});
  MetaID later = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
  scene.drive([](const auto&) {});
  // The first drive clears c2 and c3, which are ready, leaving just the two blocked constraints
  // for the steps below.
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1, 9}));
  solveMeta<TB>(tc, later, natLit(0), Ctx());
  EXPECT_FALSE(getIsUnblockedFn(tc)(getActiveUnificationConstraints(tc)[1]));
  scene.drive([](const auto&) {});
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1, 9}));
  solveMeta<TB>(tc, MetaID(2), natLit(0), Ctx());
  EXPECT_TRUE(getIsUnblockedFn(tc)(getActiveUnificationConstraints(tc)[1]));
  scene.visits.clear();
  scene.drive([](const auto&) {});
  EXPECT_EQ(scene.visits, (std::vector<std::int64_t>{9}));
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1}));
}

TEST(SolverDriver, ReleasesOfConstraintsBlockedOnEveryUnsolvedMetaWaitUntilTheirListIsRead) {
  DriverScene scene(LoggingLevel::NoDetail);
  Checker& tc = scene.run.checker;
  const std::size_t unification = kindIndex(ConstraintKind::Unification);
  addUnificationConstraints<TB>(tc, {unifyOf(9, BlockingStatus{getUnsolvedMetas(tc)})});
  scene.drive([](const auto&) {});
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1, 9}));
  // Solving a meta does not touch the deferred constraints: a trial that solves metas and never
  // reads this list pays nothing for them.
  solveMeta<TB>(tc, MetaID(2), natLit(0), Ctx());
  // The constraint is still registered as waiting after ?2 was solved; the release happens when
  // the driver next reads the list.
  EXPECT_EQ(tc.getTypeCheckerState().waitingOnAllUnsolved[unification].size(), 1u);
  // A constraint deferred after that solution is not released by it; the earlier one still is.
  addUnificationConstraints<TB>(tc, {unifyOf(10, BlockingStatus{getUnsolvedMetas(tc)})});
  scene.visits.clear();
  scene.drive([](const auto&) {});
  EXPECT_EQ(scene.visits, (std::vector<std::int64_t>{9}));
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1, 10}));
  // A release made in a trial travels with the trial's state when it is adopted.
  auto outcome = runTypeCheckerTHypothetically(tc, [](Checker& trial) { solveMeta<TB>(trial, MetaID(0), natLit(0), Ctx()); });
  ASSERT_EQ(outcome.index(), 1u);
  scene.drive([](const auto&) {});
  // Solving ?0 would release c10, but so far that has happened in the trial's state alone, so
  // driving the real state leaves it blocked.
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1, 10}));
  adoptHypotheticalState(tc, std::move(std::get<1>(outcome).second));
  scene.visits.clear();
  scene.drive([](const auto&) {});
  // The pending release came over with the adopted state, so c10 is visited now without any
  // further solving.
  EXPECT_EQ(scene.visits, (std::vector<std::int64_t>{10}));
  EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1}));
}

// The declaration's type is ?0, solved to Nat. Logging the state substitutes solved metas into the
// stored declaration; without logging the type stays ?0. Code that reads currentDecl must cope
// with both forms.
TEST(SolverDriver, StateLogWritesBackTheSubstitutedDeclarationOnlyAtMaxDetail) {
  for (LoggingLevel level : {LoggingLevel::NoDetail, LoggingLevel::MaxDetail}) {
    DriverScene scene(level);
    Checker& tc = scene.run.checker;
    s::GenericDecl<E> decl = s::DefAbstract<E>{noProvenance, s::userIdentifier("d"), s::PostulateDef{}, metaE(0)};
    setCurrentDecl<TB>(tc, std::pair{decl, false});
    solveMeta<TB>(tc, MetaID(0), natType(), Ctx());
    scene.drive([](const auto&) {}, true);
    EXPECT_EQ(scene.remaining(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(s::declType(tc.getTypeCheckerState().currentDecl->first),
              level == LoggingLevel::MaxDetail ? natType() : metaE(0));
  }
}

// Returns the first match and the rest in their old order: for even numbers in 1 to 5 that is 2
// and {1, 3, 4, 5}. Without a match the result is empty.
TEST(SolverDriver, FindFirstConstraint) {
  std::vector<int> xs = {1, 2, 3, 4, 5};
  EXPECT_FALSE(findFirstConstraint([](int x) { return x > 9; }, xs).has_value());
  auto found = findFirstConstraint([](int x) { return x % 2 == 0; }, xs);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->first, 2);
  EXPECT_EQ(found->second, (std::vector<int>{1, 3, 4, 5}));
}

// An empty list passes. Otherwise the error carries all the leftovers in the order given, 5 before
// 2, and does not sort them by ID.
TEST(FinalCheck, LeftoverConstraintsAreATypingErrorInListOrder) {
  EXPECT_NO_THROW(checkAllConstraintsSolved<TB>(std::vector<WithCtx<TB, Constraint<TB>>>{}));
  try {
    // The second argument maps each constraint to the type the error stores; here the conversion
    // from Unify does the work.
    checkAllConstraintsSolved<TB>(std::vector{unifyOf(5), unifyOf(2)}, [](const Unify<TB>& u) { return u; });
    FAIL() << "no error";
  } catch (const CompileError& e) {
    const auto* t = typingErrorOf<TB>(e);
    ASSERT_NE(t, nullptr);
    const auto& u = std::get<UnsolvedConstraints<TB>>(*t);
    ASSERT_EQ(u.constraints.size(), 2u);
    EXPECT_EQ(u.constraints[0].contextOf.constraintID, ConstraintID{5});
    EXPECT_EQ(u.constraints[1].contextOf.constraintID, ConstraintID{2});
  }
}

TEST(StateLog, HeadingsAndBlocksInOrder) {
  CheckerRun run;
  logUnsolvedUnknowns(run.checker);
  std::string empty = run.logger.messages.back();
  // Position 0 means that the message opens with this heading. The others are searched with a
  // leading newline, so they must start a line.
  EXPECT_EQ(empty.find("solved-metas:"), 0u) << empty;
  for (const char* h : {"\nunsolved-metas:", "\nunsolved-blocked-constraints:", "\nunsolved-unblocked-constraints:"})
    EXPECT_NE(empty.find(h), std::string::npos) << empty;
  // No declaration has been set in this run, and the heading is left out rather than printed
  // empty.
  EXPECT_EQ(empty.find("current-decl:"), std::string::npos);

  CheckerRun silent(LoggingLevel::NoDetail);
  logUnsolvedUnknowns(silent.checker);
  EXPECT_TRUE(silent.logger.messages.empty());

  DriverScene scene(LoggingLevel::MaxDetail);
  setCurrentDecl<TB>(scene.run.checker, std::pair{s::GenericDecl<E>{s::DefAbstract<E>{noProvenance, s::userIdentifier("d"),
                                                                                       s::PostulateDef{}, natType()}},
                                                  false});
  solveMeta<TB>(scene.run.checker, MetaID(1), natLit(1), Ctx());
  logUnsolvedUnknowns(scene.run.checker);
  std::string full = scene.run.logger.messages.back();
  // "solved-metas:" is also part of "unsolved-metas:". If the unsolved block came first, the
  // search would hit inside it, two characters after its start, and the comparison of the two
  // positions below would fail, so the order is still checked properly.
  std::size_t solved = full.find("solved-metas:"), unsolved = full.find("unsolved-metas:"),
              blocked = full.find("unsolved-blocked-constraints:"), ready = full.find("unsolved-unblocked-constraints:"),
              decl = full.find("current-decl:");
  EXPECT_LT(solved, unsolved);
  EXPECT_LT(unsolved, blocked);
  EXPECT_LT(blocked, ready);
  EXPECT_LT(ready, decl);
  EXPECT_NE(full.find("?1 "), std::string::npos);
}

// ---- Typing errors through the channel ------------------------------------------------------------

TEST(TypingErrors, ReachACompileErrorHandlerAsTheTypingErrorAlternative) {
  testing_support::RecordingLogger logger;
  InstanceDatabase<TB> db;
  try {
    runTypeCheckerT<TB>(logger, {}, db, {}, [](Checker&) { throwTypingError<TB>(UnsolvedMetas{{{MetaID(3), noProvenance}}}); });
    FAIL() << "no error";
  } catch (const CompileError& e) {
    const auto* t = e.as<errors::TypingError>();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(compileErrorKindName(e), "TypingError");
    EXPECT_EQ(t->error->show(0).rfind("UnsolvedMetas ", 0), 0u) << t->error->show(0);
    // At precedence 11 the text is an argument of something else and has to be bracketed; at 0 it
    // starts with the bare constructor name.
    EXPECT_EQ(t->error->show(11).front(), '(');
    UserError details = t->error->typingErrorDetails();
    EXPECT_EQ(docText(details.problem), "Unable to infer type of bound variable");
  }
}

// An arithmetic error is not a CompileError. Neither tryCatch's handler nor a trial may absorb it,
// so it reaches the caller from both, and handled stays false.
TEST(TypingErrors, ArithmeticErrorsPassEveryCheckerCatchSite) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  // One more than the largest 64-bit value, which raises the error while the meta is being solved
  // with it.
  E overflow = add(natLit(std::numeric_limits<std::int64_t>::max()), natLit(1));
  bool handled = false;
  EXPECT_THROW(tc.tryCatch([&] { solveMeta<TB>(tc, freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first, overflow, Ctx()); },
                           [&](const CompileError&) { handled = true; }),
               ArithmeticError);
  EXPECT_THROW(runTypeCheckerTHypothetically(tc,
                                             [&](Checker& trial) {
                                               solveMeta<TB>(trial, freshMeta<TB>(trial, noProvenance, natType(), Ctx()).first,
                                                             overflow, Ctx());
                                             }),
               ArithmeticError);
  EXPECT_FALSE(handled);
}

// ---- The auxiliary input/output walk on the real checker -------------------------------------------

static_assert(AuxiliaryIOChecker<Checker, TB>);

TEST(AuxiliaryInputOutput, CreatesAuxiliaryConstraintsThroughTheChecker) {
  CheckerRun run(LoggingLevel::NoDetail);
  s::GenericDecl<E> f = s::DefFunction<E>{noProvenance, s::userIdentifier("f"), {}, pi("x", natType(), natType()), natLit(0)};
  auto out = addFunctionAuxiliaryInputOutputConstraints<TB>(
      run.checker, [](const s::FunctionPosition&) { return tb(TOp::TInDomain); }, f);
  // The output's meta is ?2 and not ?1, because creating the input's constraint takes a meta for
  // its own solution in between. The fake checker makes none there, so its numbers are
  // consecutive.
  EXPECT_EQ(std::get<s::DefFunction<E>>(out).type, pi("x", metaE(0), metaE(2)));
  auto aux = getActiveAuxiliaryInstanceConstraints(run.checker);
  ASSERT_EQ(aux.size(), 2u);
  EXPECT_EQ(aux[0].objectIn.instanceGoal.goalHead, tb(TOp::TInDomain));
  // Auxiliary constraints carry a type restriction as their origin, unlike the argument origin
  // used elsewhere in these tests.
  EXPECT_TRUE(typecheck::typeRestrictionOf<TB>(aux[0].objectIn.instanceOrigin.get()));
}

// ---- Depth ------------------------------------------------------------------------------------------

TEST(CheckerGuards, DeepExpressionsAreSubstitutedAndCollectedOnTheLargeStack) {
  // Collecting and substituting metas go as deep as the expression does, and an ordinary stack may
  // be too small for it.
  platform::runWithLargeStack([] {
    testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
    InstanceDatabase<TB> db;
    runTypeCheckerT<TB>(logger, {}, db, {}, [](Checker& tc) {
      auto [m, me] = freshMeta<TB>(tc, noProvenance, natType(), Ctx());
      solveMeta<TB>(tc, m, natLit(4), Ctx());
      E deep = me;
      // Each round adds a lambda and an application, so the meta ends up below 20000 nested nodes.
      // Building it in a loop keeps the construction itself shallow.
      for (int i = 0; i < 10000; ++i) deep = lam("x", app(freeVar("f"), {deep}));
      tc.checkStackDepth();
      // The single meta at the bottom must be found, and after substitution none may be left,
      // which shows that both walks reach the innermost node.
      EXPECT_EQ(metasIn(deep), metaSet({0}));
      E out = ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), deep);
      EXPECT_TRUE(metasIn(out).null());
    });
  });
}

TEST(CheckerGuards, LittleStackLeftIsADevError) {
  CheckerRun run(LoggingLevel::NoDetail);
  EXPECT_NO_THROW(run.checker.checkStackDepth());
  // A thread whose whole stack is below the threshold.
  std::string text;
  // 512 << 10 is 524288 bytes, or 512 KiB. The text is taken out by reference and compared after
  // the call, back on the test's own stack.
  runOnStackOf(std::size_t{512} << 10,
               [&] { text = devErrorText([&] { run.checker.checkStackDepth(); }); });
  EXPECT_EQ(text, "expression nested too deeply to type-check");
}

}  // namespace
}  // namespace quorlan::test
