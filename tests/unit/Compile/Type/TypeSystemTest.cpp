// The type-system interface: auxiliary progress, the auxiliary solver and its helpers.

#include <gtest/gtest.h>

#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Compile/Type/Support/TestTypeSystem.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

using Progress_ = Progress<TB>;
using AuxProgress = AuxiliaryConstraintProgress<TB>;

// Makes a constraint that can be told from its siblings by identifier, which is how the tests
// follow order through lists. The first test joins bare progress values; the fixture tests then
// store `InDomain` constraints, run the auxiliary solver over them and read the outcome from the
// metas, the two constraint lists and the log. The remaining tests call the blocking and
// element-type helpers and the test type system directly, each on a checker of its own.
WithCtx<TB, Unify<TB>> unifyWithId(std::int64_t id) { return unifyOf(id); }
// The goal has no arguments and the constraint is not blocked, so it serves for storing and
// counting; no test here hands it to a solver run. The meta defaults to number 0, whether or not
// such a meta exists.
WithCtx<TB, Resolve<TB>> auxWithId(std::int64_t id, MetaID m = MetaID(0)) {
  return WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, s::Irrelevant,
                                 InstanceGoal<TB>{{}, tb(TOp::TInDomain), {}}},
                     ConstraintContext<TB>{ConstraintID{id}, noProvenance, {}, Ctx()});
}
std::vector<std::int64_t> ids(const std::vector<WithCtx<TB, Unify<TB>>>& cs) {
  std::vector<std::int64_t> out;
  for (const auto& c : cs) out.push_back(c.contextOf.constraintID.unConstraintID);
  return out;
}

// Two stuck results wait on the union of their metas, but progress on either side wins over being
// stuck, even when it carries no new constraints. In the fold over p1, a, p2, p1 the stuck `a`
// therefore vanishes, and the repeated p1 is kept, giving 1, 2, 1 without removal of duplicates.
TEST(AuxiliaryProgress, CombinationUnitesStuckSetsAndConcatenatesProgress) {
  AuxProgress a = Stuck{metaSet({1})}, b = Stuck{metaSet({2, 3})};
  EXPECT_EQ(std::get<Stuck>(combine<TB>(a, b)).metas, metaSet({1, 2, 3}));
  AuxProgress empty = Progress_{};
  EXPECT_TRUE(std::holds_alternative<Progress_>(combine<TB>(a, empty)));
  EXPECT_TRUE(std::holds_alternative<Progress_>(combine<TB>(empty, a)));
  AuxProgress p1 = Progress_{{unifyWithId(1)}, {auxWithId(5)}}, p2 = Progress_{{unifyWithId(2)}, {}};
  auto both = std::get<Progress_>(combine<TB>(p1, p2));
  EXPECT_EQ(ids(both.unifications), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(both.auxiliaries.size(), 1u);
  auto folded = std::get<Progress_>(sconcat<TB>({p1, a, p2, p1}));
  EXPECT_EQ(ids(folded.unifications), (std::vector<std::int64_t>{1, 2, 1}));
}

// GoogleTest builds a new fixture for each test, so meta and constraint numbers start afresh. `tc`
// refers into `run` and must stay declared after it.
struct AuxiliarySolver : ::testing::Test {
  CheckerRun run;
  Checker& tc = run.checker;

  // An `InDomain x A` constraint stored in the auxiliary list, with its solution meta.
  WithCtx<TB, Resolve<TB>> storeInDomain(V x, V a) {
    // The meta has to exist before the constraint that names it as its solution. Callers that
    // expect particular meta numbers must count this one too.
    MetaID m = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
    auto c = WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, s::Irrelevant,
                                     InstanceGoal<TB>{{}, tb(TOp::TInDomain), {s::explicitArg(x), s::explicitArg(a)}}},
                         createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()));
    addAuxiliaryInstanceConstraints<TB>(tc, {c});
    return c;
  }
  V index(V k) { return V::VBuiltin(tb(TOp::TIndex), {s::explicitArg(std::move(k))}); }
};

