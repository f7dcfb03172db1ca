#pragma once
// Small UTF-8 helpers shared by the platform modules.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan::platform {

// The length in bytes of the well-formed UTF-8 character at `s[at]` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are not one.
std::size_t utf8CharLength(std::string_view s, std::size_t at);

// Whether the whole text is well-formed UTF-8.
bool isValidUtf8(std::string_view s);

// The text with every byte that is not part of a well-formed character replaced by U+FFFD.
std::string sanitiseUtf8(std::string_view s);

// The code points of a text; a byte that is not part of a well-formed character becomes
// 0x110000 + the byte, so it stays distinct from every real code point.
std::vector<std::uint32_t> codePoints(std::string_view s);

// Appends the UTF-8 form of a code point (at most U+10FFFF, not a surrogate).
void appendUtf8(std::string& out, std::uint32_t codePoint);

} // namespace quorlan::platform
