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
  // The rebuilt tensor is dense, or a constant of empty shape holding its one element.
  std::vector<TensorVariable> vars;
  for (std::int64_t i = 0; i < elements.storedCount(); ++i) vars.push_back(elements.stored(i));
  if (elements.isDense() && elements.shape().empty() && vars.empty()) {
    return reconstructTensorLayout(printVariable(variable), platform::list({}));
  }
  return reconstructTensorLayout(
      printVariable(variable),
      syntax::prettyTensorLike([&](TensorVariable v) { return printVariable(v); }, elements.shape(), vars));
}

}  // namespace quorlan
