/*
 * Exercises a source of consecutive integers that callers draw from by reference. Draws made
 * inside runSupplyT stay spent afterwards, while catchErrorWithSupply rewinds the supply before it
 * runs the handler. Running out raises DeveloperError.
 */
#include "Prelude/Supply.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

struct TestError {};

TEST(PreludeSupply, HandsOutConsecutiveValuesAndKeepsTheRest) {
    Supply supply = Supply::countingFrom(1);
    auto drawn = runSupplyT(supply, [](Supply& s) {
        std::vector<std::int64_t> out;
        for (int i = 0; i < 3; ++i) out.push_back(s.demand());
        return out;
    });
    EXPECT_EQ(drawn, (std::vector<std::int64_t>{1, 2, 3}));
    // The caller's own supply was advanced by the three draws, so it goes on at 4 and not at 1.
    EXPECT_EQ(supply.demand(), 4);
}

TEST(PreludeSupply, CaughtFailureHandsOutTheSameValuesAgain) {
    Supply supply = Supply::countingFrom(1);
    // The body draws 1 and 2 and then throws. The handler draws 1 again, which leaves 2 for the
    // next caller.
    std::int64_t inHandler = catchErrorWithSupply<TestError>(
        supply,
        [&]() -> std::int64_t {
            supply.demand();
            supply.demand();
            throw TestError{};
        },
        [&](const TestError&) { return supply.demand(); });
    EXPECT_EQ(inHandler, 1);
    EXPECT_EQ(supply.demand(), 2);
}

TEST(PreludeSupply, ExhaustionIsADeveloperErrorThatTheCatchDoesNotAbsorb) {
    // An empty supply is no error by itself; only a draw from it fails.
    EXPECT_EQ(runSupply(Supply::empty(), [](Supply&) { return 7; }), 7);
    try {
        runSupply(Supply::empty(), [](Supply& s) { return s.demand(); });
        FAIL() << "expected a failure";
    } catch (const platform::DeveloperError& e) {
        EXPECT_EQ(platform::layoutAsText(e.doc()), "runSupplyT was not provided with an infinite list");
    }

    Supply supply = Supply::empty();
    bool handled = false;
    EXPECT_THROW(catchErrorWithSupply<std::runtime_error>(
                     supply, [&] { return supply.demand(); },
                     [&](const std::runtime_error&) {
                         handled = true;
                         return std::int64_t{0};
                     }),
                 platform::DeveloperError);
    EXPECT_FALSE(handled);
}

TEST(PreludeSupply, CountingSupplyEndsAtTheLargestIntegerWithoutOverflow) {
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Two values are left: max - 1 and max. After max the supply must become exhausted, because
    // stepping past it would be signed overflow.
    Supply supply = Supply::countingFrom(max - 1);
    EXPECT_EQ(supply.demand(), max - 1);
    EXPECT_EQ(supply.demand(), max);
    EXPECT_TRUE(supply.isExhausted());
    EXPECT_THROW(supply.demand(), platform::DeveloperError);
}

}  // namespace
}  // namespace quorlan