TEST_F(AuxiliarySolver, StuckConstraintKeepsItsIdentifierAndWaitsForItsMetas) {
  MetaID waitFor = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
  MetaID other = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
  // The value to be placed is itself an unsolved meta, so the solver cannot decide the goal and
  // has to wait for `waitFor`.
  auto c = storeInDomain(V::VMeta(waitFor), V::VBuiltin(tb(TOp::TNat)));
  // Blocked on another set before, which is then solved: the new set replaces it.
  setAuxiliaryInstanceConstraints<TB>(tc, {blockConstraintOn(c, metaSet({other.id}))});
  // Solving `other` releases the constraint for the coming run. Without this the old blocking set
  // would still hold it back, and the new set could not be observed.
  solveMeta<TB>(tc, other, natLit(0), Ctx());
  runAuxiliarySolver(tc);
  auto stored = getActiveAuxiliaryInstanceConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].contextOf.constraintID, c.contextOf.constraintID);
  EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({waitFor.id})});
  EXPECT_EQ(run.logger.count("stuck-on metas [?0]"), 1u) << run.log();
}

TEST_F(AuxiliarySolver, ProgressSolvesTheMetaAndStoresTheNewConstraints) {
  // 2 lies below the bound 3, so the goal is solved outright. Its solution meta is still open and
  // is assigned directly, which is why no unification constraint appears.
  auto c = storeInDomain(vNatLit(2), index(vNatLit(3)));
  runAuxiliarySolver(tc);
  EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(tc).empty());
  EXPECT_TRUE(getMetaInfo(tc, c.objectIn.instanceSolution).metaSolution.has_value());
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());

  // The same on a meta that is already solved: a unification, then the new constraints.
  handleAuxiliaryConstraintProgress<TB>(tc, vNatLit(1), c, Progress_{{unifyWithId(40)}, {auxWithId(41)}});
  auto unifications = getActiveUnificationConstraints(tc);
  // The solved meta cannot be assigned again, so the offered solution 1 becomes a unification
  // constraint with an instance origin. It comes first, followed by number 40 from the progress;
  // number 41 goes to the auxiliary list.
  ASSERT_EQ(unifications.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<InstanceConstraintOrigin<TB>>(unifications[0].objectIn.origin));
  EXPECT_EQ(unifications[1].contextOf.constraintID, ConstraintID{40});
  EXPECT_EQ(getActiveAuxiliaryInstanceConstraints(tc).size(), 1u);
}

TEST_F(AuxiliarySolver, IndexTooBigAndMalformedGoalsAreErrors) {
  // The smallest value out of range: an index type of size 3 holds 0, 1 and 2.
  storeInDomain(vNatLit(3), index(vNatLit(3)));
  try {
    runAuxiliarySolver(tc);
    FAIL() << "no error";
  } catch (const CompileError& e) {
    const auto* te = typingErrorOf<TB>(e);
    ASSERT_TRUE(te);
    EXPECT_TRUE(std::holds_alternative<FailedIndexConstraintTooBig<TB>>(*te));
  }
  // The first run ended in an exception, so the second case gets a checker with no leftovers. Here
  // the domain is the literal 2 rather than a type, which is a developer error and not a typing
  // error.
  CheckerRun other;
  Checker& tc2 = other.checker;
  MetaID m = freshMeta<TB>(tc2, noProvenance, natType(), Ctx()).first;
  auto bad = WithContext(Resolve<TB>{ArgOrigin<TB>{natType(), {}, natType(), natType()}, m, s::Irrelevant,
                                     InstanceGoal<TB>{{}, tb(TOp::TInDomain), {s::explicitArg(vNatLit(1)), s::explicitArg(vNatLit(2))}}},
                         createFreshConstraintCtx<TB>(tc2, noProvenance, Ctx()));
  addAuxiliaryInstanceConstraints<TB>(tc2, {bad});
  EXPECT_EQ(devErrorText([&] { runAuxiliarySolver(tc2); }).rfind("Malformed auxiliary constraint:", 0), 0u);
}

