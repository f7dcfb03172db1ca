/*
 * Turns exact rationals into text two ways: a form for readers that is an exact decimal whenever
 * one exists, and a debug form built from numerator and denominator.
 */
#include "Syntax/Rational.hpp"

#include "Syntax/ShowUtil.hpp"

namespace quorlan::syntax {

std::string prettyRationalText(const mpq_class& q) {
  mpz_class num = q.get_num();
  mpz_class den = q.get_den();
  // Count the factors 2 and 5 of the denominator; anything else left means
  // the decimal expansion does not terminate.
  mpz_class rest = den;
  unsigned long twos = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), mpz_class(2).get_mpz_t());
  unsigned long fives = mpz_remove(rest.get_mpz_t(), rest.get_mpz_t(), mpz_class(5).get_mpz_t());
  if (rest != 1) return num.get_str() + "/" + den.get_str();
  unsigned long digits = std::max(twos, fives);
  // q * 10^digits is an integer.
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, digits);
  mpz_class scaled = num * scale / den;
  bool negative = scaled < 0;
  if (negative) scaled = -scaled;
  std::string s = scaled.get_str();
  // Pads with zeros so that a digit always stands before the point: 1/20 has digits 2 and scaled
  // 5, so "5" becomes "005" and the result is "0.05".
  if (s.size() <= digits) s.insert(0, digits - s.size() + 1, '0');
  std::string intPart = s.substr(0, s.size() - digits);
  std::string fracPart = digits == 0 ? "0" : s.substr(s.size() - digits);
  return (negative ? "-" : "") + intPart + "." + fracPart;
}

std::string showRational(const mpq_class& q, int prec) {
  std::string text = q.get_num().get_str() + "/" + q.get_den().get_str();
  return show::parenIf(q < 0 && prec >= show::appPrec, text);
}

}  // namespace quorlan::syntax
