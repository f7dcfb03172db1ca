// The correctly rounded conversion of rationals to doubles and the two decimal layouts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Prelude/Number.hpp"

namespace quorlan {
namespace {

mpz_class pow2(unsigned long n) { return mpz_class(1) << n; }
mpz_class pow10(unsigned long n) {
    mpz_class out;
    // GMP writes the power into out through the raw pointer, exactly and without passing through a
    // double.
    mpz_ui_pow_ui(out.get_mpz_t(), 10, n);
    return out;
}
// One over a positive d is already in lowest terms, so canonicalize is not needed here.
mpq_class inverse(const mpz_class& d) { return mpq_class(mpz_class(1), d); }

TEST(NearestDouble, FixedTextTable) {
    struct Case {
        mpq_class value;
        std::string text;
    };
    // Ties go to the even significand: 2^53 + 1 lies midway between 2^53 and 2^53 + 2 and goes
    // down, 2^53 + 3 goes up to 2^53 + 4. 2^1024 - 2^970 is midway between the largest double and
    // 2^1024 and becomes Infinity, one less does not. 2^-1075 is half the smallest double and
    // gives zero, while any excess gives 5e-324. Negative values that round to zero print without
    // a sign.
    const Case cases[] = {
        {mpq_class(1, 3), "0.3333333333333333"},
        {mpq_class(2, 3), "0.6666666666666666"},
        {mpq_class(-2), "-2.0"},
        {mpq_class(0), "0.0"},
        {mpq_class(5), "5.0"},
        {mpq_class(-5), "-5.0"},
        {mpq_class(1, 2), "0.5"},
        {mpq_class(-1, 8), "-0.125"},
        {mpq_class(1, 1000), "0.001"},
        {inverse(pow10(7)), "0.0000001"},
        {mpq_class(pow10(7)), "10000000.0"},
        {mpq_class(pow10(22)), "1" + std::string(22, '0') + ".0"},
        {mpq_class(1, 10), "0.1"},
        {mpq_class(1, 5), "0.2"},
        {mpq_class(pow10(23)), "1" + std::string(23, '0') + ".0"},
        {mpq_class(pow2(53) + 1), "9007199254740992.0"},
        {mpq_class(pow2(53) + 3), "9007199254740996.0"},
        {mpq_class(pow2(1024) - pow2(970) - 1), "17976931348623157" + std::string(292, '0') + ".0"},
        {mpq_class(pow2(1024) - pow2(970)), "Infinity"},
        {mpq_class(-pow10(400)), "-Infinity"},
        {inverse(pow2(1075)), "0.0"},
        {inverse(pow2(1075)) + inverse(pow2(1100)), "0." + std::string(323, '0') + "5"},
        {-inverse(pow10(400)), "0.0"},
        {-inverse(pow2(1076)), "0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedDoubleText(nearestDouble(c.value)), c.text) << c.value.get_str();
    }
}

// Texts printed again come from the kept ones: the same text, appended after what the string holds,
// whatever was printed in between (slots shared by many doubles, texts too long to keep, a value
// and its negation).
TEST(NearestDouble, FixedTextPrintedAgain) {
    std::vector<double> values;
    for (int k = 0; k <= 255; ++k)
        for (const double shift : {-0.01, 0.0, 0.01}) values.push_back(k / 255.0 + shift);
    for (int k = 1; k <= 4000; ++k) values.push_back(k * 0.37);
    // The checks on size() - 8 and size() - 4 below count from the end and mean 1e22 and -1.0 /
    // 3.0, so additions to this list must keep those places.
    values.insert(values.end(), {1e22, 1e23, -1e22, 1.0 / 3.0, -1.0 / 3.0, 5e-324, 0.0, -0.0});
    std::vector<std::string> first;
    for (const double d : values) first.push_back(fixedDoubleText(d));
    EXPECT_EQ(first[first.size() - 8], "1" + std::string(22, '0') + ".0");
    EXPECT_EQ(first[first.size() - 4], "-0.3333333333333333");
    // Going backwards, and twice, makes the repeated prints come in another order than the first
    // ones, so a kept text handed out for the wrong double would show.
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = values.size(); i-- > 0;) {
            // Starts with some text so that a call which overwrites the string instead of
            // appending to it fails.
            std::string out = "x = ";
            appendFixedDoubleText(out, values[i]);
            ASSERT_EQ(out, "x = " + first[i]) << values[i];
            ASSERT_EQ(fixedDoubleText(values[i]), first[i]) << values[i];
        }
    }
}

TEST(NearestDouble, GeneralTextTable) {
    struct Case {
        mpq_class value;
        std::string text;
    };
    // The cases sit on both sides of the switch in layout: 0.1 and 9999999 are written plainly,
    // 1/20 and 10^7 with an exponent. At least one digit follows the point in either layout, as in
    // 1.0e7.
    const Case cases[] = {
        {mpq_class(2), "2.0"},
        {mpq_class(1, 2), "0.5"},
        {mpq_class(1, 3), "0.3333333333333333"},
        {mpq_class(1, 20), "5.0e-2"},
        {mpq_class(1, 100), "1.0e-2"},
        {mpq_class(1, 10), "0.1"},
        {mpq_class(pow10(7) - 1), "9999999.0"},
        {mpq_class(pow10(7)), "1.0e7"},
        {mpq_class(0), "0.0"},
        {mpq_class(-3, 2), "-1.5"},
        {mpq_class(12345678), "1.2345678e7"},
        {-inverse(pow10(400)), "0.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(generalDoubleText(nearestDouble(c.value)), c.text) << c.value.get_str();
    }
}

// The chosen double is at least as near as both neighbours, a tie goes to the even significand, and
// the fixed text reads back to the same double.
void checkNearest(const mpq_class& q) {
    const double d = nearestDouble(q);
    const std::string text = fixedDoubleText(d);
    // The callers run this in long loops, so the trace names the rational at fault in each failure
    // message.
    SCOPED_TRACE(q.get_str() + " -> " + text);
    const double inf = std::numeric_limits<double>::infinity();
    if (std::isinf(d)) {
        // Midway between the largest double, 2^1024 - 2^971, and 2^1024. From here on the rounded
        // result is infinite, and the sign has to match that of q.
        const mpq_class threshold = mpq_class(pow2(1024) - pow2(970));
        EXPECT_GE(abs(q), threshold);
        EXPECT_EQ(d > 0, q > 0);
        return;
    }
    // A finite double converts to a rational exactly, so the errors below are compared without any
    // rounding of their own.
    const mpq_class exact(d);
    const mpq_class error = abs(q - exact);
    for (double neighbour : {std::nextafter(d, inf), std::nextafter(d, -inf)}) {
        // The upper neighbour of the largest double is infinite and has no rational value.
        if (std::isinf(neighbour)) continue;
        const mpq_class other = abs(q - mpq_class(neighbour));
        EXPECT_LE(error, other);
        if (error == other) {
            int exponent = 0;
            // frexp gives a significand from 0.5 up to 1. Scaled by 2^53 it is a whole number of
            // 53 bits, whose lowest bit tells even from odd.
            const double significand = std::frexp(std::fabs(d), &exponent);
            const auto bits = static_cast<long long>(std::ldexp(significand, 53));
            // Subnormal doubles hold fewer bits, so the scaled number ends in zeros and would look
            // even whatever was stored. The check would say nothing about them.
            if (std::fabs(d) >= std::numeric_limits<double>::min()) {
                EXPECT_EQ(bits % 2, 0);
            }
        }
    }
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), d == 0.0 ? 0.0 : d);
}

