/*
 * Tables of texts for the three readers that turn a parameter's text into an integer, a boolean or
 * a rational, with nullopt for a text that must be refused. Each reader works on the text alone
 * and reports no reason for a refusal. Integers and booleans may be wrapped in blanks and balanced
 * parentheses, whereas rationals must match from the first character to the last.
 */
#include "Compile/ExpandResources/ParameterText.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorlan {
namespace {

TEST(ParameterText, Integers) {
  const std::string nbsp = "\xC2\xA0";
  // A minus may stand apart from its digits but not before a parenthesis, so "- 5" is read and
  // "-(5)" is not. INT64_MIN must be accepted although its magnitude, 2^63, does not fit a signed
  // 64-bit integer, so the range depends on the sign.
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
      {"5", 5},
      {" 5 ", 5},
      {"(5)", 5},
      {"((5))", 5},
      {" ( ( 5 ) ) ", 5},
      {nbsp + "5" + nbsp, 5},
      {"\t5\n", 5},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0o17", 15},
      {"0O17", 15},
      {"007", 7},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"-5", -5},
      {"- 5", -5},
      {"(-5)", -5},
      {"( - 5 )", -5},
      {"+5", std::nullopt},
      {"5.0", std::nullopt},
      {"1e3", std::nullopt},
      {"5 6", std::nullopt},
      {"five", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"-", std::nullopt},
      {"-(5)", std::nullopt},
      {"(5", std::nullopt},
      {"5)", std::nullopt},
      {"((5)", std::nullopt},
      {"0x", std::nullopt},
      {"0o8", std::nullopt},
      {"0x1G", std::nullopt},
      {"1_000", std::nullopt},
      {"18446744073709551621", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"\xD9\xA5", std::nullopt},  // ARABIC-INDIC DIGIT FIVE: only ASCII digits count
      {"5\xFF", std::nullopt},     // not UTF-8
  };
  // The quotes in the failure message make blank and empty texts visible.
  for (const auto& [text, expected] : cases) EXPECT_EQ(readParameterInteger(text), expected) << "'" << text << "'";
}

TEST(ParameterText, Booleans) {
  const std::vector<std::pair<std::string, std::optional<bool>>> cases{
      {"True", true},     {" True ", true},   {"(False)", false}, {"( (True) )", true},
      {"true", std::nullopt}, {"TRUE", std::nullopt}, {"1", std::nullopt}, {"True False", std::nullopt},
      {"Truee", std::nullopt}, {"", std::nullopt}, {"-True", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readParameterBool(text), expected) << "'" << text << "'";
}

TEST(ParameterText, Rationals) {
  // Expected fractions are written in lowest terms because GMP compares rationals by numerator and
  // denominator: 1.5E-2 is 15/1000, hence 3/200. A point may end the number, as in "1.", but an
  // exponent cannot follow it directly.
  const std::vector<std::pair<std::string, std::optional<mpq_class>>> cases{
      {"2.5", mpq_class(5, 2)},
      {"-0.125", mpq_class(-1, 8)},
      {"+3", mpq_class(3)},
      {"1e3", mpq_class(1000)},
      {"1.5E-2", mpq_class(3, 200)},
      {"1.", mpq_class(1)},
      {"007.50", mpq_class(15, 2)},
      {"-0", mpq_class(0)},
      {"2e+2", mpq_class(200)},
      {" 2.5", std::nullopt},
      {"2.5 ", std::nullopt},
      {".5", std::nullopt},
      {"(2.5)", std::nullopt},
      {"abc", std::nullopt},
      {"2.5abc", std::nullopt},
      {"1/3", std::nullopt},
      {"1e", std::nullopt},
      {"1.e5", std::nullopt},
      {"1..", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"1e100001", std::nullopt},
      {"1e-100001", std::nullopt},
      {"1e99999999999999999999", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(readParameterRational(text), expected) << "'" << text << "'";

  // 10^100000 is computed as an integer power to check both ends of the accepted exponent range,
  // since 100001 is refused above in either direction.
  mpz_class big;
  mpz_ui_pow_ui(big.get_mpz_t(), 10, 100000);
  EXPECT_EQ(readParameterRational("1e100000"), mpq_class(big));
  EXPECT_EQ(readParameterRational("1e-100000"), mpq_class(mpz_class(1), big));
}

}  // namespace
}  // namespace quorlan
