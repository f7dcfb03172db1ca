#pragma once
// Finding applications of one network that a query's own equalities force to receive equal inputs:
// tensor-wise from equalities between input variables (or with a common constant), and element-wise
// when every element position links the inputs' elements.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// A variable or a constant tensor; every variable orders before every constant.
using EqualityTarget = std::variant<TensorVariable, RationalTensor>;
// The variable equals the target.
using PossibleEquality = std::pair<TensorVariable, EqualityTarget>;
// At least two distinct variables known to be equal.
using EqualityClass = std::vector<TensorVariable>;
// (removed variable, representative variable).
using RepresentativePair = std::pair<TensorVariable, TensorVariable>;

// An equality c·v + k = 0 gives (v, -k/c); u·c + w·(-c) + 0 = 0 with u < w gives (u, w), the zero
// given in constant form or as a dense tensor of zeros (c - c computed element by element). Anything
// else gives nothing; so does a zero coefficient, which has no solution to divide by.
std::optional<PossibleEquality> findPossibleEquality(const TensorAssertion& assertion);

// "<name> == <target>".
platform::Doc prettyPossibleEquality(const GlobalCtx& ctx, const PossibleEquality& equality);

// The groups of at least two variables that the candidates link, directly or through a shared
// constant (a dense constant whose elements are all equal counts as the constant-valued one); groups by smallest member, members ascending. Logs the classes found.
std::vector<EqualityClass> findEqualityClasses(Logger& logger, const GlobalCtx& ctx,
                                               const std::vector<PossibleEquality>& candidates);

// Each class's smallest variable represents the rest.
std::vector<RepresentativePair> chooseRepresentatives(const std::vector<EqualityClass>& classes);

// The inputs of the network's applications that can be replaced by an equal one: tensor-level
// pairs, then element-level pairs.
std::vector<RepresentativePair> findRedundantApplications(Logger& logger, const GlobalCtx& ctx,
                                                          const std::vector<PossibleEquality>& candidates,
                                                          const std::string& network,
                                                          const std::vector<NetworkApplicationInfo>& applications);

}  // namespace quorlan
