#pragma once
// Exact arithmetic of the evaluation rules, and the failure a user's program can cause with it.
//
// A division by zero, a natural number outside the signed 64-bit range or a power too large to
// hold exactly is not a bug of the system (a user can write 1 / 0): it raises `ArithmeticError`,
// which the driver's mode guard prints before ending with failure. Every check happens before GMP
// or the machine sees the operands, so no such case aborts the process.

#include <cstdint>
#include <stdexcept>
#include <string>

#include <gmpxx.h>

namespace quorlan {

class ArithmeticError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// a + b and a × b on naturals; outside the signed 64-bit range the error
// "Arithmetic error: natural number overflow in a + b" (resp. "a * b") with the two numbers.
std::int64_t addNatChecked(std::int64_t a, std::int64_t b);
std::int64_t mulNatChecked(std::int64_t a, std::int64_t b);

// a / b; a zero divisor is the error "Arithmetic error: division by zero".
mpq_class divRatChecked(const mpq_class& a, const mpq_class& b);

// x to the power n >= 0, exactly: numerator^n / denominator^n, so x^0 = 1 for every x. Bases 0, 1
// and -1 are computed directly; for any other base a numerator or denominator of more than 2^27
// bits is the error "Arithmetic error: power too large to compute exactly".
mpq_class powRatChecked(const mpq_class& x, std::int64_t n);

// The bit length beyond which a power is refused.
inline constexpr std::int64_t maxPowerBits = std::int64_t{1} << 27;

}  // namespace quorlan
