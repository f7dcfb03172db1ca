#pragma once
// Rebuilding the values of the user's variables from a verifier's assignment of a query's network
// variables, by replaying the query's compilation steps from the most recent to the oldest.
//
// Steps and the variable store come from a plan file, so every level is checked against the
// variable context before it is used, and every inconsistency is a developer error, never an
// out-of-range read or an allocation beyond the plan's own size.

#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Code/LinearExpr.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// The values found so far, by variable.
using WorkingAssignment = std::map<TensorVariable, RationalTensor>;

// The user's variables with their values, in ascending variable order. `answer` maps each query
// variable's name to its value. Logged as the pass "calculation of problem space witness" at
// MidDetail.
UserVariableAssignment reconstructUserVars(Logger& logger, const VariableStore& store,
                                           const std::vector<CompilationStep>& steps,
                                           const std::map<std::string, mpq_class>& answer);

// Each answered name's element variable with its value; a name the mapping lacks is the developer
// error "Solver returned additional unknown variable <name>".
WorkingAssignment createInitialAssignment(const std::map<std::string, NetworkIOElementVariable>& mapping,
                                          const std::map<std::string, mpq_class>& answer);

// The assignment with the step's variable (and, for an equality, its elements) assigned.
WorkingAssignment applyReconstructionStep(Logger& logger, const std::vector<std::string>& variableCtx,
                                          const WorkingAssignment& assignment, const CompilationStep& step);

// The user variables among the assigned ones, named from the context.
UserVariableAssignment createFinalAssignment(const std::vector<std::string>& variableCtx,
                                             const std::set<UserVariable>& userVariables,
                                             const WorkingAssignment& assignment);

// The i-th element variable paired with the i-th element, as a scalar, up to the shorter list.
std::vector<std::pair<TensorVariable, RationalTensor>> constructElementsFromTensor(
    const std::vector<TensorVariable>& elements, const RationalTensor& value);

// The tensor of the element variables' values, or the first element variable without one. A value
// that is not a scalar is the developer error "Element variables should have an empty tensor shape".
std::variant<TensorVariable, RationalTensor> constructTensorVariableFromElements(
    const WorkingAssignment& assignment, const syntax::Tensor<TensorVariable>& elements);

// "{ name := value, ... }" in ascending variable order, names from the context.
platform::Doc prettyAssignment(const std::vector<std::string>& variableCtx, const WorkingAssignment& assignment);

}  // namespace quorlan
