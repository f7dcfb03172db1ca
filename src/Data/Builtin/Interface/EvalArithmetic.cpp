/*
 * Integer sums and products rely on compiler overflow builtins, while rationals go to GMP once
 * their operands pass a check. For powers, trivial exponents and bases return first, then the
 * result's size is estimated from logarithms before `powZ` allocates anything.
 */
#include "Data/Builtin/Interface/EvalArithmetic.hpp"

#include <cmath>

#include "Platform/Exceptions.hpp"

namespace quorlan {

std::int64_t addNatChecked(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  // The builtin returns true when the exact sum does not fit, avoiding undefined signed overflow.
  if (__builtin_add_overflow(a, b, &r))
    throw ArithmeticError("Arithmetic error: natural number overflow in " + std::to_string(a) + " + " +
                          std::to_string(b));
  return r;
}

std::int64_t mulNatChecked(std::int64_t a, std::int64_t b) {
  std::int64_t r = 0;
  if (__builtin_mul_overflow(a, b, &r))
    throw ArithmeticError("Arithmetic error: natural number overflow in " + std::to_string(a) + " * " +
                          std::to_string(b));
  return r;
}

mpq_class divRatChecked(const mpq_class& a, const mpq_class& b) {
  if (sgn(b) == 0) throw ArithmeticError("Arithmetic error: division by zero");
  return a / b;
}

namespace {

// Whether |z|^n has more than `maxPowerBits` bits: floor(n log2 |z|) + 1 > maxPowerBits.
bool powerTooLarge(const mpz_class& z, std::int64_t n) {
  if (sgn(z) == 0) return false;
  signed long exp = 0;
  double mantissa = mpz_get_d_2exp(&exp, z.get_mpz_t());  // |z| = |mantissa| * 2^exp, 0.5 <= |m| < 1
  double log2z = static_cast<double>(exp) + std::log2(std::fabs(mantissa));
  // For z = 2, log2z is 1, so n = 2^27 - 1 passes and n = 2^27 is refused.
  return std::floor(static_cast<double>(n) * log2z) + 1.0 > static_cast<double>(maxPowerBits);
}

mpz_class powZ(const mpz_class& z, std::int64_t n) {
  mpz_class r;
  // `powRatChecked` has already handled n <= 0, so the cast never wraps a negative exponent.
  mpz_pow_ui(r.get_mpz_t(), z.get_mpz_t(), static_cast<unsigned long>(n));
  return r;
}

}  // namespace

mpq_class powRatChecked(const mpq_class& x, std::int64_t n) {
  if (n < 0) platform::developerError(platform::text("negative exponent " + std::to_string(n) + " of a power"));
  if (n == 0) return mpq_class(1);
  if (sgn(x) == 0) return mpq_class(0);
  if (x == 1) return mpq_class(1);
  if (x == -1) return mpq_class(n % 2 == 0 ? 1 : -1);
  const mpz_class& num = x.get_num();
  const mpz_class& den = x.get_den();
  // Either part can be the large one: for 1/3 the numerator always passes and only the denominator
  // limits n.
  if (powerTooLarge(num, n) || powerTooLarge(den, n))
    throw ArithmeticError("Arithmetic error: power too large to compute exactly");
  // Numerator and denominator stay coprime, so the quotient is already canonical.
  mpq_class r;
  // The sign stays in the numerator: (-2/3)^3 is stored as -8 over 27.
  mpz_set(mpq_numref(r.get_mpq_t()), powZ(num, n).get_mpz_t());
  mpz_set(mpq_denref(r.get_mpq_t()), powZ(den, n).get_mpz_t());
  return r;
}

}  // namespace quorlan
