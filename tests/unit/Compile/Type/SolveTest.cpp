// The constraint-solving loop, driven by solvers whose moves each test scripts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Compile/Type/Solve.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"

namespace quorlan::test {
namespace {

// Each solver is a scripted step; by default it does nothing (and a default adds nothing).
struct ScriptedSolvers {
  // A test overrides just the steps it needs. An untouched solver step changes nothing, and an
  // untouched default answers false, which the loop takes as no progress.
  std::function<void(Checker&)> application = [](Checker&) {};
  std::function<void(Checker&)> unification = [](Checker&) {};
  std::function<void(Checker&, std::int64_t)> instance = [](Checker&, std::int64_t) {};
  std::function<void(Checker&)> auxiliary = [](Checker&) {};
  std::function<bool(Checker&)> instanceDefault = [](Checker&) { return false; };
  std::function<bool(Checker&)> auxiliaryDefault = [](Checker&) { return false; };
  // Records the order in which the loop calls the steps. The entry is added before the script
  // runs, so a step that throws is still listed.
  std::vector<std::string> calls;

  void runApplicationSolver(Checker& tc) { calls.push_back("application"), application(tc); }
  void runUnificationSolver(Checker& tc) { calls.push_back("unification"), unification(tc); }
  // The depth becomes part of the entry, which lets a test tell the ordinary search at depth 0
  // from a deeper one.
  void runInstanceSolver(Checker& tc, std::int64_t depth) {
    calls.push_back("instance " + std::to_string(depth));
    instance(tc, depth);
  }
  void runAuxiliarySolver(Checker& tc) { calls.push_back("auxiliary"), auxiliary(tc); }
  bool addNewInstanceConstraintUsingDefaults(Checker& tc) {
    calls.push_back("instance default");
    return instanceDefault(tc);
  }
  bool generateDefaultAuxiliaryConstraint(Checker& tc) {
    calls.push_back("auxiliary default");
    return auxiliaryDefault(tc);
  }
};

// Each call draws a fresh constraint ID, so clearing the store and calling this again leaves the
// same number of constraints but a different set of IDs.
void storeUnification(Checker& tc) {
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID)});
}
void clearAll(Checker& tc) {
  setUnificationConstraints<TB>(tc, {});
  setInstanceConstraints<TB>(tc, {});
}
const std::string defaultsPass = "Starting trying to generate a new constraint using instance defaults";
const std::string deeperPass = "Starting trying to increase the depth for instance search";

TEST(ConstraintSolvingLoop, NothingStoredRunsOnePass) {
  CheckerRun run;
  ScriptedSolvers solvers;
  solveConstraintsWith(run.checker, solvers);
  // Each solver runs once, in this order, and neither default is asked, because with no
  // constraints left there is nothing to be stuck on.
  EXPECT_EQ(solvers.calls, (std::vector<std::string>{"application", "unification", "instance 0", "auxiliary"}));
  EXPECT_EQ(run.logger.count("Starting constraint solving pass 1"), 1u);
  EXPECT_EQ(run.logger.count("Starting constraint solving"), 1u);
}

TEST(ConstraintSolvingLoop, FallbacksAreTriedInOrderUntilOneMakesProgress) {
  struct Case {
    const char* name;
    int progressingFallback;  // 1: deeper search, 2: instance default, 3: auxiliary default, 0: none
    // Both kinds of default log the same message, so this counts attempts: 0 when the deeper
    // search already helped, 1 when the instance default did, and 2 when the auxiliary default was
    // reached, whether or not it helped.
    std::size_t defaultPasses;
    std::size_t solvingPasses;
  };
  for (const Case& c : {Case{"deeper search", 1, 0, 2}, Case{"instance default", 2, 1, 2},
                        Case{"auxiliary default", 3, 2, 2}, Case{"nothing", 0, 2, 1}}) {
    CheckerRun run;
    Checker& tc = run.checker;
    // The stored constraint keeps the loop from finishing, as no script removes it before a
    // fallback has succeeded. The meta created next is MetaID(0), which the deeper search solves.
    storeUnification(tc);
    freshMeta<TB>(tc, noProvenance, natType(), Ctx());
    ScriptedSolvers solvers;
    bool progressed = false;
    // After a fallback made progress, the next pass's application solver clears everything.
    solvers.application = [&](Checker& t) {
      if (progressed) clearAll(t);
    };
    solvers.instance = [&](Checker& t, std::int64_t depth) {
      // Depth 1 is reached just in the deeper search. The script solves a meta there and leaves
      // the constraints alone, so for this fallback a newly solved meta is enough to start another
      // pass.
      if (depth == 1 && c.progressingFallback == 1) {
        solveMeta<TB>(t, MetaID(0), natLit(1), Ctx());
        progressed = true;
      }
    };
    // The assignment is also the return value: `progressed` becomes the result of the comparison
    // and the loop receives the same answer.
    solvers.instanceDefault = [&](Checker&) { return progressed = c.progressingFallback == 2; };
    solvers.auxiliaryDefault = [&](Checker&) { return progressed = c.progressingFallback == 3; };
    solveConstraintsWith(tc, solvers);

    EXPECT_EQ(run.logger.count("Temporarily stuck\n"), 1u) << c.name;
    EXPECT_EQ(run.logger.count(deeperPass), 1u) << c.name;
    EXPECT_EQ(run.logger.count(defaultsPass), c.defaultPasses) << c.name;
    EXPECT_EQ(run.logger.count("Starting constraint solving pass 2"), c.solvingPasses == 2 ? 1u : 0u) << c.name;
    // When no fallback helps, the loop returns normally and leaves the stuck constraint in place.
    EXPECT_EQ(getActiveConstraints(tc).empty(), c.progressingFallback != 0) << c.name;
  }
}

