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

// The element assertions of one assertion, appended: one per element of a tensor assertion (a
// tensor without elements none), a scalar one as it is.
void appendElementAssertions(const GlobalCtx& ctx, const TensorAssertion& a, std::vector<ElementAssertion>& out);

// The steps that rebuild the input then the output of each application from its elements.
std::vector<CompilationStep> tensorReconstructionSteps(const GlobalCtx& ctx, const MetaNetworkApplications& meta);

// Each assertion over tensors becomes one assertion per element (a tensor without elements none),
// a scalar one is kept. Decided when nothing is left.
MaybeTrivial<ElementConjunction> eliminateRemainingTensorAssertions(const GlobalCtx& ctx,
                                                                    const MetaNetworkApplications& meta,
                                                                    const std::vector<TensorAssertion>& conjunction);

}  // namespace quorlan
