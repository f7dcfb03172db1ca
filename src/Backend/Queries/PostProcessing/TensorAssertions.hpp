#pragma once
// Splitting a query's remaining tensor assertions into element assertions, and the steps that
// rebuild each network input and output tensor from its elements.

#include <utility>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

struct ElementConjunction {
    std::vector<ElementAssertion> assertions;  // never empty
    std::vector<CompilationStep> tensorSteps;  // input then output of each application
};

// Each assertion over tensors becomes one assertion per element (a tensor without elements none),
// a scalar one is kept. Decided when nothing is left.
MaybeTrivial<ElementConjunction> eliminateRemainingTensorAssertions(const GlobalCtx& ctx,
                                                                    const MetaNetworkApplications& meta,
                                                                    const std::vector<TensorAssertion>& conjunction);

}  // namespace quorlan
