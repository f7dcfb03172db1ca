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

struct QueryVariableAssignment;

// The values found so far, by variable.
using WorkingAssignment = std::map<TensorVariable, RationalTensor>;

// The user's variables with their values, in ascending variable order, from the verifier's
// witness of the query, which gives each query variable's value by name. Logged as the pass
// "calculation of problem space witness" at MidDetail.
UserVariableAssignment reconstructUserVars(Logger& logger, const VariableStore& store,
                                           const VariableCompilationTrace& trace,
                                           const QueryVariableAssignment& answer);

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

// What reconstruction reads of a query's store and steps, and nothing else: the steps that lead to
// a user variable's value (a step none of whose variables a later kept step or the result reads is
// dropped, and so is the list of an equality's element variables when none of them is read), and
// the context reduced to the user variables, the query variables and the variables of
// the kept steps (with the whole element range of each kept tensor step), renumbered in their order.
// Replaying the result on any answer gives the same user variables, with the same names and values,
// as replaying the whole; the plan of a property then grows with its queries' variables, not with
// the property's whole context once per query. A store or steps naming a level outside the context
// are given back unchanged.
struct ReconstructionParts {
    VariableStore store;
    SharedSteps steps;
};
ReconstructionParts keepWhatReconstructionReads(const VariableStore& store, const SharedSteps& steps);

// "{ name := value, ... }" in ascending variable order, names from the context.
platform::Doc prettyAssignment(const std::vector<std::string>& variableCtx, const WorkingAssignment& assignment);

}  // namespace quorlan
