#pragma once
// The pieces every error text is built from, shared by the files of Compile/Print/Error. Texts are
// documents of literal words and printed fields: words are joined by single spaces, line breaks
// are hard (a message is never laid out flat, not even when nested in another one), blocks are
// indented by two columns from where they start, and names are quoted in single quotes.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "Compile/Error.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Error.hpp"

namespace quorlan::error_text {

// A literal piece of text.
Doc w(std::string_view text);
// The pieces joined by single spaces.
Doc words(const std::vector<Doc>& pieces);
// A hard line break.
Doc nl();
// The document in single quotes.
Doc inQuotes(const Doc& d);
Doc inQuotes(std::string_view text);
// The document indented by two columns from the current column, all of its lines.
Doc ind(const Doc& d);
// The documents one per line.
Doc lines(const std::vector<Doc>& docs);
// The documents one per line, indented by two; nothing for no documents.
Doc block(const std::vector<Doc>& docs);
// "1. a", "2. b", ... one per line.
Doc numbered(const std::vector<Doc>& docs);
// The decimal form of n + delta, exact for every 64-bit n.
Doc decimal(std::int64_t n, int delta = 0);

// A document laid out as text at 80 columns, used again as a document (its line breaks hard).
Doc asText(const Doc& d);
// A value printed for users under the names of its bound context.
Doc printValue(const errors::StdValue& value, const NamedBoundCtx& names);
// A named expression cleaned for display and printed in the external syntax.
Doc printNamedExpr(const syntax::Expr& e);

// The object behind a pointer field of an error; a missing one is a developer error naming the
// field.
template <class T>
const T& field(const std::shared_ptr<const T>& p, std::string_view name) {
  if (!p) platform::developerError(platform::text("error message: the field '") + name + platform::text("' is missing"));
  return *p;
}

UserError userError(const Provenance& provenance, const Doc& problem, std::optional<Doc> fix = std::nullopt);

// "This is a limitation of the current implementation rather than a fundamental problem."
Doc limitationSentence();
// The limitation sentence, then a request to open an issue at the tracker.
Doc openIssueFix();
// The limitation sentence, then a request to comment on the tracker's issue `number`.
Doc commentOnIssueFix(int number);
// "which is used as an input to the function 'f'" / "which is returned as an output of the
// function 'f'".
Doc functionPositionPhrase(const syntax::FunctionPosition& position);

}  // namespace quorlan::error_text
