/*
 * Decides whether a name can be printed as one Rocq identifier and words the reason when it
 * cannot. rocqNameProblem tests the whole name first, then its first character, then its
 * characters in turn, then the keyword list, and the first test that fails supplies the message.
 */
#include "Backend/Rocq/Names.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "Platform/Utf8.hpp"

namespace quorlan::rocq {

namespace {

constexpr std::string_view keywords[] = {
    "as",         "at",         "by",       "cofix",     "else",     "end",      "exists",    "exists2",
    "fix",        "for",        "forall",   "fun",       "if",       "in",       "let",       "match",
    "return",     "then",       "using",    "where",     "with",     "Prop",     "Set",       "SProp",
    "Type",       "Axiom",      "CoFixpoint", "Definition", "Fixpoint", "Hypothesis", "Parameter", "Theorem",
    "Variable",   "of"};

// Letters as the specification language's lexer reads them.
bool isLetter(std::uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The bound comes first because values from 0x110000 up are not Unicode code points and must not
  // reach ICU.
  return c < 0x110000 && u_isalpha(static_cast<UChar32>(c));
}

bool isDigit(std::uint32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  return c < 0x110000 && u_isdigit(static_cast<UChar32>(c));
}

std::string quotedCharacter(std::uint32_t c) {
  std::string out = "'";
  // Values past the Unicode range are shown as one byte in hexadecimal: 0x1100c3 gives '\xc3'. The
  // two digits suffice up to 0x1100ff.
  if (c < 0x110000) platform::appendUtf8(out, c);
  else out += "\\x" + std::string(1, "0123456789abcdef"[(c - 0x110000) >> 4]) + "0123456789abcdef"[(c - 0x110000) & 15];
  return out + "'";
}

}  // namespace

std::optional<std::string> rocqNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name == "_") return "it is '_' alone";
  // The empty name has been refused above, so front() has a code point to read.
  std::vector<std::uint32_t> points = platform::codePoints(name);
  if (!isLetter(points.front()) && points.front() != '_')
    return "it starts with " + quotedCharacter(points.front()) + ", which is not a letter or '_'";
  for (std::uint32_t c : points)
    if (!isLetter(c) && !isDigit(c) && c != '_' && c != '\'')
      return "it contains the character " + quotedCharacter(c) + ", which is not a letter, a digit, '_' or '''";
  if (std::find(std::begin(keywords), std::end(keywords), name) != std::end(keywords)) return "it is a keyword";
  return std::nullopt;
}

std::optional<std::string> rocqNameProblemWithReals(std::string_view name) {
  // `R` passes the ordinary rules, so it is refused before they are applied.
  if (name == "R") return "it is the name the module gives the reals";
  return rocqNameProblem(name);
}

}  // namespace quorlan::rocq
