#pragma once
// Checking terms of the test vocabulary with its instance database, and a small stand-in for the
// solving loop: the application, unification, instance and auxiliary solvers in that order, until
// the set of stored constraint identifiers stops changing.

#include <string>

#include "Compile/Scope.hpp"
#include "Compile/Type/Bidirectional.hpp"
#include "Compile/Type/Constraint/ApplicationSolver.hpp"
#include "Compile/Type/Constraint/InstanceDefaultSolver.hpp"
#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Compile/Type/Solvers.hpp"
#include "Compile/Type/Support/TestTypeSystem.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"

// The solvers over the test vocabulary, instantiated once in TestTypeSystem.cpp.
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::test::TB)
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::test::FlatTB)

namespace quorlan::test {

// A checker over the test vocabulary's instance database (or another one).
struct TypedRun {
  explicit TypedRun(LoggingLevel level = LoggingLevel::MaxDetail,
                    InstanceDatabase<TB> database = testInstanceDatabase<true>())
      : logger(level), db(std::move(database)), checker(logger, {}, db, {}) {}

  testing_support::RecordingLogger logger;
  InstanceDatabase<TB> db;
  Checker checker;

  std::string log() const {
    std::string out;
    for (const auto& m : logger.trimmed()) out += m + "\n";
    return out;
  }
};

// A small text, parsed and scope-checked by the real front end, in the test vocabulary.
inline E surface(Checker& tc, const std::string& text) {
  return TypeSystem<TB>::convertFromStandardBuiltins(tc, scopeCheckClosedExpr(syntax::testing::exprOf(text)));
}

template <class B>
void solveUntilStable(TypeChecker<B>& tc) {
  for (int pass = 0; pass < 100; ++pass) {
    auto before = getActiveConstraintIDs(tc);
    runApplicationSolver(tc);
    runUnificationSolver(tc, true);
    runInstanceSolver(tc, 0);
    runAuxiliarySolver(tc);
    if (getActiveConstraintIDs(tc) == before) return;
  }
  ADD_FAILURE() << "solving did not settle";
}

// The expression with every solved meta substituted.
inline E substituted(Checker& tc, const E& e, std::int64_t depth = 0) {
  return ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(depth), e);
}

template <class F>
const TypingError<TB>* typingErrorFrom(F&& f, std::optional<CompileError>& holder) {
  try {
    f();
  } catch (const CompileError& e) {
    holder = e;
    return typingErrorOf<TB>(*holder);
  }
  return nullptr;
}

}  // namespace quorlan::test
