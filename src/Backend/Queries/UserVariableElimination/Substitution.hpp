#pragma once
// Solving an equality for a variable, at tensor level and element by element.

#include <map>
#include <utility>

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

using Substitution = std::map<TensorVariable, TensorLinearExpr>;

// e = 0 solved for x: the substitution that sends x to its solution and each element variable of x
// to the matching element of the solution, and the `SolveEquality` step that records it. A variable
// without element variables is not reduced to elements, so its solution may mention any variable.
std::pair<Substitution, CompilationStep> createSubstitutionForVariable(const GlobalCtx& ctx, TensorVariable x,
                                                                       const TensorLinearExpr& e);

}  // namespace quorlan
