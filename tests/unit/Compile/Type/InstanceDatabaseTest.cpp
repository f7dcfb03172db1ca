// Building instance databases and the helpers shared by the instance solvers.

#include <gtest/gtest.h>

#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Compile/Type/Support/TestTypeSystem.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// Checks how a table of candidate rows becomes a database filed by class, and how the helpers
// shared by the instance solvers act on a checker. The first tests pass small tables to
// makeInstanceDatabase, or single heads to findInstanceGoalHead, and read the result or the abort
// text. The later ones use a fixture whose constraints are built but not stored, so whatever the
// checker holds afterwards was put there by the helper under test.
E op(TOp o) { return E::Builtin(noProvenance, tb(o)); }
E classOf(TOp c, E arg) { return app(op(c), {std::move(arg)}); }
// The solution number serves as a label: it lets a test tell apart rows whose heads are equal.
InstanceCandidate<TB> candidate(E head, std::int64_t solution, bool isDefault = false) {
  return InstanceCandidate<TB>{std::move(head), natLit(solution), isDefault};
}
// The body is placed under the binder, so it refers to n as bound(0).
E implicitPi(E body) {
  return E::Pi(noProvenance, ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm("n"), s::Implicit(false),
                                            s::Relevant, natType()},
               std::move(body));
}

TEST(InstanceDatabase, CandidatesOfAClassAreFiledInReverseTableOrder) {
  auto db = makeInstanceDatabase<TB>({candidate(classOf(TOp::THasAdd, natType()), 1),
                                      candidate(classOf(TOp::THasNatLits, natType()), 9),
                                      candidate(classOf(TOp::THasAdd, natType()), 2)},
                                     {});
  // The table holds solutions 1, 9, 2. The 9 belongs to another class, and the remaining 1, 2 are
  // filed as 2, 1.
  const auto& adds = db.instances.at(tb(TOp::THasAdd));
  ASSERT_EQ(adds.size(), 2u);
  EXPECT_EQ(adds[0].candidateSolution, natLit(2));
  EXPECT_EQ(adds[1].candidateSolution, natLit(1));
  EXPECT_TRUE(db.defaultInstances.empty());
}

TEST(InstanceDatabase, DefaultsAreOnePerClassAtMost) {
  // Two rows of one class are fine as long as at most one is marked default; the unmarked row does
  // not replace it.
  auto db = makeInstanceDatabase<TB>(
      {candidate(classOf(TOp::THasAdd, natType()), 1, true), candidate(classOf(TOp::THasAdd, natType()), 2)}, {});
  ASSERT_EQ(db.defaultInstances.count(tb(TOp::THasAdd)), 1u);
  EXPECT_EQ(db.defaultInstances.at(tb(TOp::THasAdd)).candidateSolution, natLit(1));

  std::string text = abortText([] {
    makeInstanceDatabase<TB>(
        {candidate(classOf(TOp::THasAdd, natType()), 1, true), candidate(classOf(TOp::THasAdd, natType()), 2, true)}, {});
  });
  // The message is checked in two pieces, so the wording between them is left open.
  EXPECT_NE(text.find("Multiple default instances found for"), std::string::npos) << text;
  EXPECT_NE(text.find("'THasAdd'"), std::string::npos) << text;
}

TEST(InstanceDatabase, HeadsAreFoundBehindImplicitBindersOnly) {
  // Only the class is returned. The argument Index n mentions the bound variable, but that does
  // not matter for finding the head.
  auto head = findInstanceGoalHead<TB>(implicitPi(classOf(TOp::THasAdd, app(op(TOp::TIndex), {bound(0)}))));
  ASSERT_TRUE(std::holds_alternative<TB>(head));
  EXPECT_EQ(std::get<TB>(head), tb(TOp::THasAdd));

  // The same kind of head as above, but behind an explicit binder, which the search does not pass;
  // building the database then aborts.
  E explicitPi = E::Pi(noProvenance, namedBinder("n"), classOf(TOp::THasAdd, bound(0)));
  std::string text = abortText([&] { makeInstanceDatabase<TB>({candidate(explicitPi, 1)}, {}); });
  EXPECT_NE(text.find("Invalid builtin instance candidate:"), std::string::npos) << text;
  EXPECT_NE(text.find("Problematic subexpr:"), std::string::npos) << text;

  // An application of a variable stops the search at the application.
  E varApp = app(bound(0), {natType()});
  // The implicit binder has been passed by then, so what comes back is the application alone, not
  // the whole Pi.
  auto stopped = findInstanceGoalHead<TB>(implicitPi(varApp));
  ASSERT_TRUE(std::holds_alternative<E>(stopped));
  EXPECT_EQ(std::get<E>(stopped), varApp);
}

