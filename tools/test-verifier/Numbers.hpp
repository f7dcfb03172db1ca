#pragma once
// Exact numbers of the test verifier: reading decimals and fractions, writing exact decimals, and
// choosing the simplest dyadic value inside an interval.

#include <gmpxx.h>

#include <optional>
#include <string>
#include <string_view>

namespace testverifier {

// A failure that ends the tool with exit status 2 and a one-line message.
struct ToolError {
  std::string message;
};

// "-1.25", "3", "1e-3", "2.5E+2" or a fraction "-1/3"; nothing for anything else (including an
// exponent beyond 10000 in magnitude or a zero denominator).
std::optional<mpq_class> parseNumber(std::string_view text);

// The value as a finite decimal ("3.0", "-0.25"), or nothing when it has none (1/3).
std::optional<std::string> exactDecimal(const mpq_class& value);

// One end of an interval; absent means unbounded.
struct Bound {
  std::optional<mpq_class> value;
  bool strict = false;
};

// The simplest value in the non-empty interval: 0 if it lies inside, else the integer nearest to
// zero, else the dyadic fraction with the smallest denominator (and, among those, the one nearest
// to zero). A single-point interval gives its point.
mpq_class simplestValue(const Bound& lower, const Bound& upper);

} // namespace testverifier
