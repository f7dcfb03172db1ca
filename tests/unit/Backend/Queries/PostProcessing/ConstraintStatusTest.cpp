// How single-variable assertions bound a network input, and how the bounds combine.

#include <gtest/gtest.h>

#include "Backend/Queries/PostProcessing/ConstraintStatus.hpp"

namespace quorlan {
namespace {

using S = VariableConstraintStatus;
using U = UnderConstrainedVariableStatus;

const S un = S::underConstrained(U::Unconstrained);
const S above = S::underConstrained(U::BoundedAbove);
const S below = S::underConstrained(U::BoundedBelow);
const S bounded = S::bounded();
const S constant = S::constant();

// Each row sets coefficient * x against a constant. Dividing by a negative coefficient turns an
// inequality round, so -2 with LeRel bounds x from below while 1 with LeRel bounds it from above.
// Strict and non-strict forms give the same status, and an equality gives Constant for either
// sign.
TEST(VariableConstraintStatus, ContributionOfOneAssertion) {
    struct Case {
        int coefficient;
        QueryRelation rel;
        S expected;
    };
    const std::vector<Case> cases = {
        {1, QueryRelation::EqRel, constant},   {-2, QueryRelation::EqRel, constant},
        {1, QueryRelation::LeRel, above},      {1, QueryRelation::LtRel, above},
        {-2, QueryRelation::LeRel, below},     {-2, QueryRelation::LtRel, below},
        {1, QueryRelation::GeRel, below},      {1, QueryRelation::GtRel, below},
        {-2, QueryRelation::GeRel, above},     {-2, QueryRelation::GtRel, above},
        {0, QueryRelation::LeRel, above},  // a zero coefficient counts as non-negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(assertionContribution(mpq_class(c.coefficient), c.rel), c.expected)
            << c.coefficient << " " << show(c.rel);
}

TEST(VariableConstraintStatus, CombinationTableIsALatticeJoin) {
    // The rows and columns of the table follow this order, so a status added or moved here needs
    // the same change in both. Unconstrained is the identity, Constant absorbs the rest, and
    // BoundedAbove joined with BoundedBelow gives Bounded.
    const std::vector<S> all = {un, above, below, bounded, constant};
    // Row = first operand, column = second.
    const std::vector<std::vector<S>> table = {
        {un, above, below, bounded, constant},
        {above, above, bounded, bounded, constant},
        {below, bounded, below, bounded, constant},
        {bounded, bounded, bounded, bounded, constant},
        {constant, constant, constant, constant, constant},
    };
    for (std::size_t i = 0; i < all.size(); ++i)
        for (std::size_t j = 0; j < all.size(); ++j)
            EXPECT_EQ(combineStatuses(all[i], all[j]), table[i][j]) << i << "," << j;
    for (const S& a : all)
        for (const S& b : all) {
            // Commutativity and associativity let statuses be folded in whatever order the
            // assertions come. The loops try all 25 pairs and 125 triples.
            EXPECT_EQ(combineStatuses(a, b), combineStatuses(b, a));
            for (const S& c : all)
                EXPECT_EQ(combineStatuses(combineStatuses(a, b), c), combineStatuses(a, combineStatuses(b, c)));
        }
}

TEST(VariableConstraintStatus, MapQuestions) {
    using X = NetworkIOElementVariable;
    VariableConstraintStatuses empty;
    // With no entries, nothing fails to be constant, so the answer is true.
    EXPECT_TRUE(allConstant(empty));
    EXPECT_TRUE(underConstrainedEntries(empty).empty());

    VariableConstraintStatuses m{{X(Lv(3)), below}, {X(Lv(1)), bounded}, {X(Lv(2)), un}};
    // The result follows the levels, 2 before 3, and not the initialiser's order; the Bounded
    // entry at level 1 is left out.
    EXPECT_EQ(underConstrainedEntries(m),
              (std::vector<std::pair<X, U>>{{X(Lv(2)), U::Unconstrained}, {X(Lv(3)), U::BoundedBelow}}));
    EXPECT_FALSE(allConstant(m));

    // Updates touch only keys; upper then lower gives Bounded, and Constant stays.
    updateStatus(m, X(Lv(2)), above);
    updateStatus(m, X(Lv(2)), below);
    updateStatus(m, X(Lv(9)), constant);
    EXPECT_EQ(m.at(X(Lv(2))), bounded);
    EXPECT_FALSE(m.contains(X(Lv(9))));
    // Each key is already present, so these updates insert nothing while the map is being
    // iterated.
    for (auto& [v, s] : m) updateStatus(m, v, constant);
    updateStatus(m, X(Lv(1)), above);
    EXPECT_TRUE(allConstant(m));
}

}  // namespace
}  // namespace quorlan
