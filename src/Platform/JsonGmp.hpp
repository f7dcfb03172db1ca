#pragma once
// JSON forms of big integers and exact rationals.

#include "Platform/Json.hpp"

#include <gmpxx.h>

namespace quorlan::platform {

// A JSON number in plain decimal.
Json jsonInteger(const mpz_class& v);
// Any number lexeme whose exact value is whole, of any size. Exponents beyond
// `maxJsonExponent` in magnitude are refused (they would ask for unbounded memory).
mpz_class asInteger(const JsonCursor& c);
inline constexpr long maxJsonExponent = 100000;

// {"numerator": N, "denominator": D} of the canonical fraction.
Json jsonRational(const mpq_class& v);
// An object with whole-number members "numerator" and "denominator"; a zero denominator fails.
// The result is canonical (2/4 reads as 1/2).
mpq_class asRational(const JsonCursor& c);

} // namespace quorlan::platform
