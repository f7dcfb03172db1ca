#pragma once

// Readers of the value texts given on the command line for parameters. Each gives nothing when the
// whole text is not one value of its grammar; none of them throws.

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace quorlan {

// One integer: optional Unicode white space around it; any number of matching parentheses, each
// with optional white space inside and out; inside the innermost, an optional "-" and optional
// white space; then decimal digits (leading zeros allowed), "0x"/"0X" and hexadecimal digits, or
// "0o"/"0O" and octal digits. Only ASCII digits count. A value outside the signed 64-bit range,
// or a text that is not valid UTF-8, gives nothing.
std::optional<std::int64_t> readParameterInteger(std::string_view text);

// "True" or "False" (letter case counts), with white space and parentheses as for integers.
std::optional<bool> readParameterBool(std::string_view text);

// An exact rational: an optional sign, decimal digits, optionally "." and digits, optionally "e" or
// "E", an optional sign and digits; no white space. After the number only nothing or a single "."
// may follow. An exponent beyond +-100000 gives nothing, which bounds the size of the result.
std::optional<mpq_class> readParameterRational(std::string_view text);

// The largest exponent magnitude `readParameterRational` accepts.
inline constexpr std::int64_t maxParameterExponent = 100000;

}  // namespace quorlan
