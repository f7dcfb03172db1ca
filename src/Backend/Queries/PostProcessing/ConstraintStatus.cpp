/*
 * Works out how far a query's single-variable assertions pin down each network input. Each
 * assertion's contribution is joined into the status held for its variable, so a status only moves
 * up towards Constant, in whatever order the assertions come. Variables must be in the map before
 * updates start.
 */
#include "Backend/Queries/PostProcessing/ConstraintStatus.hpp"

namespace quorlan {

using Kind = VariableConstraintStatus::Kind;
using U = UnderConstrainedVariableStatus;

VariableConstraintStatus assertionContribution(const mpq_class& coefficient, QueryRelation rel) {
    const bool nonNegative = sgn(coefficient) >= 0;
    switch (rel) {
        case QueryRelation::EqRel: return VariableConstraintStatus::constant();
        case QueryRelation::LeRel:
        case QueryRelation::LtRel:
            // Dividing by a negative coefficient turns the relation round: -2v <= 6 means v >= -3,
            // hence BoundedBelow.
            return VariableConstraintStatus::underConstrained(nonNegative ? U::BoundedAbove : U::BoundedBelow);
        case QueryRelation::GeRel:
        case QueryRelation::GtRel: break;
    }
    return VariableConstraintStatus::underConstrained(nonNegative ? U::BoundedBelow : U::BoundedAbove);
}

VariableConstraintStatus combineStatuses(const VariableConstraintStatus& a, const VariableConstraintStatus& b) {
    if (a.kind == Kind::Constant || b.kind == Kind::Constant) return VariableConstraintStatus::constant();
    // Must precede the reads of `under`: a Bounded status holds Unconstrained there and would
    // otherwise lose to a one-sided bound.
    if (a.kind == Kind::Bounded || b.kind == Kind::Bounded) return VariableConstraintStatus::bounded();
    // Both under-constrained.
    if (a.under == U::Unconstrained) return b;
    if (b.under == U::Unconstrained || a.under == b.under) return a;
    return VariableConstraintStatus::bounded();  // one upper bound and one lower bound
}

void updateStatus(VariableConstraintStatuses& statuses, NetworkIOElementVariable v,
                  const VariableConstraintStatus& contribution) {
    auto it = statuses.find(v);
    if (it != statuses.end()) it->second = combineStatuses(contribution, it->second);
}

// Bounds that meet do not count: v <= 1 with v >= 1 combine to Bounded, giving false.
bool allConstant(const VariableConstraintStatuses& statuses) {
    for (const auto& [v, s] : statuses)
        if (s.kind != Kind::Constant) return false;
    return true;
}

std::vector<std::pair<NetworkIOElementVariable, UnderConstrainedVariableStatus>> underConstrainedEntries(
    const VariableConstraintStatuses& statuses) {
    std::vector<std::pair<NetworkIOElementVariable, UnderConstrainedVariableStatus>> out;
    // Takes variables with one side bounded as well as those with neither.
    for (const auto& [v, s] : statuses)
        if (s.kind == Kind::UnderConstrained) out.emplace_back(v, s.under);
    return out;
}

}  // namespace quorlan
