/*
 * Reads and writes rationals without rounding and picks a short value from an interval. Text is
 * turned into an integer and a power of ten, and fractions are the quotient of two such decimals.
 * Going back to a decimal works only when the reduced denominator has no prime factors but 2 and
 * 5. The value choice tries ever finer dyadic grids until one has a point inside the bounds.
 */
#include "Numbers.hpp"

#include <cctype>
#include <cstdlib>

namespace testverifier {

namespace {

// Rejecting the empty string is what makes "1.", ".5" and "1e" malformed in parseDecimal.
bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

mpz_class powerOfTen(unsigned long exponent) {
  mpz_class result;
  mpz_ui_pow_ui(result.get_mpz_t(), 10, exponent);
  return result;
}

// Drops the point and corrects the power of ten for it. "-2.5E+2" gives the digits 25 and the
// scale 2 - 1 = 1, so 250, and the sign is applied last.
std::optional<mpq_class> parseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  long exponent = 0;
  std::size_t e = text.find_first_of("eE");
  if (e != std::string_view::npos) {
    std::string_view expText = text.substr(e + 1);
    bool expNegative = false;
    if (!expText.empty() && (expText[0] == '-' || expText[0] == '+')) {
      expNegative = expText[0] == '-';
      expText.remove_prefix(1);
    }
    // At most five digits keep strtol far from overflow; the limit below then bounds the size of
    // the power of ten.
    if (!allDigits(expText) || expText.size() > 5) return std::nullopt;
    exponent = std::strtol(std::string(expText).c_str(), nullptr, 10);
    if (exponent > 10000) return std::nullopt;
    if (expNegative) exponent = -exponent;
    text = text.substr(0, e);
  }
  std::string_view whole = text, fraction;
  std::size_t point = text.find('.');
  if (point != std::string_view::npos) {
    whole = text.substr(0, point);
    fraction = text.substr(point + 1);
    if (!allDigits(fraction)) return std::nullopt;
  }
  if (!allDigits(whole)) return std::nullopt;
  mpz_class digits(std::string(whole) + std::string(fraction), 10);
  long scale = exponent - static_cast<long>(fraction.size());
  mpq_class value(digits);
  if (scale >= 0) {
    value *= mpq_class(powerOfTen(static_cast<unsigned long>(scale)));
  } else {
    value /= mpq_class(powerOfTen(static_cast<unsigned long>(-scale)));
  }
  value.canonicalize();
  if (negative) value = -value;
  return value;
}

} // namespace

// Both sides of the slash are full decimals, so "0.5/-2" is read as -1/4.
std::optional<mpq_class> parseNumber(std::string_view text) {
  std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return parseDecimal(text);
  auto numerator = parseDecimal(text.substr(0, slash));
  auto denominator = parseDecimal(text.substr(slash + 1));
  if (!numerator || !denominator || *denominator == 0) return std::nullopt;
  mpq_class value = *numerator / *denominator;
  value.canonicalize();
  return value;
}

// For -1/4 the denominator is 2 * 2, so places is 2 and scaled is 100 / 4 = 25. Padding makes that
// "025", which splits into "-0.25".
std::optional<std::string> exactDecimal(const mpq_class& value) {
  mpz_class denominator = value.get_den();
  // mpz_remove divides the factor out and returns how often it occurred, so only other primes are
  // left in denominator.
  unsigned long twos = mpz_remove(denominator.get_mpz_t(), denominator.get_mpz_t(), mpz_class(2).get_mpz_t());
  unsigned long fives = mpz_remove(denominator.get_mpz_t(), denominator.get_mpz_t(), mpz_class(5).get_mpz_t());
  if (denominator != 1) return std::nullopt;
  unsigned long places = std::max(twos, fives);
  mpz_class scaled = abs(value.get_num()) * powerOfTen(places) / value.get_den();
  std::string digits = scaled.get_str();
  // Leaves at least one digit before the point.
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  std::string whole = digits.substr(0, digits.size() - places);
  std::string fraction = places == 0 ? "0" : digits.substr(digits.size() - places);
  return (value < 0 ? "-" : "") + whole + "." + fraction;
}

namespace {

bool above(const mpq_class& x, const Bound& lower) {
  return !lower.value || (lower.strict ? x > *lower.value : x >= *lower.value);
}
bool below(const mpq_class& x, const Bound& upper) {
  return !upper.value || (upper.strict ? x < *upper.value : x <= *upper.value);
}

mpq_class ratio(const mpz_class& n, const mpz_class& scale) {
  mpq_class value(n, scale);
  value.canonicalize();
  return value;
}

// The integer nearest to zero in the interval scaled by `scale`, if there is one.
std::optional<mpz_class> nearestInteger(const Bound& lower, const Bound& upper, const mpz_class& scale) {
  mpq_class zero(0);
  if (above(zero, lower) && below(zero, upper)) return mpz_class(0);
  // Zero is outside, so the interval lies above it: round the lower end up, and step past it when
  // it is itself excluded.
  if (lower.value && *lower.value >= 0) {
    mpq_class scaled = *lower.value * scale;
    mpz_class n;
    mpz_cdiv_q(n.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    if (lower.strict && mpq_class(n) == scaled) n += 1;
    if (below(ratio(n, scale), upper)) return n;
    return std::nullopt;
  }
  // Otherwise the interval lies below zero.
  mpq_class scaled = *upper.value * scale;
  // Here the lower end is negative or absent, so only the upper end can have shut zero out, and
  // upper.value must be set.
  mpz_class n;
  mpz_fdiv_q(n.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
  if (upper.strict && mpq_class(n) == scaled) n -= 1;
  if (above(ratio(n, scale), lower)) return n;
  return std::nullopt;
}

} // namespace

// For the open interval from 1/3 to 1/2, the scales 1, 2 and 4 give 1, 1/2 and 1/2, all outside;
// scale 8 rounds 8/3 up to 3 and returns 3/8.
mpq_class simplestValue(const Bound& lower, const Bound& upper) {
  if (lower.value && upper.value) {
    bool empty = *lower.value > *upper.value ||
                 (*lower.value == *upper.value && (lower.strict || upper.strict));
    if (empty) throw ToolError{"internal error: an empty interval reached the value choice"};
    // A single point such as 1/3 need not be dyadic, and the loop below would then not end. With
    // any positive width, a fine enough grid has a point inside.
    if (*lower.value == *upper.value) return *lower.value;
  }
  for (mpz_class scale = 1;; scale *= 2) {
    if (auto n = nearestInteger(lower, upper, scale)) return ratio(*n, scale);
  }
}

} // namespace testverifier
