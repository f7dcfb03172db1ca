/*
 * Pins which number texts readFloatAsRational turns into an exact fraction and which it refuses
 * with the message "Invalid number". Results are compared as rationals, so reading 0.1 through a
 * double would fail.
 */
#include "Prelude/Number.hpp"

#include <gtest/gtest.h>

#include "Prelude/Failure.hpp"

namespace quorlan {
namespace {

TEST(PreludeNumber, ReadsExactRationals) {
    struct Case {
        std::string text;
        mpq_class expected;
    };
    // mpq_class does not reduce a fraction it is built from, and equality needs lowest terms:
    // 1.5e-2 is 15/1000, entered as 3/200.
    std::vector<Case> cases = {
        {"0.5", mpq_class(1, 2)},
        {"-2", mpq_class(-2)},
        {"- 2", mpq_class(-2)},
        {"1e3", mpq_class(1000)},
        {"1E+3", mpq_class(1000)},
        {"1.5e-2", mpq_class(3, 200)},
        {"(0.25)", mpq_class(1, 4)},
        {"(-0.25)", mpq_class(-1, 4)},
        {" ( ( 7 ) )", mpq_class(7)},
        {" 7", mpq_class(7)},
        {"0x10", mpq_class(16)},
        {"0XfF", mpq_class(255)},
        {"0o17", mpq_class(15)},
        {"0.1", mpq_class(1, 10)},
        {"123456789012345678901234567890", mpq_class("123456789012345678901234567890")},
        {"1e100000", mpq_class(mpz_class("1" + std::string(100000, '0')))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readFloatAsRational(c.text), c.expected) << "'" << c.text << "'";
    }
}

TEST(PreludeNumber, RejectsEverythingElse) {
    // Many texts sit just past an accepted one: exponent 100000 is read and 100001 refused, " 7"
    // is read and "7 " refused.
    for (std::string text : {"7 ", "+1", ".5", "1.", "1,5", "NaN", "Infinity", "", "-", "--1",
                             "-(1)", "(1", "1)", "0x", "0o8", "1e", "1e+", "0x1.5", "1e100001",
                             "1e-999999999", "\t"}) {
        try {
            readFloatAsRational(text);
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const UnrecoverableError& e) {
            EXPECT_STREQ(e.what(), "Invalid number") << text;
        }
    }
}

}  // namespace
}  // namespace quorlan
