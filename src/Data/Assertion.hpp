#pragma once

#include <string>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

// What a variable lacks in bounds. The order of the alternatives is their order of comparison.
enum class UnderConstrainedVariableStatus {
    Unconstrained,  // neither a lower nor an upper bound
    BoundedAbove,   // upper bounds only
    BoundedBelow,   // lower bounds only
};

// The constructor name: "Unconstrained", "BoundedAbove", "BoundedBelow".
std::string show(UnderConstrainedVariableStatus status);

// The form shown to users: "no lower or upper bound", "no lower bound", "no upper bound".
platform::Doc pretty(UnderConstrainedVariableStatus status);

// The associative combination of two statuses: the later of the two in declaration order, so
// `Unconstrained` is neutral and `BoundedBelow` absorbs every other status.
UnderConstrainedVariableStatus combine(UnderConstrainedVariableStatus a, UnderConstrainedVariableStatus b);
// A non-empty list of statuses combined from the right; an empty list is a developer error.
UnderConstrainedVariableStatus combine(const std::vector<UnderConstrainedVariableStatus>& statuses);

// One line: the variable's printed form, " - " and the status's text ("v - no lower bound").
platform::Doc prettyUnderConstrainedVariable(const platform::Doc& variable, UnderConstrainedVariableStatus status);
platform::Doc prettyUnderConstrainedVariable(const std::string& variable, UnderConstrainedVariableStatus status);

}  // namespace quorlan
