#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

namespace quorlan {

// Reads a number as a verifier prints it, exactly. Accepted: a number token, "-" and a number
// token, or one of these in parentheses (which may nest), with ASCII white space before any token
// and nothing after the last. A number token is decimal digits with an optional fraction (at least
// one digit after the point) and an optional exponent ("e" or "E", an optional sign, digits), or
// "0x"/"0X" with hexadecimal digits, or "0o"/"0O" with octal digits. Anything else, and an exponent
// beyond 100,000 in magnitude, is an unrecoverable failure "Invalid number".
mpq_class readFloatAsRational(std::string_view text);

}  // namespace quorlan

namespace quorlan {

// The double nearest to the rational, ties to even, computed exactly with integer division (GMP's
// own conversion truncates, which would make 1/10 print as 0.09999999999999999). Beyond the range
// of doubles it is an infinity of the rational's sign; a value nearer to zero than half the
// smallest subnormal is +0.0, whatever the rational's sign. The cost is bounded by the size of
// the operands.
double nearestDouble(const mpq_class& q);

// The fixed decimal of a double, as query files hold numbers: its shortest round-trip digits laid
// out without exponent, always with a point and a digit on each side ("0.1", "5.0", "0.0000001",
// "10000000.0"); "-" before a negative value; "Infinity" and "-Infinity" for the infinities. Zero
// of either sign is "0.0".
std::string fixedDoubleText(double d);
// The same text appended to out.
void appendFixedDoubleText(std::string& out, double d);

// The general floating form of logs and debug texts: the shortest digits in fixed notation from 0.1
// up to below 10^7 ("0.5", "9999999.0"), in scientific notation outside ("5.0e-2", "1.0e7"); zero
// of either sign is "0.0".
std::string generalDoubleText(double d);

}  // namespace quorlan
