#include "Data/Assertion.hpp"

namespace quorlan {

std::string show(UnderConstrainedVariableStatus status) {
    switch (status) {
        case UnderConstrainedVariableStatus::Unconstrained: return "Unconstrained";
        case UnderConstrainedVariableStatus::BoundedAbove: return "BoundedAbove";
        case UnderConstrainedVariableStatus::BoundedBelow: return "BoundedBelow";
    }
    return "";
}

platform::Doc pretty(UnderConstrainedVariableStatus status) {
    switch (status) {
        case UnderConstrainedVariableStatus::Unconstrained:
            return platform::text("no lower or upper bound");
        case UnderConstrainedVariableStatus::BoundedAbove: return platform::text("no lower bound");
        case UnderConstrainedVariableStatus::BoundedBelow: return platform::text("no upper bound");
    }
    return platform::empty();
}

}  // namespace quorlan
