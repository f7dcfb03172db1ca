#pragma once
// The application solver: applications whose argument insertion stopped because the function's
// type was an unsolved meta are resumed once that meta is solved, and the metas that stood for the
// application and its type receive the elaborated application and its type.

#include "Compile/Type/Bidirectional.hpp"

namespace quorlan::typecheck {

namespace application_detail {

// The meta receives `solution` in `ctx`; when it already has one (the type meta of a delayed
// application is often unified with the expected type while it waits), the two are unified
// instead, the existing one as expected.
template <HasTypeSystem B>
void solveOrUnify(TypeChecker<B>& tc, const ConstraintContext<B>& c, MetaID m, const Expr<B>& solution,
                  const Expr<B>& finishedApplication) {
  const MetaInfo<B> info = getMetaInfo(tc, m);
  if (!info.metaSolution) {
    solveMeta<B>(tc, m, solution, c.boundContext);
    return;
  }
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("solved ") + quorlan::pretty(m) + platform::text(" as ") + prettyVerbose(solution);
  });
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::indent(2, platform::text("however ") + quorlan::pretty(m) + platform::text(" = ") +
                                   prettyVerbose(info.metaSolution->unnormalised()) +
                                   platform::text(" already so unifying"));
  });
  Expr<B> existing = makeMetaExpr<B>(c.creationProvenance, m, info.metaCtx);
  createFreshUnificationConstraint<B>(tc, c.creationProvenance, c.boundContext,
                                      CheckingExpr<B>{finishedApplication, existing, solution}, existing, solution);
}

}  // namespace application_detail

// Resumes one stored application: stored again, blocked on newer metas, or finished.
template <HasTypeSystem B>
void solveApplicationConstraint(TypeChecker<B>& tc, const WithCtx<B, InferArgs<B>>& constraint) {
  const InferArgs<B>& infer = constraint.objectIn;
  const ConstraintContext<B>& c = constraint.contextOf;
  ArgInsertionResult<B> result = solveArgInsertionProblem(tc, c.boundContext, infer.argInsertionProblem);
  if (auto* blocked = std::get_if<InsertionBlocked<B>>(&result)) {
    addApplicationConstraint<B>(
        tc, WithContext(InferArgs<B>{infer.typeSolution, infer.exprSolution, blocked->problem}, blockCtxOn(blocked->metas, c)));
    return;
  }
  const auto& done = std::get<InsertionFinished<B>>(result);
  application_detail::solveOrUnify(tc, c, infer.exprSolution, done.expr, done.expr);
  application_detail::solveOrUnify(tc, c, infer.typeSolution, done.type, done.expr);
}

template <HasTypeSystem B>
void runApplicationSolver(TypeChecker<B>& tc) {
  logCompilerPass(tc.logger(), LoggingLevel::MaxDetail, platform::text("application solver run"), [&] {
    runConstraintSolver<B, InferArgs<B>>(
        tc, ConstraintKind::Application, [](const WithCtx<B, InferArgs<B>>& c) { return prettyStoredConstraint<B>(c); },
        [&](const WithCtx<B, InferArgs<B>>& c) { solveApplicationConstraint(tc, c); }, true);
  });
}

}  // namespace quorlan::typecheck
