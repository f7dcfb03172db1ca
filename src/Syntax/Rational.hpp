#pragma once
// Exact rationals (always canonical) and the tensor instantiations over them.

#include <gmpxx.h>

#include <string>

#include "Syntax/Tensor.hpp"

namespace quorlan::syntax {

using Rational = mpq_class;

// The exact decimal when the denominator has no prime factor but 2 and 5
// (at least one digit after the point: "3.0", "0.5", "-1.25"); otherwise
// numerator "/" denominator ("1/3").
std::string prettyRationalText(const mpq_class& q);
// Debug form: "1/2", "3"; negative values parenthesised at precedence 11.
std::string showRational(const mpq_class& q, int prec = 0);

}  // namespace quorlan::syntax
