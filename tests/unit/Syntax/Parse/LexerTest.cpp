#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Syntax/Parse/Lexer.hpp"

namespace quorlan::syntax::lexer {
namespace {

// Tokens as "kind:text@line:column" (the End token left out), or the error.
std::string tokens(std::string_view text, std::int32_t maxPosition = maxPositionNumber) {
  const LexResult r = lex(text, maxPosition);
  std::string out;
  for (const Token& t : r.tokens) {
    if (t.kind == TokenKind::End) break;
    if (t.kind == TokenKind::Error) break;
    std::string kind;
    switch (t.kind) {
      case TokenKind::Name: kind = "name"; break;
      case TokenKind::Keyword: kind = "kw"; break;
      case TokenKind::Nat: kind = "nat"; break;
      case TokenKind::Rat: kind = "rat"; break;
      case TokenKind::Hole: kind = "hole"; break;
      case TokenKind::Annotation: kind = "ann"; break;
      case TokenKind::LInstance: kind = "{{"; break;
      case TokenKind::RInstance: kind = "}}"; break;
      default: kind = "sym"; break;
    }
    if (!out.empty()) out += " ";
    out += kind + ":" + t.text + "@" + std::to_string(t.span.start.line) + ":" +
           std::to_string(t.span.start.column);
  }
  if (r.error) {
    if (!out.empty()) out += " ";
    out += std::string(r.error->unknownSymbol ? "UNKNOWN " : "ERROR ") +
           (r.error->unknownSymbol ? r.error->symbol : r.error->message) + "@" +
           std::to_string(r.error->span.start.line) + ":" + std::to_string(r.error->span.start.column);
  }
  return out;
}

struct Case {
  std::string input;
  std::string expected;
};

TEST(Lexer, TokensAndPositions) {
  const Case cases[] = {
      // Columns count code points; a tab is one column; CRLF is one line break; a BOM is skipped.
      {"\xEF\xBB\xBFx", "name:x@1:1"},
      {"\t\xC3\xA9t\xC3\xA9 y", "name:\xC3\xA9t\xC3\xA9@1:2 name:y@1:6"},
      {"a\r\nb\rc\nd", "name:a@1:1 name:b@2:1 name:c@3:1 name:d@4:1"},
      // Identifiers: letters, digits, _ and '; `_` alone is its own token; keywords and reserved names.
      {"x' _y _ forallT Nat", "name:x'@1:1 name:_y@1:4 sym:_@1:7 kw:forallT@1:9 name:Nat@1:17"},
      // Natural and rational literals; `e` without digits after it is not part of a number.
      {"784 0.5 1e-3 2.5E2 2e 1.x", "nat:784@1:1 rat:0.5@1:5 rat:1e-3@1:9 rat:2.5E2@1:14 nat:2@1:20 "
                                    "name:e@1:21 nat:1@1:23 sym:.@1:24 name:x@1:25"},
      // Holes and annotations.
      {"?x ?3 @network", "hole:?x@1:1 hole:?3@1:4 ann:@network@1:7"},
      // Symbols as maximal runs.
      {"<=. ==. :: -> => \\x", "sym:<=.@1:1 sym:==.@1:5 sym:::@1:9 sym:->@1:12 sym:=>@1:15 sym:\\@1:18 name:x@1:19"},
      // Instance brackets, and `}}` read as two braces when an ordinary brace is open innermost.
      {"f {{i}} {g {x}}", "name:f@1:1 {{:{{@1:3 name:i@1:5 }}:}}@1:6 sym:{@1:9 name:g@1:10 sym:{@1:12 "
                          "name:x@1:13 sym:}@1:14 sym:}@1:15"},
      {"{{ {a = 1}}}", "{{:{{@1:1 sym:{@1:4 name:a@1:5 sym:=@1:7 nat:1@1:9 sym:}@1:10 }}:}}@1:11"},
      // Comments: a run of hyphens alone (the banners), nested block comments.
      {"a -- b\n" + std::string(80, '-') + "\nc", "name:a@1:1 name:c@3:1"},
      {"a {- x {- y -} z -} b", "name:a@1:1 name:b@1:21"},
      // Failures: an unknown symbol run, `-->` included; characters outside the grammar; bad UTF-8.
      {"f = 1 <> 2", "name:f@1:1 sym:=@1:3 nat:1@1:5 UNKNOWN <>@1:7"},
      {"a --> b", "name:a@1:1 UNKNOWN -->@1:3"},
      {"a ; b", "name:a@1:1 ERROR unexpected character ';'@1:3"},
      {"a \u20AC", "name:a@1:1 ERROR unexpected character '\u20AC'@1:3"},
      // Control characters and NUL are shown escaped, never raw.
      {std::string("a \0 b", 5), "name:a@1:1 ERROR unexpected character '\\x00'@1:3"},
      {"a \x01", "name:a@1:1 ERROR unexpected character '\\x01'@1:3"},
      {"a \x1B[2J", "name:a@1:1 ERROR unexpected character '\\x1b'@1:3"},
      {"a \x7F", "name:a@1:1 ERROR unexpected character '\\x7f'@1:3"},
      {"a \xC2\x85", "name:a@1:1 ERROR unexpected character '\\u0085'@1:3"},
      {"a \xFF", "name:a@1:1 ERROR invalid UTF-8 in the text@1:3"},
      {"a\n {- x", "name:a@1:1 ERROR unterminated block comment@2:2"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.input), c.expected) << c.input;
}

TEST(Lexer, LiteralLimits) {
  EXPECT_EQ(tokens("9223372036854775807"), "nat:9223372036854775807@1:1");
  EXPECT_EQ(tokens("9223372036854775808"),
            "ERROR the natural literal '9223372036854775808' is out of range (at most "
            "9223372036854775807)@1:1");
  EXPECT_EQ(tokens("1e10000 1e-10000"), "rat:1e10000@1:1 rat:1e-10000@1:9");
  EXPECT_EQ(tokens("x 1e10001"),
            "name:x@1:1 ERROR the exponent of the rational literal '1e10001' is out of range (at "
            "most 10000 either way)@1:3");
  // A literal longer than the short-string buffer: the message must still quote it whole.
  EXPECT_EQ(tokens("x = 0.0e0000000000000000100000"),
            "name:x@1:1 sym:=@1:3 ERROR the exponent of the rational literal "
            "'0.0e0000000000000000100000' is out of range (at most 10000 either way)@1:5");
}

// Lines and columns up to the limit are read; the first line or column beyond it fails the text at
// the last one that can be named, and that failure comes before any the token or comment it falls
// in would meet later. (Shown with a limit of 5; the real one is a provenance's.)
TEST(Lexer, PositionsBeyondTheLimitFail) {
  const Case cases[] = {
      {"a\nb\nc\nd\nabcd", "name:a@1:1 name:b@2:1 name:c@3:1 name:d@4:1 name:abcd@5:1"},
      {"a\nb\nc\nd\ne\nf", "name:a@1:1 name:b@2:1 name:c@3:1 name:d@4:1 name:e@5:1 ERROR the text has too many lines (at most 5)@5:2"},
      {"abcdef", "name:abcdef@1:1 ERROR the line is too long (at most 5 columns)@1:5"},
      {"a\n  12345", "name:a@1:1 nat:12345@2:3 ERROR the line is too long (at most 5 columns)@2:5"},
      {"abcd{-", "name:abcd@1:1 ERROR the line is too long (at most 5 columns)@1:5"},
      {"{- x\n\n\n\n\n", "ERROR the text has too many lines (at most 5)@5:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(tokens(c.input, 5), c.expected) << c.input;
}

TEST(Lexer, SpacingAroundDots) {
  // The parser tells field accesses (dot touching both sides) from binder dots by these flags.
  const LexResult r = lex("b.lower x . y");
  ASSERT_GE(r.tokens.size(), 6u);
  EXPECT_FALSE(r.tokens[1].spaceBefore);
  EXPECT_FALSE(r.tokens[1].spaceAfter);
  EXPECT_TRUE(r.tokens[4].spaceBefore);
  EXPECT_TRUE(r.tokens[4].spaceAfter);
  // The failure leaves an Error token at its place, then End.
  const LexResult bad = lex("a <> b");
  ASSERT_EQ(bad.tokens.size(), 3u);
  EXPECT_EQ(bad.tokens[1].kind, TokenKind::Error);
  EXPECT_EQ(bad.tokens[2].kind, TokenKind::End);
}

}  // namespace
}  // namespace quorlan::syntax::lexer
