#pragma once
// How the printer shows the steps that rebuild user variables: the variables by the first printer,
// the expressions by the second, combined through the composite layouts.

#include "Compile/Print/Algebra.hpp"
#include "Syntax/Pretty.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// "v == e"; "v below by max ... and above by min ..."; "v -> [elements]". `printVariable` takes
// tensor and user variables, `printExpr` the expressions.
template <class PV, class PE>
Doc prettyCompilationStepWith(PV&& printVariable, PE&& printExpr, const CompilationStep& step) {
  if (const auto* s = std::get_if<SolveEquality>(&step)) {
    return solveEqualityLayout(printVariable(s->variable), printExpr(s->expression));
  }
  if (const auto* s = std::get_if<SolveInequalities>(&step)) {
    return solveInequalitiesLayout(printVariable(s->variable), prettyBoundsWith(printExpr, s->bounds));
  }
  const auto [variable, elements] = *matchReconstructTensorVariable(step);
  return reconstructTensorLayout(printVariable(variable),
                                 syntax::prettyTensor([&](TensorVariable v) { return printVariable(v); }, elements));
}

}  // namespace quorlan