// With no stored constraint the run still announces itself once, but it leaves out the dump of the
// unsolved metas.
TEST_F(AuxiliarySolver, NothingToSolveLogsNoState) {
  runAuxiliarySolver(tc);
  EXPECT_EQ(run.logger.count("No constraints found"), 1u);
  EXPECT_EQ(run.log().find("unsolved-metas:"), std::string::npos);
  EXPECT_EQ(run.logger.count("Starting auxiliary solver run"), 1u);
}

TEST(AuxiliaryHelpers, BlockOnLogsAndIsStuckOnTheSet) {
  CheckerRun run;
  auto r = blockOn<TB>(run.checker, {MetaID(4), MetaID(2)});
  ASSERT_TRUE(r);
  EXPECT_EQ(std::get<Stuck>(*r).metas, metaSet({2, 4}));
  // The log keeps the order in which the metas were given, while the result above is compared as a
  // set.
  EXPECT_EQ(run.logger.count("stuck-on metas [?4, ?2]"), 1u) << run.log();
}

// One argument is returned as the element type; two or none abort, and the message shows the
// arguments found. An empty list prints as two spaces between the brackets.
TEST(AuxiliaryHelpers, ExtractElementTypeWantsExactlyOneArgument) {
  Builtin list = syntax::ListType{};
  EXPECT_EQ(quote<TB>(noProvenance, Lv(0), extractElementType<TB>(list, {s::explicitArg(vNatLit(5))})), natLit(5));
  std::string two = abortText([&] {
    extractElementType<TB>(list, {s::explicitArg(vNatLit(5)), s::explicitArg(vNatLit(6))});
  });
  EXPECT_EQ(two.rfind("Monomorphisation should have got rid of", 0), 0u) << two;
  EXPECT_NE(two.find("s but found applied to args '[ 5, 6 ]'"), std::string::npos) << two;
  std::string none = abortText([&] { extractElementType<TB>(list, {}); });
  EXPECT_NE(none.find("'[  ]'"), std::string::npos) << none;
}

TEST(TestTypeSystem, ConvertsTheStandardBuiltinsOfItsTableOnly) {
  CheckerRun run;
  Expr<Builtin> nat = Expr<Builtin>::Builtin(noProvenance, syntax::NatType{});
  EXPECT_EQ(TypeSystem<TB>::convertFromStandardBuiltins(run.checker, nat), natType());
  Expr<Builtin> other = Expr<Builtin>::Builtin(noProvenance, syntax::BoolType{});
  // Accepts whatever message is raised, as long as there is one.
  EXPECT_NE(devErrorText([&] { TypeSystem<TB>::convertFromStandardBuiltins(run.checker, other); }), "<no error>");
}

// The declared type comes back unchanged. The restriction shows up as a stored instance
// constraint, irrelevant at run time and over an empty context because the parameter stands
// outside any binder.
TEST(TestTypeSystem, RestrictingAParameterAsksForNaturalLiterals) {
  CheckerRun run;
  Checker& tc = run.checker;
  E t = TypeSystem<TB>::restrictDeclType(tc, RestrictedParameter{syntax::ParameterSort::NonInferable},
                                         {syntax::userIdentifier("p"), noProvenance}, natType());
  EXPECT_EQ(t, natType());
  auto stored = getActiveInstanceConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].objectIn.instanceGoal.goalHead, tb(TOp::THasNatLits));
  EXPECT_EQ(stored[0].objectIn.instanceRelevance, s::Irrelevant);
  EXPECT_EQ(stored[0].contextOf.boundContext.size(), 0u);
}

}  // namespace
}  // namespace quorlan::test
