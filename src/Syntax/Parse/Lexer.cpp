/*
 * Turns source text into a flat list of tokens with spans, byte offsets and spacing flags, closed
 * by an End token. A loop decodes the character at the current position and picks a scanner by it;
 * the scanner moves the position on and, unless it skips a comment, pushes a token. The scanners
 * share the position, line, column, a pending space flag and a stack of open brackets. The first
 * failure is stored in the result instead of being thrown; it ends the loop once the current token
 * or comment is done, and appears as an Error token just before End.
 */
#include "Syntax/Parse/Lexer.hpp"

#include <unicode/uchar.h>

#include <array>
#include <limits>
#include <string>

namespace quorlan::syntax::lexer {

namespace {

constexpr std::array<std::string_view, 17> keywords = {
    "forall", "exists", "foreach", "forallT", "in",  "let", "if",   "then",  "else",
    "type",   "record", "and",     "or",      "not", "True", "False", "Type"};

// The lexer gives these words an ordinary Name token, since `name` looks only at the keywords; a
// caller that must refuse them has to ask `isReservedName`.
constexpr std::array<std::string_view, 22> reservedNames = {
    "Nat",       "Unit",     "List",      "Vector",    "Index",     "Tensor",
    "Bool",      "Rat",      "Real",      "nil",       "map",       "fold",
    "min",       "max",      "pow",       "reduceAnd", "reduceOr",  "reduceAdd",
    "reduceMul", "reduceMin", "reduceMax", "constTensor"};

// A run of symbol characters must equal one of these entries as a whole, so the order of the list
// does not matter. A character that `isSymbolChar` accepts but no entry contains, such as `&`,
// makes the run an unknown symbol.
constexpr std::array<std::string_view, 25> symbols = {
    ":",  ".",   "=",   "->",  "\\", "=>", "==", "!=", "<=", "<", ">=", ">", "==.",
    "!=.", "<=.", "<.", ">=.", ">.", "+",  "-",  "*",  "/",  "!", "::", "?"};

bool isSymbolChar(char32_t c) {
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '*': case '+': case '-': case '.':
    case '/': case ':': case '<': case '=': case '>': case '?': case '@': case '\\': case '^':
    case '|': case '~':
      return true;
    default:
      return false;
  }
}

bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }

bool isNameStart(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return u_isalpha(static_cast<UChar32>(c));
}

// Beyond ASCII, letters and decimal digits of any script may continue a name, but a non-ASCII
// digit can start neither a name nor a number. The apostrophe is allowed after the first
// character, as in `x'`.
bool isNameChar(char32_t c) {
  if (c < 0x80) return isNameStart(c) || isAsciiDigit(c) || c == '\'';
  return u_isalpha(static_cast<UChar32>(c)) || u_isdigit(static_cast<UChar32>(c));
}

// A character as an error message shows it: itself, or escaped when it is a control character
// (NUL included), which a terminal would not show or would act on: `\x00` for the ASCII ones,
// `\u0085` for the others.
std::string shownCharacter(char32_t c, std::string_view bytes) {
  constexpr std::string_view digits = "0123456789abcdef";
  auto hex = [&](std::string prefix, int width) {
    // Takes the hex digits from the highest down, padded to `width`: U+0085 with width 4 uses
    // shifts 12, 8, 4, 0 and gives `0085`.
    for (int shift = 4 * (width - 1); shift >= 0; shift -= 4) prefix += digits[(c >> shift) & 0xF];
    return prefix;
  };
  if (c < 0x20 || c == 0x7F) return hex("\\x", 2);
  if (c >= 0x80 && c < 0xA0) return hex("\\u", 4);
  return std::string(bytes);
}

// Decodes the well-formed UTF-8 character at `at`: its code point and byte length, or length 0
// when the bytes there are not one (overlong forms, surrogates and values above U+10FFFF
// included).
struct Decoded {
  char32_t cp = 0;
  std::size_t length = 0;
};