TEST(NearestDouble, AgreesWithExactArithmetic) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937_64 rng(20261216);
    auto bigInt = [&](unsigned bits) {
        mpz_class out = 0;
        // Joins 32-bit words until the wanted size is covered. The random shift afterwards spreads
        // the results over many magnitudes, down to zero.
        for (unsigned i = 0; i < bits; i += 32) out = (out << 32) + static_cast<unsigned long>(rng() & 0xffffffffu);
        return mpz_class(out >> (rng() % (bits + 1)));
    };
    for (int i = 0; i < 4000; ++i) {
        const unsigned numeratorBits = 1 + static_cast<unsigned>(rng() % 1200);
        const unsigned denominatorBits = 1 + static_cast<unsigned>(rng() % 1200);
        mpz_class n = bigInt(numeratorBits);
        // bigInt may return 0, and adding one keeps the denominator valid.
        mpz_class d = bigInt(denominatorBits) + 1;
        if (rng() % 2) n = -n;
        mpq_class q(n, d);
        // GMP expects rationals in lowest terms for its arithmetic and comparisons, and the
        // two-argument constructor does not reduce them.
        q.canonicalize();
        checkNearest(q);
    }
    // Numerators and denominators of at most 64 bits (the quotients of queries' bounds), the widest
    // of 53 and 64 bits included.
    for (int i = 0; i < 8000; ++i) {
        // The first eight rounds use 53 bits for both parts, the next eight 64, and the rest draw
        // each size at random from 1 to 64.
        const unsigned widest = i < 8 ? 53 : i < 16 ? 64 : 0;
        const unsigned numeratorBits = widest != 0 ? widest : 1 + static_cast<unsigned>(rng() % 64);
        const unsigned denominatorBits = widest != 0 ? widest : 1 + static_cast<unsigned>(rng() % 64);
        // The shift keeps the wanted number of random bits, and the added top bit makes the size
        // exact. For the denominator it also rules out zero.
        mpz_class n = mpz_class(static_cast<unsigned long>(rng() >> (64 - numeratorBits))) | (mpz_class(1) << (numeratorBits - 1));
        mpz_class d = mpz_class(static_cast<unsigned long>(rng() >> (64 - denominatorBits))) | (mpz_class(1) << (denominatorBits - 1));
        if (rng() % 2) n = -n;
        mpq_class q(n, d);
        q.canonicalize();
        checkNearest(q);
    }
    // Halfway cases near 1, whose parts fit in 64 bits.
    for (int i = 0; i < 1000; ++i) {
        const double a = std::ldexp(static_cast<double>((rng() >> 11) | 1), static_cast<int>(rng() % 50) - 80);
        const double b = std::nextafter(a, std::numeric_limits<double>::infinity());
        // The average is taken on exact rationals. In doubles it would be rounded to a or b, and
        // the tie would be lost.
        mpq_class mid = (mpq_class(a) + mpq_class(b)) / 2;
        checkNearest(mid);
        checkNearest(-mid);
    }
    // Halfway cases: exactly between two adjacent doubles, at every scale.
    for (int i = 0; i < 2000; ++i) {
        // The odd 53-bit number is scaled by 2^-1126 up to 2^973, which covers the subnormal range
        // but also runs over both ends. Results that became zero or infinite are skipped.
        const double a = std::ldexp(static_cast<double>((rng() >> 11) | 1), static_cast<int>(rng() % 2100) - 1126);
        if (std::isinf(a) || a == 0.0) continue;
        const double b = std::nextafter(a, std::numeric_limits<double>::infinity());
        if (std::isinf(b)) continue;
        mpq_class mid = (mpq_class(a) + mpq_class(b)) / 2;
        checkNearest(mid);
        checkNearest(-mid);
        // 2^-1200 is far below the spacing of doubles, yet it breaks the tie, so the upper
        // neighbour is now the single right answer.
        checkNearest(mid + inverse(pow2(1200)));
    }
}

}  // namespace
}  // namespace quorlan

