#pragma once

#include <gmpxx.h>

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
