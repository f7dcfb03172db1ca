/*
 * Checks the enumeration of query formats: its order, its two text forms and the steps between
 * numbers and values. The numbers start at 0 and follow the order of the full list, and stepping
 * past either end throws instead of wrapping round.
 */
#include "Verify/QueryFormat/Core.hpp"

#include <gtest/gtest.h>

#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

TEST(QueryFormatID, NamesOrderAndEnumeration) {
    EXPECT_EQ(allQueryFormatIDs(),
              (std::vector<QueryFormatID>{QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries}));
    EXPECT_LT(QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries);
    EXPECT_EQ(show(QueryFormatID::MarabouQueries), "MarabouQueries");
    EXPECT_EQ(show(QueryFormatID::VNNLibQueries), "VNNLibQueries");
    EXPECT_EQ(platform::layoutAsText(pretty(QueryFormatID::MarabouQueries)), "Marabou query format");
    EXPECT_EQ(platform::layoutAsText(pretty(QueryFormatID::VNNLibQueries)), "VNNLib query format");
    EXPECT_EQ(platform::layoutAsText(pretty(allQueryFormatIDs())), "[Marabou query format, VNNLib query format]");

    EXPECT_EQ(fromEnum(QueryFormatID::VNNLibQueries), 1);
    EXPECT_EQ(queryFormatIDFromEnum(0), QueryFormatID::MarabouQueries);
    EXPECT_EQ(succ(QueryFormatID::MarabouQueries), QueryFormatID::VNNLibQueries);
    EXPECT_EQ(pred(QueryFormatID::VNNLibQueries), QueryFormatID::MarabouQueries);
}

TEST(QueryFormatID, OutOfRangeIsADeveloperErrorNamingTheType) {
    // With two formats the valid numbers are 0 and 1, so 2 and -1 are the nearest values outside.
    // The successor of the last format and the predecessor of the first must fail in the same way.
    for (auto attempt : std::vector<std::function<void()>>{
             [] { queryFormatIDFromEnum(2); },
             [] { queryFormatIDFromEnum(-1); },
             [] { succ(QueryFormatID::VNNLibQueries); },
             [] { pred(QueryFormatID::MarabouQueries); },
         }) {
        try {
            attempt();
            // Reached when the attempt returned normally; without this line a missing exception
            // would go unnoticed.
            ADD_FAILURE() << "expected a failure";
        } catch (const platform::DeveloperError& e) {
            EXPECT_NE(std::string(e.what()).find("QueryFormatID"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace quorlan
