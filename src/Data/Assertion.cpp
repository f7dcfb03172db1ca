/*
 * Names, prints and combines the statuses that say which bounds a variable lacks. Combination
 * relies on the numeric order of the enum, and the list form reduces to the pairwise one.
 */
#include "Data/Assertion.hpp"

#include <algorithm>

#include "Platform/Exceptions.hpp"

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
        // The text names the missing side and the status the present one, so the two read as
        // opposites.
        case UnderConstrainedVariableStatus::BoundedAbove: return platform::text("no lower bound");
        case UnderConstrainedVariableStatus::BoundedBelow: return platform::text("no upper bound");
    }
    return platform::empty();
}

UnderConstrainedVariableStatus combine(UnderConstrainedVariableStatus a, UnderConstrainedVariableStatus b) {
    // Compares by declaration order, so reordering the alternatives changes results:
    // `Unconstrained` with `BoundedAbove` gives `BoundedAbove`.
    return std::max(a, b);
}

UnderConstrainedVariableStatus combine(const std::vector<UnderConstrainedVariableStatus>& statuses) {
    if (statuses.empty()) platform::developerError(platform::text("Cannot combine an empty list of statuses"));
    UnderConstrainedVariableStatus acc = statuses.back();
    // The index is tested before it is decremented, so the unsigned count stops after 0 and a
    // single status is returned unchanged.
    for (std::size_t i = statuses.size() - 1; i-- > 0;) acc = combine(statuses[i], acc);
    return acc;
}

platform::Doc prettyUnderConstrainedVariable(const platform::Doc& variable, UnderConstrainedVariableStatus status) {
    return variable + platform::text(" - ") + pretty(status);
}

platform::Doc prettyUnderConstrainedVariable(const std::string& variable, UnderConstrainedVariableStatus status) {
    return prettyUnderConstrainedVariable(platform::text(variable), status);
}

}  // namespace quorlan