// The lead byte fixes the length, the payload bits and the smallest code point that needs that
// length; each continuation byte then adds six bits. E2 82 AC starts with 0x2, becomes 0x82, then
// 0x20AC. `at` must be inside the text, because the first byte is read without a bounds check.
Decoded decodeAt(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(at);
  if (b0 < 0x80) return {b0, 1};
  std::size_t n = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    n = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {};
  }
  // A character cut off by the end of the text is malformed; this check also keeps the loop below
  // within bounds.
  if (at + n > s.size()) return {};
  for (std::size_t i = 1; i < n; ++i) {
    const unsigned char b = byte(at + i);
    if ((b & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: C0 80 decodes to 0, which is below the 0x80 that two bytes
  // require.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, n};
}

// Holds the state of one pass over one text. `run` moves the result out at the end, so an object
// serves for a single call.
class Lexer {
 public:
  Lexer(std::string_view text, std::int32_t maxPosition) : s_(text), max_(maxPosition) {}

  LexResult run() {
    // A leading byte order mark is skipped without counting a column, but token offsets still
    // include its three bytes.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
    while (!result_.error) {
      if (pos_ >= s_.size()) break;
      const Decoded d = decodeAt(s_, pos_);
      if (d.length == 0) {
        fail("invalid UTF-8 in the text", here(), here());
        break;
      }
      const char32_t c = d.cp;
      if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
        advance(1), space_ = true;
      } else if (c == '\n') {
        newline(1);
      } else if (c == '\r') {
        // A carriage return followed by a line feed is one line break, so the line number goes up
        // once.
        newline(peekByte(1) == '\n' ? 2 : 1);
      } else if (c == '{' && peekByte(1) == '-') {
        // `{-` is tested before the plain brace, so a brace directly followed by a minus opens a
        // comment; a space between them keeps the two tokens apart.
        blockComment();
      } else if (c == '{' && peekByte(1) == '{') {
        punct(TokenKind::LInstance, 2), brackets_.push_back('I');
      } else if (c == '{') {
        punct(TokenKind::LBrace, 1), brackets_.push_back('{');
      } else if (c == '}') {
        closeBrace();
      } else if (c == '(') {
        punct(TokenKind::LParen, 1), brackets_.push_back('(');
      } else if (c == ')') {
        punct(TokenKind::RParen, 1), popBracket('(');
      } else if (c == '[') {
        punct(TokenKind::LBracket, 1), brackets_.push_back('[');
      } else if (c == ']') {
        punct(TokenKind::RBracket, 1), popBracket('[');
      } else if (c == ',') {
        punct(TokenKind::Comma, 1);
      } else if (isAsciiDigit(c)) {
        number();
      } else if (isNameStart(c)) {
        name();
      } else if (isSymbolChar(c)) {
        symbolRun();
      } else {
        fail("unexpected character '" + shownCharacter(c, s_.substr(pos_, d.length)) + "'", here(), here());
      }
    }
    finish();
    return std::move(result_);
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;
  std::int32_t max_;
  std::int32_t line_ = 1;
  std::int32_t column_ = 1;
  // Whether space, a line break or a comment came since the last token. It starts true, so the
  // first token counts as having space before it.
  bool space_ = true;
  // Open brackets, innermost last, with `I` for `{{`. The stack serves only to decide how `}}` is
  // read; unbalanced brackets are not reported here.
  std::vector<char> brackets_;
  LexResult result_;

  SrcPos here() const { return {line_, column_}; }

  // Returns -1 past the end, which equals no byte value, so callers can compare without a bounds
  // check and a NUL byte stays distinct from the end.
  int peekByte(std::size_t ahead) const {
    return pos_ + ahead < s_.size() ? static_cast<unsigned char>(s_[pos_ + ahead]) : -1;
  }

  // The code point at pos_ + ahead bytes, or 0 at the end or on a malformed byte.
  char32_t peekCp(std::size_t ahead) const {
    if (pos_ + ahead >= s_.size()) return 0;
    return decodeAt(s_, pos_ + ahead).cp;
  }

  // Moves over `n` bytes that lie on one line, counting code points. Past the limit the column
  // stays the last one (as the line does in `newline`): the failure is recorded, and lexing stops
  // at the end of the token or comment.
  void advance(std::size_t n) {
    const std::size_t stop = pos_ + n;
    while (pos_ < stop) {
      const std::size_t len = decodeAt(s_, pos_).length;
      // A malformed byte counts as one column, so the loop makes progress whatever the bytes are.
      pos_ += len == 0 ? 1 : len;
      if (column_ < max_) ++column_;
      else if (!result_.error) fail("the line is too long (at most " + std::to_string(max_) + " columns)", here(), here());
    }
  }

  void newline(std::size_t bytes) {
    pos_ += bytes;
    if (line_ < max_) {
      ++line_;
      column_ = 1;
    } else if (!result_.error) {
      fail("the text has too many lines (at most " + std::to_string(max_) + ")", here(), here());
    }
    space_ = true;
  }

  // Must be called after the token's bytes have been passed, since text and end come from the
  // current position. The end column is inclusive: a one-character token at column 1 spans 1 to 1.
  void push(TokenKind kind, std::size_t start, SrcPos startPos, std::int64_t natValue = 0) {
    Token t;
    t.kind = kind;
    t.text = std::string(s_.substr(start, pos_ - start));
    t.span = {startPos, {line_, column_ - 1}};
    t.offset = start;
    t.endOffset = pos_;
    t.spaceBefore = space_;
    t.natValue = natValue;
    result_.tokens.push_back(std::move(t));
    space_ = false;
  }

  void punct(TokenKind kind, std::size_t bytes) {
    const std::size_t start = pos_;
    const SrcPos startPos = here();
    advance(bytes);
    push(kind, start, startPos);
  }

  // A closing bracket that does not match the innermost open one leaves the stack as it is.
  void popBracket(char open) {
    if (!brackets_.empty() && brackets_.back() == open) brackets_.pop_back();
  }

  // `}}` closes an instance bracket only when one is open innermost; otherwise the first brace
  // closes an ordinary brace, so `{f {x}}` reads as two closing braces.
  void closeBrace() {
    if (peekByte(1) == '}' && !brackets_.empty() && brackets_.back() == 'I') {
      punct(TokenKind::RInstance, 2);
      brackets_.pop_back();
    } else if (peekByte(1) == '}' && brackets_.empty()) {
      // With nothing open, `}}` is still one instance bracket, so a stray one appears as a single
      // token.
      punct(TokenKind::RInstance, 2);
    } else {
      punct(TokenKind::RBrace, 1);
      popBracket('{');
    }
  }

  // The first failure met is the one reported (a position beyond the limit is met in the middle of
  // a token or comment, whose own failure may come after it).
  void fail(std::string message, SrcPos start, SrcPos end) {
    if (result_.error) return;
    LexError e;
    e.message = std::move(message);
    e.span = {start, end};
    result_.error = std::move(e);
  }

  // Comments nest: the depth goes up at `{-` and down at `-}`. Both opening bytes are consumed
  // first, so the minus of `{-}` cannot also serve to close it.
  void blockComment() {
    const SrcPos start = here();
    advance(2);
    // Kept so that an unterminated comment is reported at its opening rather than at the end of
    // the text.
    const SrcSpan opening{start, {line_, column_ - 1}};
    int depth = 1;
    while (depth > 0) {
      if (pos_ >= s_.size()) {
        fail("unterminated block comment", opening.start, opening.end);
        return;
      }
      const Decoded d = decodeAt(s_, pos_);
      if (d.length == 0) {
        fail("invalid UTF-8 in the text", here(), here());
        return;
      }
      if (d.cp == '\n') {
        newline(1);
      } else if (d.cp == '\r') {
        newline(peekByte(1) == '\n' ? 2 : 1);
      } else if (d.cp == '{' && peekByte(1) == '-') {
        advance(2), ++depth;
      } else if (d.cp == '-' && peekByte(1) == '}') {
        advance(2), --depth;
      } else {
        advance(d.length);
      }
    }
    space_ = true;
  }

  void lineComment() {
    // Stops before the line break, which the main loop then handles so that the line is counted in
    // one place.
    while (pos_ < s_.size() && s_[pos_] != '\n' && s_[pos_] != '\r') {
      const Decoded d = decodeAt(s_, pos_);
      if (d.length == 0) {
        fail("invalid UTF-8 in the text", here(), here());
        return;
      }
      advance(d.length);
    }
    space_ = true;
  }

  void digits() {
    while (pos_ < s_.size() && isAsciiDigit(static_cast<unsigned char>(s_[pos_]))) advance(1);
  }

  void number() {
    const std::size_t start = pos_;
    const SrcPos startPos = here();
    digits();
    bool rational = false;
    // The dot belongs to the number only when a digit follows; `1.` gives the natural 1 and then
    // the symbol `.`.
    if (peekByte(0) == '.' && peekByte(1) >= '0' && peekByte(1) <= '9') {
      advance(1);
      digits();
      rational = true;
    }
    std::int64_t exponent = 0;
    if (peekByte(0) == 'e' || peekByte(0) == 'E') {
      std::size_t j = 1;
      bool negative = false;
      if (peekByte(1) == '+' || peekByte(1) == '-') negative = peekByte(1) == '-', j = 2;
      // Nothing is consumed until a digit is seen after the `e` and optional sign, so `2e` gives
      // the natural 2 followed by the name `e`.
      if (peekByte(j) >= '0' && peekByte(j) <= '9') {
        advance(j);
        while (pos_ < s_.size() && isAsciiDigit(static_cast<unsigned char>(s_[pos_]))) {
          // Accumulation stops once the limit is passed, so a very long exponent cannot overflow;
          // the remaining digits are still consumed as part of the literal.
          if (exponent <= maxRationalExponent) exponent = exponent * 10 + (s_[pos_] - '0');
          advance(1);
        }
        if (negative) exponent = -exponent;
        rational = true;
      }
    }
    push(rational ? TokenKind::Rat : TokenKind::Nat, start, startPos);
    Token& t = result_.tokens.back();
    if (rational) {
      if (exponent > maxRationalExponent || exponent < -maxRationalExponent) {
        // Popping the token frees `t`: keep what the message needs first.
        const SrcSpan span = t.span;
        const std::string text = std::move(t.text);
        result_.tokens.pop_back();
        fail("the exponent of the rational literal '" + text + "' is out of range (at most " +
                 std::to_string(maxRationalExponent) + " either way)",
             span.start, span.end);
      }
      return;
    }
    std::int64_t value = 0;
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    for (char ch : t.text) {
      const int digit = ch - '0';
      // Tests for overflow before multiplying. With 922337203685477580 read so far, a final 7
      // gives exactly the maximum and passes; for an 8 the bound drops to 922337203685477579 and
      // the literal is refused.
      if (value > (max - digit) / 10) {
        const SrcSpan span = t.span;
        const std::string text = t.text;
        result_.tokens.pop_back();
        fail("the natural literal '" + text + "' is out of range (at most " + std::to_string(max) +
                 ")",
             span.start, span.end);
        return;
      }
      value = value * 10 + digit;
    }
    t.natValue = value;
  }

  void nameChars() {
    while (pos_ < s_.size()) {
      const Decoded d = decodeAt(s_, pos_);
      if (d.length == 0 || !isNameChar(d.cp)) break;
      advance(d.length);
    }
  }

  void name() {
    const std::size_t start = pos_;
    const SrcPos startPos = here();
    nameChars();
    const std::string_view word = s_.substr(start, pos_ - start);
    TokenKind kind = TokenKind::Name;
    if (word == "_") kind = TokenKind::Underscore;
    else if (isKeyword(word)) kind = TokenKind::Keyword;
    push(kind, start, startPos);
  }

  // Reads a hole, an annotation, a line comment or a symbol. Symbols are not split by longest
  // match: the whole run has to be known, so `x=-1` fails on `=-` while `x= -1` is accepted.
  void symbolRun() {
    const std::size_t start = pos_;
    const SrcPos startPos = here();
    const char first = s_[pos_];
    const char32_t next = peekCp(1);
    // A hole may begin with a digit, as in `?1`, whereas an annotation needs a name start after
    // its `@`.
    if (first == '?' && (isNameStart(next) || isAsciiDigit(next))) {
      advance(1);
      nameChars();
      push(TokenKind::Hole, start, startPos);
      return;
    }
    if (first == '@' && isNameStart(next)) {
      advance(1);
      nameChars();
      push(TokenKind::Annotation, start, startPos);
      return;
    }
    advance(1);
    while (pos_ < s_.size() && isSymbolChar(static_cast<unsigned char>(s_[pos_]))) {
      // `?name` and `@name` start tokens of their own.
      if ((s_[pos_] == '?' || s_[pos_] == '@') && isNameStart(peekCp(1))) break;
      advance(1);
    }
    const std::string_view run = s_.substr(start, pos_ - start);
    // Only a run made entirely of two or more dashes opens a line comment: `---` does, but `-->`
    // is looked up as a symbol and is unknown.
    if (run.size() >= 2 && run.find_first_not_of('-') == std::string_view::npos) {
      lineComment();
      return;
    }
    for (std::string_view sym : symbols) {
      if (run == sym) {
        push(TokenKind::Symbol, start, startPos);
        return;
      }
    }
    // The error is built here rather than by `fail` because it also carries the symbol itself, so
    // the rule that the first failure wins has to be checked by hand.
    if (result_.error) return;
    LexError e;
    e.unknownSymbol = true;
    e.symbol = std::string(run);
    e.message = "unknown symbol '" + e.symbol + "'";
    e.span = {startPos, {line_, column_ - 1}};
    result_.error = std::move(e);
  }

  void finish() {
    if (result_.error) {
      Token t;
      t.kind = TokenKind::Error;
      t.span = result_.error->span;
      // The offset is where lexing stopped, which can lie after the span of the error, as with an
      // unterminated comment.
      t.offset = pos_;
      t.endOffset = pos_;
      t.spaceBefore = space_;
      result_.tokens.push_back(std::move(t));
    }
    Token end;
    end.kind = TokenKind::End;
    end.span = {here(), here()};
    end.offset = s_.size();
    end.endOffset = s_.size();
    end.spaceBefore = true;
    result_.tokens.push_back(std::move(end));
    // Space after a token is known only once its successor exists, so it is filled in last. End
    // claims space before it, so the token in front of End has space after it.
    for (std::size_t i = 0; i + 1 < result_.tokens.size(); ++i)
      result_.tokens[i].spaceAfter = result_.tokens[i + 1].spaceBefore;
  }
};

}  // namespace

bool isKeyword(std::string_view word) {
  for (std::string_view k : keywords)
    if (k == word) return true;
  return false;
}

bool isReservedName(std::string_view word) {
  for (std::string_view k : reservedNames)
    if (k == word) return true;
  return false;
}

LexResult lex(std::string_view text, std::int32_t maxPosition) { return Lexer(text, maxPosition).run(); }

}  // namespace quorlan::syntax::lexer
