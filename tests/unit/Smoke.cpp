/*
 * Shows that a test binary builds, links and runs with GoogleTest.
 */
#include <gtest/gtest.h>

TEST(Build, LinksAgainstGoogleTest) { EXPECT_EQ(1 + 1, 2); }
