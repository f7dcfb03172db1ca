#pragma once
// Removing one existentially quantified variable from a property's assertions.
//
// Every alternative that has an equality for the variable is solved by substitution. Otherwise a
// variable without elements is removed by Fourier-Motzkin elimination, and a tensor variable element
// by element. Each alternative's trace records the step, newest first, so that reconstruction can
// rebuild the variable's value later.

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// What elimination reads, unchanged, while it runs.
struct EliminationEnv {
    Logger& logger;
    const GlobalCtx& globalCtx;
    const PropertyMetaData& metaData;
};

// What an assertion says about v: nothing (it stays in the remainder), an equality, or one
// inequality. Only the presence of v among the coefficients counts.
std::optional<ConstraintAlternative> classifyAssertion(TensorVariable v, const TensorAssertion& assertion);

// The assertions with v gone from every one of them. Decided input is returned unchanged. Logs at
// MaxDetail and records a `UnderSpecifiedProblemSpaceVar` warning for every Fourier-Motzkin
// elimination.
MaybeTrivialPartitions solveExists(const EliminationEnv& env, const MaybeTrivialPartitions& partitions, TensorVariable v);

}  // namespace quorlan
