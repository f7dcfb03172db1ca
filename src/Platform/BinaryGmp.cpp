/*
 * Stores GMP integers as a sign byte and a magnitude block, and fractions as two such integers.
 * The readers accept a single encoding per value, so equal numbers have equal bytes.
 */
#include "Platform/BinaryGmp.hpp"

#include <vector>

namespace quorlan::platform {

void writeBigInteger(ByteWriter& w, const mpz_class& v) {
  int sign = mpz_sgn(v.get_mpz_t());
  w.byte(sign < 0 ? 1 : 0);
  // Bits rounded up to whole bytes: 256 has 9 bits, (9 + 7) / 8 = 2. Zero is handled apart because
  // GMP reports one digit for it.
  std::size_t size = sign == 0 ? 0 : (mpz_sizeinbase(v.get_mpz_t(), 2) + 7) / 8;
  std::vector<std::uint8_t> magnitude(size);
  std::size_t written = 0;
  if (size > 0) mpz_export(magnitude.data(), &written, 1, 1, 1, 0, v.get_mpz_t());
  magnitude.resize(written);
  w.byteBlock(magnitude);
}

mpz_class readBigInteger(ByteReader& r) {
  std::uint8_t sign = r.byte();
  if (sign > 1) ByteReader::fail("Failed reading: invalid sign byte");
  auto magnitude = r.byteBlock();
  if (!magnitude.empty() && magnitude.front() == 0) ByteReader::fail("Failed reading: non-canonical integer");
  if (sign == 1 && magnitude.empty()) ByteReader::fail("Failed reading: non-canonical integer");
  mpz_class v;
  if (!magnitude.empty()) mpz_import(v.get_mpz_t(), magnitude.size(), 1, 1, 1, 0, magnitude.data());
  if (sign == 1) v = -v;
  return v;
}

void writeRational(ByteWriter& w, const mpq_class& v) {
  writeBigInteger(w, v.get_num());
  writeBigInteger(w, v.get_den());
}

mpq_class readRational(ByteReader& r) {
  mpz_class numerator = readBigInteger(r);
  mpz_class denominator = readBigInteger(r);
  // Checked before GMP sees the pair: a zero denominator would abort the process.
  if (sgn(denominator) <= 0) ByteReader::fail("Failed reading: denominator not positive");
  mpz_class divisor;
  // The constructor below does not reduce the fraction, and GMP arithmetic expects canonical
  // operands. 2/4 has divisor 2 and fails; zero passes only as 0/1, since gcd(0, d) is d.
  mpz_gcd(divisor.get_mpz_t(), numerator.get_mpz_t(), denominator.get_mpz_t());
  if (divisor != 1) ByteReader::fail("Failed reading: fraction not in lowest terms");
  mpq_class v(numerator, denominator);
  return v;
}

} // namespace quorlan::platform
