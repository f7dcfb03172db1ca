#pragma once
// Binary forms of big integers and exact rationals.

#include "Platform/Binary.hpp"

#include <gmpxx.h>

namespace quorlan::platform {

// A sign byte (0: zero or positive, 1: negative), then the magnitude as a byte block: byte count
// (int64) then the bytes, most significant first, no leading zero byte (zero has none). Reading
// rejects other sign bytes and non-canonical forms (a leading zero byte, a negative zero).
void writeBigInteger(ByteWriter& w, const mpz_class& v);
mpz_class readBigInteger(ByteReader& r);

// The numerator, then the denominator of the canonical fraction, each a big integer.
void writeRational(ByteWriter& w, const mpq_class& v);
// Fails on a zero or negative denominator or a fraction not in lowest terms.
mpq_class readRational(ByteReader& r);

} // namespace quorlan::platform