TEST(InstanceDatabase, TestTableHasItsDefaultsAndBuildsAtLevelZero) {
  auto db = testInstanceDatabase<true>();
  EXPECT_EQ(db.instances.at(tb(TOp::THasAdd)).size(), 2u);
  EXPECT_EQ(db.defaultInstances.at(tb(TOp::THasAdd)).candidateSolution, op(TOp::TAdd));
  EXPECT_TRUE(db.defaultInstances.count(tb(TOp::THasNatLits)));
  // The row over Index n comes first: reverse table order.
  EXPECT_TRUE(db.instances.at(tb(TOp::THasAdd))[0].candidateExpr.asPi());
}

// GoogleTest constructs the fixture anew for each test, so meta numbers start again at ?0. The run
// must be declared before tc, which is a reference into it.
struct InstanceHelpers : ::testing::Test {
  CheckerRun run;
  Checker& tc = run.checker;

  // The context should be the one the meta was made in. The goal has no arguments, as these
  // helpers are tested without trying candidates.
  WithCtx<TB, Resolve<TB>> constraintFor(MetaID m, const Ctx& ctx) {
    ArgOrigin<TB> origin{natType(), {}, natType(), natType()};
    return WithContext(Resolve<TB>{origin, m, s::Relevant, InstanceGoal<TB>{{}, tb(TOp::THasAdd), {}}},
                       createFreshConstraintCtx<TB>(tc, noProvenance, ctx));
  }
};

TEST_F(InstanceHelpers, InstantiatingAnUnsolvedMetaSolvesIt) {
  MetaID m = freshMeta<TB>(tc, noProvenance, natType(), Ctx()).first;
  instantiateInstanceConstraintSolution(tc, constraintFor(m, Ctx()), natLit(4));
  EXPECT_TRUE(getMetaInfo(tc, m).metaSolution.has_value());
  // "however" belongs to the message for a meta that is already solved, so its absence shows that
  // path was not taken.
  EXPECT_EQ(run.log().find("however"), std::string::npos);
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());
}

TEST_F(InstanceHelpers, InstantiatingASolvedMetaAddsOneUnification) {
  Ctx ctx = ctxOf({"x"});
  MetaID m = freshMeta<TB>(tc, noProvenance, natType(), ctx).first;
  solveMeta<TB>(tc, m, natLit(3), ctx);
  auto c = constraintFor(m, ctx);
  // 3 and 4 can never unify, yet this call succeeds: the helper only stores the equation and
  // leaves solving it to the unification solver.
  instantiateInstanceConstraintSolution(tc, c, natLit(4));
  std::string log = run.log();
  std::size_t solved = log.find("solved ?0 as"), however = log.find("however ?0 = ");
  ASSERT_NE(solved, std::string::npos) << log;
  ASSERT_NE(however, std::string::npos) << log;
  EXPECT_LT(solved, however);
  EXPECT_NE(log.find("already so unifying"), std::string::npos);
  auto stored = getActiveUnificationConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<InstanceConstraintOrigin<TB>>(stored[0].objectIn.origin));
  // The equation is stored over the constraint's context of one binder, x, not over an empty one.
  EXPECT_EQ(stored[0].contextOf.boundContext.size(), 1u);
}

TEST_F(InstanceHelpers, InstanceUnificationsGetTheirOwnIdentifiersUnblocked) {
  auto c = constraintFor(MetaID(0), Ctx());
  InstanceConstraintInfo<TB> info{c.contextOf, c.objectIn.instanceOrigin};
  auto a = createInstanceUnification(tc, info, vNatLit(1), vNatLit(1));
  auto b = createInstanceUnification(tc, info, vNatLit(1), vNatLit(1));
  // Both equations come from the same constraint information, so sharing its identifier would make
  // them indistinguishable.
  EXPECT_NE(a.contextOf.constraintID, b.contextOf.constraintID);
  EXPECT_FALSE(a.contextOf.blockedBy.metas.has_value());
  EXPECT_FALSE(b.contextOf.blockedBy.metas.has_value());
  // Creating an equation does not store it; the caller has to add it to the checker.
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());
}

TEST_F(InstanceHelpers, MalformedAuxiliaryConstraintIsADevError) {
  auto c = constraintFor(MetaID(0), Ctx());
  std::string text = devErrorText([&] { malformedConstraintError(c); });
  // Requires the text at the very start of the message; what follows it is not checked.
  EXPECT_EQ(text.rfind("Malformed auxiliary constraint:", 0), 0u) << text;
}

}  // namespace
}  // namespace quorlan::test
