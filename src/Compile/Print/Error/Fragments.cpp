/*
 * Implements the small document builders that error texts share. Literal words are joined by
 * `words`, and `lines` is the base on which `block` and `numbered` lay out lists. Values and
 * expressions are printed and then fixed as text by `asText`, and the remaining functions supply
 * stock sentences and assemble the final `UserError`.
 */
#include "Compile/Print/Error/Fragments.hpp"

#include <string>
#include <variant>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Compile/Simplify.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Print/Print.hpp"

namespace quorlan::error_text {

using platform::text;

Doc w(std::string_view s) { return text(s); }

Doc words(const std::vector<Doc>& pieces) { return hsep(pieces); }

Doc nl() { return platform::hardline(); }

Doc inQuotes(const Doc& d) { return quotePretty(d); }
Doc inQuotes(std::string_view s) { return quotePretty(text(s)); }

Doc ind(const Doc& d) { return platform::indent(2, d); }

// Breaks go between documents only, so there is none after the last one and an empty list gives an
// empty document.
Doc lines(const std::vector<Doc>& docs) {
  Doc out;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i > 0) out += nl();
    out += docs[i];
  }
  return out;
}

Doc block(const std::vector<Doc>& docs) { return docs.empty() ? Doc() : ind(lines(docs)); }

Doc numbered(const std::vector<Doc>& docs) {
  std::vector<Doc> items;
  items.reserve(docs.size());
  // The index starts at zero and `decimal` adds one, so the first item is labelled 1.
  for (std::size_t i = 0; i < docs.size(); ++i)
    items.push_back(decimal(static_cast<std::int64_t>(i), 1) + w(".") + platform::space() + docs[i]);
  return lines(items);
}

Doc decimal(std::int64_t n, int delta) {
  // 128-bit arithmetic: n + delta cannot overflow for any 64-bit n.
  __int128 v = static_cast<__int128>(n) + delta;
  bool negative = v < 0;
  // Adds one before negating and again afterwards, so the negation itself cannot overflow: for v =
  // -5, -(v + 1) is 4 and the magnitude is 5.
  unsigned __int128 magnitude = negative ? static_cast<unsigned __int128>(-(v + 1)) + 1 : static_cast<unsigned __int128>(v);
  std::string digits;
  // The body runs at least once, so zero prints as 0. Remainders arrive lowest digit first and are
  // therefore inserted at the front: 42 yields 2, then 4 before it.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) digits.insert(digits.begin(), '-');
  return text(digits);
}

Doc asText(const Doc& d) { return text(platform::layoutAsText(d)); }

Doc printValue(const errors::StdValue& value, const NamedBoundCtx& names) {
  // A null value pointer ends in a developer error from `field` before any printing starts.
  return asText(prettyFriendly(WithContext(field(value, "value"), names)));
}

Doc printNamedExpr(const syntax::Expr& e) { return asText(syntax::printExternal(clean(e))); }

UserError userError(const Provenance& provenance, const Doc& problem, std::optional<Doc> fix) {
  return UserError{provenance, problem, std::move(fix)};
}

Doc limitationSentence() {
  return w("This is a limitation of the current implementation rather than a fundamental problem.");
}

Doc openIssueFix() {
  return words({limitationSentence(), w("If you would like this to be fixed, please open an issue at"),
                inQuotes(githubIssues())});
}

Doc commentOnIssueFix(int number) {
  return words({limitationSentence(), w("If you would like this to be fixed, please comment at"),
                inQuotes(words({githubIssues(), decimal(number)})) + w(".")});
}

Doc functionPositionPhrase(const syntax::FunctionPosition& position) {
  // A position that is not an input must be an output; std::get throws otherwise.
  if (const auto* input = std::get_if<syntax::FunctionInput>(&position))
    return words({w("which is used as an input to the function"), inQuotes(input->name)});
  return words({w("which is returned as an output of the function"),
                inQuotes(std::get<syntax::FunctionOutput>(position).name)});
}

}  // namespace quorlan::error_text
