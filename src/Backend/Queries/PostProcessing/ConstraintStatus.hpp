#pragma once
// How the assertions of a query bound each network input variable: what one single-variable
// assertion contributes, how contributions combine, and the two questions the bounds checks ask.

#include <gmpxx.h>

#include <map>
#include <utility>
#include <vector>

#include "Data/Assertion.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Verify/Core.hpp"

namespace quorlan {

// `UnderConstrained` (with what is missing), `Bounded` (both sides) or `Constant` (fixed by an
// equality). Ordered as listed, the under-constrained status inside by its own order.
struct VariableConstraintStatus {
    enum class Kind { UnderConstrained, Bounded, Constant };
    Kind kind = Kind::UnderConstrained;
    UnderConstrainedVariableStatus under = UnderConstrainedVariableStatus::Unconstrained;  // only for UnderConstrained

    static VariableConstraintStatus underConstrained(UnderConstrainedVariableStatus s) {
        return {Kind::UnderConstrained, s};
    }
    static VariableConstraintStatus bounded() { return {Kind::Bounded, UnderConstrainedVariableStatus::Unconstrained}; }
    static VariableConstraintStatus constant() { return {Kind::Constant, UnderConstrainedVariableStatus::Unconstrained}; }

    friend bool operator==(const VariableConstraintStatus&, const VariableConstraintStatus&) = default;
};

using VariableConstraintStatuses = std::map<NetworkIOElementVariable, VariableConstraintStatus>;

// The status that c·v REL k gives v: equalities fix it; an upper or lower bound by the sign of c
// (0 counts as non-negative); strictness plays no part.
VariableConstraintStatus assertionContribution(const mpq_class& coefficient, QueryRelation rel);

// The least upper bound of the two: Unconstrained below BoundedAbove and BoundedBelow, both below
// Bounded (together they give Bounded), below Constant. Commutative and associative.
VariableConstraintStatus combineStatuses(const VariableConstraintStatus& a, const VariableConstraintStatus& b);

// Combines the contribution into v's status when v is in the map; otherwise nothing changes.
void updateStatus(VariableConstraintStatuses& statuses, NetworkIOElementVariable v,
                  const VariableConstraintStatus& contribution);

// Every status is Constant; true for an empty map.
bool allConstant(const VariableConstraintStatuses& statuses);

// The under-constrained variables with what they lack, in ascending variable order.
std::vector<std::pair<NetworkIOElementVariable, UnderConstrainedVariableStatus>> underConstrainedEntries(
    const VariableConstraintStatuses& statuses);

}  // namespace quorlan
