#pragma once

#include <string>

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

}  // namespace quorlan
