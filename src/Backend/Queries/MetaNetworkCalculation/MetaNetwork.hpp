#pragma once
// The network applications a query really needs: applications of one network that the query forces
// to receive equal inputs are merged (the removed one's variables replaced by the retained one's,
// with a `SolveEquality` step per replaced variable), and applications no assertion mentions are
// left out.

#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

struct MetaNetworkResult {
    MetaNetworkApplications metaNetwork;
    std::vector<TensorAssertion> conjunction;  // never empty
    std::vector<CompilationStep> steps;         // in recording order
};

// Merges redundant applications in the conjunction (never empty) and computes its meta-network. The
// rewriting may decide the conjunction, which is then returned instead.
MaybeTrivial<MetaNetworkResult> calculateMetaNetworkApplications(Logger& logger, const GlobalCtx& ctx,
                                                                 const std::vector<TensorAssertion>& conjunction);

// The applications of each network whose input or output, or one of their elements, the conjunction
// mentions; networks left without applications are dropped.
MetaNetworkApplications findUsedNetworkApplications(const GlobalCtx& ctx, const std::vector<TensorAssertion>& conjunction);

}  // namespace quorlan
