/*
 * Assembles debug text from the inside out: composite forms take parts already turned into
 * strings, and the precedence passed in decides whether the result needs parentheses.
 */
#include "Syntax/ShowUtil.hpp"

#include <cstdio>

namespace quorlan::syntax::show {

std::string parenIf(bool cond, const std::string& s) { return cond ? "(" + s + ")" : s; }

std::string con(const std::string& name, const std::vector<std::string>& fields, int prec) {
  // A bare name is atomic, so it gets no parentheses at any precedence.
  if (fields.empty()) return name;
  std::string out = name;
  for (const auto& f : fields) {
    out += ' ';
    out += f;
  }
  return parenIf(prec >= appPrec, out);
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up compare as large values and are copied unchanged; as
  // negative chars they would fall below 0x20 and be escaped as control characters.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string integer(std::int64_t v, int prec) {
  return parenIf(v < 0 && prec >= appPrec, std::to_string(v));
}

std::string boolean(bool b) { return b ? "True" : "False"; }

std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    out += items[i];
  }
  return out + "]";
}

std::string pair(const std::string& a, const std::string& b) { return "(" + a + "," + b + ")"; }

}  // namespace quorlan::syntax::show
