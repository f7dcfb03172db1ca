// Small terms checked over the standard vocabulary with the standard instance table and type
// system: literals at index types and their sizes, overloaded operations resolved through the
// table, and the defaults a stuck checker falls back on.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Compile/Scope.hpp"
#include "Compile/Type/Bidirectional.hpp"
#include "Compile/Type/Constraint/ApplicationSolver.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Standard/StandardFixture.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::test::standard {
namespace {

namespace s = syntax;

// A stand-in for the solving loop: the four solvers until nothing changes, then the instance
// defaults, then the standard system's index defaulting.
void solveWithDefaults(StdChecker& tc) {
  for (int pass = 0; pass < 100; ++pass) {
    auto before = getActiveConstraintIDs(tc);
    runApplicationSolver(tc);
    runUnificationSolver(tc, true);
    runInstanceSolver(tc, 0);
    runAuxiliarySolver(tc);
    if (getActiveConstraintIDs(tc) != before) continue;
    if (addNewInstanceConstraintUsingDefaults(tc)) continue;
    if (TypeSystem<Builtin>::generateDefaultAuxiliaryConstraint(tc)) continue;
    return;
  }
  ADD_FAILURE() << "solving did not settle";
}

E surface(const std::string& text) { return scopeCheckClosedExpr(s::testing::exprOf(text)); }

struct Outcome {
  std::string error;  // the typing error's kind; empty when checking succeeded
  bool settled = false;  // no constraint and no unsolved meta left
};

Outcome checkAt(StdChecker& tc, const std::string& text, const E& type) {
  Outcome out;
  std::optional<CompileError> holder;
  const TypingError<Builtin>* e = typingErrorFrom(
      [&] {
        checkExpr<Builtin>(tc, BoundCtx<E>(), s::Relevant, type, surface(text));
        solveWithDefaults(tc);
      },
      holder);
  if (e) out.error = typingErrorKindName<Builtin>(*e);
  else if (holder) out.error = "other: " + quorlan::show(*holder, 0);
  out.settled = getActiveConstraints(tc).empty() && getUnsolvedMetas(tc).null();
  return out;
}

TEST(StandardChecking, LiteralsAndOperations) {
  struct Case {
    std::string text;
    SD type;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"3", indexD(litD(5)), ""},
      {"5", indexD(litD(5)), "FailedIndexConstraintTooBig"},
      {"4", natD(), ""},
      {"4", scalarD(), ""},
      {"0.5", scalarD(), ""},
      {"0.5", ratTensorD({2}), "FailedInstanceConstraint"},
      {"1 + 1", natD(), ""},
      {"2 * 3 + 1", natD(), ""},
  };
  for (const Case& c : cases) {
    StdRun run(LoggingLevel::NoDetail);
    Outcome o = checkAt(run.checker, c.text, fromD(c.type));
    EXPECT_EQ(o.error, c.error) << c.text;
    if (c.error.empty()) {
      EXPECT_TRUE(o.settled) << c.text;
    }
  }
}

// A literal at an index type whose size is open: the size defaults to one more than the literal.
TEST(StandardChecking, OpenIndexSizesDefault) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID m = newMeta(tc, fromD(natD()));
  Outcome o = checkAt(tc, "4", fromD(indexD(exprD(E::Meta(noProvenance, m)))));
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.settled);
  EXPECT_EQ(ExprMetaSubst<Builtin>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), E::Meta(noProvenance, m)),
            fromD(litD(5)));
}

// A literal whose type stays open defaults to a natural.
TEST(StandardChecking, OpenLiteralTypesDefaultToNat) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID t = newMeta(tc);
  Outcome o = checkAt(tc, "1 + 1", E::Meta(noProvenance, t));
  EXPECT_EQ(o.error, "");
  EXPECT_TRUE(o.settled);
  EXPECT_EQ(ExprMetaSubst<Builtin>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(0), E::Meta(noProvenance, t)),
            fromD(natD()));
}

}  // namespace
}  // namespace quorlan::test::standard
