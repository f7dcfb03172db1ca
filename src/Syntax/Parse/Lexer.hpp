#pragma once
// The lexer of the .qlx surface language: UTF-8 text to tokens with positions.
//
// Lexing never throws. When it meets something that is no token it stops there and records the
// failure; the token list then ends with an `Error` token at that place (followed by `End`), so
// that the parser reports whichever failure comes first in the text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Syntax/Provenance.hpp"

namespace quorlan::syntax::lexer {

// 1-based line and column; columns count code points (a tab is one).
struct SrcPos {
  std::int32_t line = 1;
  std::int32_t column = 1;
  auto operator<=>(const SrcPos&) const = default;
};

// A stretch of text, the end inclusive (the position of its last code point).
struct SrcSpan {
  SrcPos start;
  SrcPos end;
  bool operator==(const SrcSpan&) const = default;
};

// The span from the start of `a` to the end of `b`.
inline SrcSpan joinSpans(const SrcSpan& a, const SrcSpan& b) { return {a.start, b.end}; }

enum class TokenKind : std::uint8_t {
  Name,        // an identifier that is not a keyword (it may be a reserved builtin name)
  Keyword,     // forall exists foreach forallT in let if then else type record and or not True False
  Nat,         // a natural literal; `natValue` holds it
  Rat,         // a rational literal; `text` holds it as written
  Hole,        // ?name or ?digits
  Annotation,  // @name
  Underscore,  // _
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  LInstance,  // {{
  RInstance,  // }}
  Comma,
  Symbol,  // one of the symbols of the grammar, in `text`
  Error,   // lexing stopped here (see `LexResult::error`)
  End,     // end of the text
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string text;  // the token as written
  SrcSpan span;
  std::size_t offset = 0;     // byte offset of the first byte
  std::size_t endOffset = 0;  // byte offset one past the last byte
  bool spaceBefore = true;    // white space, a comment or the start of the text comes before it
  bool spaceAfter = true;     // white space, a comment or the end of the text comes after it
  std::int64_t natValue = 0;  // for `Nat`

  bool is(TokenKind k) const { return kind == k; }
  bool isSymbol(std::string_view s) const { return kind == TokenKind::Symbol && text == s; }
  bool isKeyword(std::string_view s) const { return kind == TokenKind::Keyword && text == s; }
};

struct LexError {
  // A run of symbol characters that is no symbol (kept apart: it has its own error kind).
  bool unknownSymbol = false;
  std::string symbol;   // the run, for `unknownSymbol`
  std::string message;  // what went wrong, for the other failures
  SrcSpan span;
};

struct LexResult {
  std::vector<Token> tokens;  // always ends with `End`; an `Error` token comes before it on failure
  std::optional<LexError> error;
};

// Lines and columns go up to `maxPosition` (what a provenance holds; tests lower it): a text whose
// lines or columns would go beyond fails there, at the last line or column that can be named.
LexResult lex(std::string_view text, std::int32_t maxPosition = maxPositionNumber);

// The keywords of the grammar (structural words: they never name anything).
bool isKeyword(std::string_view word);
// The builtin names, `Type`, `Real` and `nil`: names that cannot be declared or bound.
bool isReservedName(std::string_view word);

// The largest exponent (in absolute value) a rational literal may carry.
inline constexpr std::int64_t maxRationalExponent = 10000;

}  // namespace quorlan::syntax::lexer