namespace quorlan::allocfasttest {
namespace {

// Rationals whose numerator and denominator both fit in 53 bits (decimal parameters and bounds
// such as 0.5 + 0.1 or 0.01 + 7/255), around the edges of that range too, and their fixed texts.
TEST(NearestDouble, SmallNumeratorAndDenominator) {
    std::mt19937_64 rng(27);
    // The largest number of 53 bits, which a double still holds exactly.
    const mpz_class top = (mpz_class(1) << 53) - 1;
    for (int i = 0; i < 4000; ++i) {
        const unsigned numeratorBits = 1 + static_cast<unsigned>(rng() % 53);
        const unsigned denominatorBits = 1 + static_cast<unsigned>(rng() % 53);
        mpz_class n(static_cast<unsigned long>(rng() >> (64 - numeratorBits)));
        // Setting the lowest bit keeps the denominator from being zero. The top bit is not forced,
        // so the value may be shorter than denominatorBits.
        mpz_class d(static_cast<unsigned long>(rng() >> (64 - denominatorBits)) | 1ul);
        if (rng() % 2) n = -n;
        mpq_class q(n, d);
        q.canonicalize();
        checkNearest(q);
    }
    // top + 1 and top + 2 need 54 bits and so fall just outside the range, the other parts lie
    // within it. These fractions are already in lowest terms, so they need no canonicalize.
    for (const mpq_class& q : {mpq_class(top, 3), mpq_class(top, top - 2), mpq_class(1, top), mpq_class(top, 1),
                               mpq_class(top + 1, 3), mpq_class(1, top + 2), mpq_class(-top, 7)}) {
        checkNearest(q);
    }
    // The number of digits follows the value: 191/5100 takes 17 significant digits here, while
    // -251/255 below takes 15.
    EXPECT_EQ(fixedDoubleText(nearestDouble(mpq_class(1, 100) + mpq_class(7, 255))), "0.037450980392156864");
    EXPECT_EQ(fixedDoubleText(nearestDouble(mpq_class(-251, 255))), "-0.984313725490196");
}

}  // namespace
}  // namespace quorlan::allocfasttest