TEST(ConstraintSolvingLoop, SolvingMetasWithoutChangingTheConstraintsIsStuck) {
  CheckerRun run;
  Checker& tc = run.checker;
  storeUnification(tc);
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  ScriptedSolvers solvers;
  solvers.unification = [](Checker& t) {
    // A meta must be solved just once, and this step may run again in a later pass, hence the
    // check for an existing solution.
    if (!getMetaInfo(t, MetaID(0)).metaSolution) solveMeta<TB>(t, MetaID(0), natLit(1), Ctx());
  };
  solveConstraintsWith(tc, solvers);
  // In the ordinary solvers a solved meta does not count as progress, in contrast to the deeper
  // search. Judging by metas here would start a needless second pass.
  EXPECT_EQ(run.logger.count("Temporarily stuck\n"), 1u);
  EXPECT_EQ(getActiveConstraints(tc).size(), 1u);
}

TEST(ConstraintSolvingLoop, RemovingOneConstraintAndAddingAnotherIsProgress) {
  CheckerRun run;
  Checker& tc = run.checker;
  storeUnification(tc);
  ScriptedSolvers solvers;
  int pass = 0;
  solvers.unification = [&](Checker& t) {
    ++pass;
    setUnificationConstraints<TB>(t, {});
    // The first pass swaps the constraint for one with a new ID, so the count stays at 1 while the
    // set of IDs changes. The second pass adds nothing and the loop ends; comparing counts alone
    // would report it as stuck in pass 1.
    if (pass == 1) storeUnification(t);
  };
  solveConstraintsWith(tc, solvers);
  EXPECT_EQ(pass, 2);
  EXPECT_EQ(run.logger.count("Temporarily stuck\n"), 0u);
}

TEST(ConstraintSolvingLoop, CastConstraintsAreOfferedFirstOthersKeepTheirOrder) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  auto addGoal = [&](TOp cls) {
    // Every goal gets its own meta and its own constraint context, so constraint IDs follow the
    // order of the calls, starting at 0.
    MetaID m = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
    addInstanceConstraints<TB>(
        tc, {WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, syntax::Relevant,
                                     InstanceGoal<TB>{{}, tb(cls), {syntax::explicitArg(vNatLit(0))}}},
                         createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()))});
  };
  addGoal(TOp::THasAdd);      // #0
  addGoal(TOp::THasNatLits);  // #1, a cast constraint
  addGoal(TOp::THasAdd);      // #2
  std::vector<std::int64_t> offered;
  ScriptedSolvers solvers;
  solvers.instance = [&](Checker& t, std::int64_t depth) {
    // Records the first offer at depth 0 and ignores later calls, which would otherwise append the
    // same IDs again.
    if (depth == 0 && offered.empty())
      for (const auto& c : getActiveInstanceConstraints(t)) offered.push_back(c.contextOf.constraintID.unConstraintID);
  };
  solveConstraintsWith(tc, solvers);
  // The cast goal #1 moves to the front, while #0 and #2 keep their relative order.
  EXPECT_EQ(offered, (std::vector<std::int64_t>{1, 0, 2}));
}

TEST(ConstraintSolvingLoop, EndlessProgressStopsWithADeveloperError) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  // The error message names the declaration being checked, so one has to be current; the user
  // identifier `d` is shown as `User.d`.
  setCurrentDecl<TB>(tc, std::pair{syntax::GenericDecl<E>{syntax::DefAbstract<E>{
                                       noProvenance, syntax::userIdentifier("d"), syntax::PostulateDef{}, natType()}},
                                   false});
  storeUnification(tc);
  ScriptedSolvers solvers;
  solvers.unification = [](Checker& t) {
    // Replacing the constraint by one with a fresh ID looks like progress in every pass, so the
    // limit on passes is what ends the loop.
    setUnificationConstraints<TB>(t, {});
    storeUnification(t);
  };
  EXPECT_EQ(devErrorText([&] { solveConstraintsWith(tc, solvers); }),
            "constraint solving for 'User.d' did not finish after 10000 passes");
}

TEST(ConstraintSolvingLoop, SolverErrorsPassThrough) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  storeUnification(tc);
  ScriptedSolvers solvers;
  solvers.instance = [](Checker&, std::int64_t) { throwTypingError<TB>(UnsolvedMetas{{{MetaID(0), noProvenance}}}); };
  try {
    solveConstraintsWith(tc, solvers);
    // Reached when nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    // A CompileError need not hold a typing error, so the pointer is asserted before the next line
    // dereferences it.
    ASSERT_NE(typingErrorOf<TB>(e), nullptr);
    EXPECT_TRUE(std::holds_alternative<UnsolvedMetas>(*typingErrorOf<TB>(e)));
  }
}

}  // namespace
}  // namespace quorlan::test
