/*
 * Checks, repairs, decodes and encodes UTF-8. `utf8CharLength` alone decides what is well formed,
 * and the functions that walk a text advance by the length it returns. On 0 the validator stops,
 * while the other two handle a single byte and go on, so each loop moves forward.
 */
#include "Platform/Utf8.hpp"

namespace quorlan::platform {

std::size_t utf8CharLength(std::string_view s, std::size_t at) {
  if (at >= s.size()) return 0;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b0 = byte(at);
  if (b0 < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, and 0x80 to 0xBF are continuation
  // bytes, so these reach the last branch and give 0.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;      // no overlong forms
    if (b0 == 0xED) high = 0x9F;     // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;      // no overlong forms
    if (b0 == 0xF4) high = 0x8F;     // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A character cut off by the end of the text is malformed; the test also keeps the reads below
  // inside the view.
  if (at + length > s.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  return length;
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8CharLength(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitiseUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8CharLength(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, since the next may begin a valid character: E2 82 41 gives two
      // replacement characters, then "A".
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::vector<std::uint32_t> codePoints(std::string_view s) {
  std::vector<std::uint32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8CharLength(s, i);
    auto b0 = static_cast<unsigned char>(s[i]);
    if (n == 0) {
      out.push_back(0x110000u + b0);
      ++i;
      continue;
    }
    // Keeps the first byte's payload bits; each later byte adds six. E2 82 AC goes from 0x2 to
    // 0x82 to 0x20AC.
    std::uint32_t cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1Fu) : n == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// The limits are the 7, 11 and 16 bits that one, two and three bytes can carry, so the shortest
// form is chosen. The range is the caller's duty: a value that `codePoints` made from a malformed
// byte does not turn back into that byte.
void appendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

} // namespace quorlan::platform
