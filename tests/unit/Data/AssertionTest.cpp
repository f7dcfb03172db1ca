/*
 * Checks that the statuses compare in the order unconstrained, bounded above, bounded below, and
 * that each printed text names the side that is missing, so `BoundedAbove` gives "no lower bound".
 */
#include "Data/Assertion.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

TEST(UnderConstrainedVariableStatus, OrderAndTexts) {
    using S = UnderConstrainedVariableStatus;
    EXPECT_LT(S::Unconstrained, S::BoundedAbove);
    EXPECT_LT(S::BoundedAbove, S::BoundedBelow);
    EXPECT_EQ(show(S::BoundedAbove), "BoundedAbove");
    EXPECT_EQ(platform::layoutAsText(pretty(S::Unconstrained)), "no lower or upper bound");
    EXPECT_EQ(platform::layoutAsText(pretty(S::BoundedAbove)), "no lower bound");
    EXPECT_EQ(platform::layoutAsText(pretty(S::BoundedBelow)), "no upper bound");
}

}  // namespace
}  // namespace quorlan
