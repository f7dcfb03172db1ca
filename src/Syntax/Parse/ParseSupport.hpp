#pragma once
// What the parser and the elaborator share inside the library: turning spans into provenances and
// internal failures into `ParseError` values.

#include <string>

#include "Syntax/Parse/ParseError.hpp"
#include "Syntax/Parse/RawSyntax.hpp"
#include "Syntax/Provenance.hpp"

namespace quorlan::syntax::parse_support {

// A failure of the parser, thrown inside it and returned as a `ParseError` at its entry points.
struct Failure {
  enum class Kind { Raw, UnknownSymbol, MissingVariableNames };
  Kind kind = Kind::Raw;
  std::string text;  // the message, the unknown symbol, or the keyword with no names after it
  SrcSpan span;
};

inline Provenance toProvenance(const SrcSpan& span, const Origin* origin) {
  return mkProvenance(Position{span.start.line, span.start.column},
                      Position{span.end.line, span.end.column}, origin);
}

// A raw parse error's text carries its own position: "Error in " + position + ": " + message.
inline RawParseError rawParseError(const SrcPos& at, const std::string& message,
                                   const Origin* origin) {
  return RawParseError{"Error in " + provenanceText(toProvenance({at, at}, origin)) + ": " +
                       message};
}

inline ParseError toParseError(const Failure& f, const Origin* origin) {
  switch (f.kind) {
    case Failure::Kind::UnknownSymbol:
      return UnknownSymbol{toProvenance(f.span, origin), f.text};
    case Failure::Kind::MissingVariableNames:
      return MissingVariableNames{toProvenance(f.span, origin), f.text};
    case Failure::Kind::Raw:
      break;
  }
  return rawParseError(f.span.start, f.text, origin);
}

}  // namespace quorlan::syntax::parse_support
