// The check that closes every declaration: leftover constraints, then leftover metas.

#include <gtest/gtest.h>

#include "Compile/Type/CheckImpl.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Compile/Type/Support/TestTypeSystem.hpp"

namespace quorlan::test {
namespace {

// Takes one checker through the three outcomes of checkAllUnknownsSolved, with each thrown error
// reduced to a name that can be compared.
std::string errorKind(Checker& tc) {
  try {
    checkAllUnknownsSolved(tc);
  } catch (const CompileError& e) {
    const auto* t = typingErrorOf<TB>(e);
    return t ? typingErrorKindName(*t) : "other error";
  }
  return "none";
}

TEST(PostCheck, ConstraintsAreReportedBeforeMetasThenTheStateIsCleared) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  freshMeta<TB>(tc, noProvenance, natType(), Ctx());
  // Both kinds of unknown are open now, so the result shows which is reported first.
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID)});
  EXPECT_EQ(errorKind(tc), "UnsolvedConstraints");

  setUnificationConstraints<TB>(tc, {});
  EXPECT_EQ(errorKind(tc), "UnsolvedMetas");

  solveMeta<TB>(tc, MetaID(0), natLit(1), Ctx());
  // Uses up a name, so that seeing _x0 below proves the counter was reset.
  tc.getFreshName();
  EXPECT_EQ(errorKind(tc), "none");
  EXPECT_EQ(getNumberOfMetasCreated(tc), 0u);
  EXPECT_EQ(tc.getFreshName(), "_x0");
}

}  // namespace
}  // namespace quorlan::test
