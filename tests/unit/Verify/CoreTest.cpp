/*
 * Checks how property addresses are printed and ordered. The printed form leaves out the
 * identifier, so two addresses can print alike and still differ, while the debug form and the
 * comparisons take it into account.
 */
#include "Verify/Core.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

TEST(PropertyAddress, PrintedAndDebugForms) {
    EXPECT_EQ(prettyPropertyAddress({3, "p", {0, 1}}), "p!0!1");
    EXPECT_EQ(prettyPropertyAddress({3, "p", {}}), "p");
    EXPECT_EQ(prettyPropertyAddress({3, "p", {2, 3}}), prettyPropertyAddress({4, "p", {2, 3}}));
    EXPECT_EQ(show(PropertyAddress{1, "p\"", {0, -1}}),
              "PropertyAddress {propertyID = 1, propertyName = \"p\\\"\", propertyIndices = [0,-1]}");
}

TEST(PropertyAddress, OrderedByIdentifierThenNameThenIndices) {
    // Each pair is settled by the first field that differs: {1, "z"} comes before {2, "a"} because
    // identifiers are compared before names. A shorter index list precedes its own extensions.
    std::vector<std::pair<PropertyAddress, PropertyAddress>> ascending = {
        {{1, "z", {9}}, {2, "a", {}}},
        {{1, "a", {9}}, {1, "b", {}}},
        {{1, "a", {}}, {1, "a", {0}}},
        {{1, "a", {0, 5}}, {1, "a", {1}}},
        {{1, "z", {}}, {1, "\xc3\xa9", {}}},  // by code point: z before é
    };
    for (const auto& [lesser, greater] : ascending) {
        EXPECT_LT(lesser, greater) << show(lesser) << " " << show(greater);
        EXPECT_FALSE(greater < lesser);
    }
    EXPECT_EQ((PropertyAddress{1, "a", {2}}), (PropertyAddress{1, "a", {2}}));
    EXPECT_NE((PropertyAddress{1, "a", {2}}), (PropertyAddress{2, "a", {2}}));
}

}  // namespace
}  // namespace quorlan
