#include "Verify/Specification/Status.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quorlan {
namespace {

std::string bytes(std::vector<unsigned char> values) { return std::string(values.begin(), values.end()); }

TEST(StatusSymbol, ExactBytes) {
    EXPECT_EQ(statusSymbol(true), bytes({0x1B, 0x5B, 0x39, 0x32, 0x6D, 0xF0, 0x9F, 0x97, 0xB8, 0x1B, 0x5B, 0x6D}));
    EXPECT_EQ(statusSymbol(false), bytes({0x1B, 0x5B, 0x39, 0x31, 0x6D, 0xE2, 0x9C, 0x97, 0x1B, 0x5B, 0x6D}));
    EXPECT_EQ(statusSymbol(std::nullopt), bytes({0x1B, 0x5B, 0x39, 0x33, 0x6D, 0x3F, 0x1B, 0x5B, 0x6D}));
}

TEST(IsTimeoutError, OnlyForTimeouts) {
    EXPECT_TRUE(isTimeoutError(VerifierTimedOut{}));
    for (const VerificationError& error :
         std::vector<VerificationError>{VerifierTerminatedByOS{6}, VerifierError{"x"},
                                        VerifierOutputMalformed{platform::text("d")}, VerifierIncompleteWitness{{"x"}}}) {
        EXPECT_FALSE(isTimeoutError(error)) << show(error);
    }
}

}  // namespace
}  // namespace quorlan
