/*
 * Solves an equality for one variable and returns the solution in two forms: a substitution and
 * the SolveEquality step that reconstruction replays. If the variable has element variables, the
 * solution is also reduced to elements, and each element variable gets its own entry.
 */
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"

namespace quorlan {

std::pair<Substitution, CompilationStep> createSubstitutionForVariable(const GlobalCtx& ctx, TensorVariable x,
                                                                       const TensorLinearExpr& e) {
    TensorLinearExpr solution = rearrangeExprToSolveFor(x, e).second;
    std::vector<TensorVariable> elements;
    if (std::optional<syntax::Tensor<TensorVariable>> children = lookupChildVariables(ctx, x)) {
        elements = tensorVariableElements(*children);
    }
    Substitution substitution;
    substitution.emplace(x, solution);
    if (!elements.empty()) {
        std::vector<TensorLinearExpr> elementSolutions = reduceTensorExpr(ctx, solution);
        const std::size_t n = std::min(elements.size(), elementSolutions.size());
        // Element variables are made in ascending order after their tensor's: each goes at the end.
        for (std::size_t k = 0; k < n; ++k) {
            substitution.emplace_hint(substitution.end(), elements[k], std::move(elementSolutions[k]));
        }
    }
    // The solution is moved only here, because the substitution's copy and the reduction to
    // elements both needed it intact.
    return {std::move(substitution), SolveEquality{x, elements, std::move(solution)}};
}

}  // namespace quorlan
