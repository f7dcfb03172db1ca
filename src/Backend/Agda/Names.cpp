/*
 * Decides whether a name can be printed as it stands in an Agda module, and if not, gives the
 * reason as a clause for an error message. The entry point first scans the decoded code points,
 * then tests the whole name against the keywords and sorts, and last splits it at underscores and
 * tests each part. The first problem found is the one reported, so the order of the tests also
 * decides the wording. The helpers share no state beyond the two constant tables.
 */
#include "Backend/Agda/Names.hpp"

#include <algorithm>
#include <iterator>
#include <cctype>
#include <cstdint>
#include <vector>

#include "Platform/Utf8.hpp"

namespace quorlan::agda {

namespace {

// The table is searched linearly and need not stay sorted. The lambda sign stands here and among
// the reserved symbols; the keyword test runs first, so it is reported as a keyword.
constexpr std::string_view keywords[] = {
    "abstract", "codata", "coinductive", "constructor", "data", "do", "eta-equality", "field", "forall", "hiding",
    "import", "in", "inductive", "infix", "infixl", "infixr", "instance", "interleaved", "let", "macro", "module",
    "mutual", "no-eta-equality", "opaque", "open", "overlap", "pattern", "postulate", "primitive", "private",
    "public", "quote", "quoteTerm", "record", "renaming", "rewrite", "syntax", "tactic", "unfolding", "unquote",
    "unquoteDecl", "unquoteDef", "using", "variable", "where", "with", "λ"};

// Symbols that are reserved on their own, as a whole name or a part between underscores.
constexpr std::string_view reservedSymbols[] = {"λ", "∀", "→", "=", ":", "|", "?", "\\", "->"};

bool isKeyword(std::string_view s) {
  return std::find(std::begin(keywords), std::end(keywords), s) != std::end(keywords);
}

bool isReservedSymbol(std::string_view s) {
  return std::find(std::begin(reservedSymbols), std::end(reservedSymbols), s) != std::end(reservedSymbols);
}

// Takes a decoded code point rather than a byte, since many of these characters need several bytes
// in UTF-8.
bool isWhiteSpace(std::uint32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// False for empty text, so callers need no check of their own for missing digits. The cast to
// unsigned char is needed because isdigit and its relatives are undefined for negative values,
// which UTF-8 bytes can give.
bool allOf(std::string_view s, int (*pred)(int)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return pred(static_cast<unsigned char>(c)) != 0; });
}

int isBinaryDigit(int c) { return c == '0' || c == '1'; }

// Optional `-`, then decimal digits, `0x` with hexadecimal digits, `0b` with binary digits, or
// decimal digits with an exponent.
bool isNumber(std::string_view s) {
  // A lone minus sign becomes empty here and ends up as no number.
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  if (allOf(s, isdigit)) return true;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return allOf(s.substr(2), isxdigit);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) return allOf(s.substr(2), isBinaryDigit);
  // For 1e-5 the split gives 1 and -5, and the sign is dropped before the digits are tested. For
  // e5 the split is at position 0, so it is an ordinary name.
  std::size_t e = s.find_first_of("eE");
  if (e == std::string_view::npos || e == 0 || !allOf(s.substr(0, e), isdigit)) return false;
  std::string_view exponent = s.substr(e + 1);
  if (!exponent.empty() && (exponent.front() == '+' || exponent.front() == '-')) exponent.remove_prefix(1);
  return allOf(exponent, isdigit);
}

// `Set`, `Prop`, `Setω` or `SSet`, alone or followed by ASCII or subscript digits.
bool isPrimitiveSort(std::string_view s) {
  for (std::string_view sort : {std::string_view("Setω"), std::string_view("SSet"), std::string_view("Set"),
                                std::string_view("Prop")}) {
    if (s.substr(0, sort.size()) != sort) continue;
    std::string_view rest = s.substr(sort.size());
    // The separate test for empty text accepts the bare sort, which allOf refuses. Set12 is
    // accepted here, while Set₁ goes on to the subscript test below; a mix of both digit kinds
    // fails both tests.
    if (allOf(rest, isdigit) || rest.empty()) return true;
    std::vector<std::uint32_t> points = platform::codePoints(rest);
    if (std::all_of(points.begin(), points.end(), [](std::uint32_t c) { return c >= 0x2080 && c <= 0x2089; }))
      return true;
  }
  return false;
}

std::string quoted(std::string_view s) {
  std::string out;
  out += '\'';
  out.append(s);
  out += '\'';
  return out;
}

}  // namespace

std::optional<std::string> agdaNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  for (std::uint32_t c : platform::codePoints(name)) {
    if (isWhiteSpace(c)) return "it contains white space";
    // The range test comes before the cast, so that a larger code point is not cut down to a char
    // that happens to be in the list.
    if (c < 0x80 && std::string_view(".;{}()@\"").find(static_cast<char>(c)) != std::string_view::npos)
      return std::string("it contains the character ").append(quoted(std::string(1, static_cast<char>(c))));
  }
  if (isKeyword(name)) return "it is a keyword";
  // Only the whole name is tested as a sort, so Set1 is refused but Set_x is not.
  if (isPrimitiveSort(name)) return "it is a primitive sort";
  if (name.find("__") != std::string_view::npos) return "it contains two consecutive underscores";
  std::size_t start = 0;
  // The bound includes the size itself, because a trailing underscore puts start there and substr
  // then gives an empty part. The name if_then_else_ yields if, then, else and an empty part,
  // which is skipped.
  while (start <= name.size()) {
    std::size_t underscore = name.find('_', start);
    std::string_view part = name.substr(start, underscore == std::string_view::npos ? std::string_view::npos
                                                                                     : underscore - start);
    if (!part.empty()) {
      std::string subject = part.size() == name.size() ? std::string("it") : std::string("its part ").append(quoted(part));
      if (isKeyword(part)) return subject.append(" is a keyword");
      if (isReservedSymbol(part)) return subject.append(" is a reserved symbol");
      if (isNumber(part)) return subject.append(" is a number");
      // Only the first character matters: x' is accepted, 'x is not.
      if (part.front() == '\'') return subject.append(" starts with an apostrophe");
    }
    if (underscore == std::string_view::npos) break;
    start = underscore + 1;
  }
  return std::nullopt;
}

}  // namespace quorlan::agda
