#pragma once
// What the assertions of a property say about one variable.
//
// `findConstraints` walks a boolean structure of assertions and returns alternatives whose
// disjunction is equivalent to it. Each alternative pairs the constraints on the variable (one
// equality that can be solved for it, or the inequalities that mention it) with the rest of the
// alternative. Within a conjunction the search stops as soon as every alternative found so far
// has an equality: substituting that equality removes the variable from the unsearched rest.

#include <compare>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Data/AssertionRelation.hpp"
#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/LinearExpr.hpp"

namespace quorlan {

using TensorAssertion = Assertion<TensorVariable>;
using TensorEquality = NormalisedRelation<std::monostate, TensorVariable, RationalTensor>;
using TensorInequality = Bound<TensorVariable, RationalTensor>;
using AssertionExpr = BooleanExpr<TensorAssertion>;
using MaybeTrivialAssertions = MaybeTrivial<AssertionExpr>;

// One equality (its expression equals zero) that mentions the variable.
struct SingleEquality {
    TensorEquality equality;
    friend bool operator==(const SingleEquality&, const SingleEquality&) = default;
    friend std::weak_ordering operator<=>(const SingleEquality& a, const SingleEquality& b) {
        return a.equality <=> b.equality;
    }
};

// The inequalities that mention the variable; none means the variable is unconstrained.
struct Inequalities {
    std::vector<TensorInequality> inequalities;
    friend bool operator==(const Inequalities&, const Inequalities&) = default;
    friend std::weak_ordering operator<=>(const Inequalities& a, const Inequalities& b) {
        return std::lexicographical_compare_three_way(a.inequalities.begin(), a.inequalities.end(),
                                                      b.inequalities.begin(), b.inequalities.end());
    }
};

// Every equality orders before every list of inequalities; within each, structurally.
using VariableConstraints = std::variant<SingleEquality, Inequalities>;

// The constraints on the variable and the rest of the alternative.
using ConstraintAlternative = std::pair<VariableConstraints, MaybeTrivialAssertions>;

// What one atom says about the variable; nothing when the atom does not mention it, which then
// stays, as it is, in the remainder of an alternative without constraints.
using AtomClassifier = std::function<std::optional<ConstraintAlternative>(const TensorAssertion&)>;

// The alternatives of `expr`, never empty. A disjunction groups alternatives with equal
// constraints (the later remainder first in their disjunction) and lists them in ascending order
// of their constraints; a conjunction combines its members' alternatives left to right. An empty
// combination is the `DevError` "The conjunctions of non-empty disjunctions should be non-empty.".
std::vector<ConstraintAlternative> findConstraints(const AtomClassifier& classify, const AssertionExpr& expr);

}  // namespace quorlan
