/*
 * Feeds source text to the expression and program readers and compares the outcome, tree or error,
 * with a literal string. Expressions are read and elaborated by exprOf, printed in internal form
 * and folded to one line, so the layout width has no influence on the result. Programs stop at the
 * raw parse, where shape condenses the declarations into a short summary and describe renders an
 * error. The cases sit in tables, and a failed comparison prints the input text, which identifies
 * the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::syntax {
namespace {

using testing::describe;
using testing::exprOf;
using testing::internalText;
using testing::userOrigin;

// The internal text on one line, whatever the layout broke.
std::string oneLine(const std::string& s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == '\n' || c == ' ') {
      space = true;
      continue;
    }
    // A run of blanks is remembered and written as one space before the next visible character.
    // Leading blanks vanish because out is still empty, trailing ones because no character
    // follows: "\n a\n  b " gives "a b".
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

// The expected internal text is compared after oneLine, so it must hold single spaces and no line
// breaks, even for a tree the printer would spread over several lines.
struct Row {
  const char* input;
  const char* internal;
};

// The parentheses of the internal form show how the operators bind. `a - b - c` groups to the
// left, `::` and `=>` to the right, and `not a <= b and c` negates the comparison but stops before
// `and`. A comparison chain becomes a conjunction that repeats its middle operand, and a
// quantifier body reaches as far right as it can, so `p and forall x . q x and r` takes `r` into
// the body.
TEST(Parser, PrecedenceAndAssociativity) {
  const Row rows[] = {
      {"a + b * c", "AddTC a (MulTC b c)"},
      {"a - b - c", "SubTC (SubTC a b) c"},
      {"a * b / c", "DivTC (MulTC a b) c"},
      {"a :: b :: nil", "Cons a (Cons b Nil)"},
      {"p => q => r", "Implies p (Implies q r)"},
      {"a or b and c", "Or a (And b c)"},
      {"A -> B -> C", "A -> B -> C"},
      {"(A -> B) -> C", "(A -> B) -> C"},
      {"not a <= b and c", "And (Not ((CompareTC Le) a b)) c"},
      {"- xs ! i", "NegTC (AtTC xs i)"},
      {"f x ! i", "AtTC (f x) i"},
      {"\\x -> x + 1", "\\(x : _) -> AddTC x (FromNatTC 1)"},
      {"if c then a else b + 1", "If c a (AddTC b (FromNatTC 1))"},
      {"b.lower <= x <= b.upper", "And ((CompareTC Le) b.lower x) ((CompareTC Le) x b.upper)"},
      {"f {n} {{i}} x", "f {n} {{i}} x"},
      {"inBox {lower = 0, upper = 1} x", "inBox {lower = FromNatTC 0, upper = FromNatTC 1} x"},
      {"forall x y in xs . p",
       "(QuantifyInList Forall) (\\(x : _) -> (QuantifyInList Forall) (\\(y : _) -> p) xs) xs"},
      {"foreach i. f i", "ForeachTC (\\(i : _) -> f i)"},
      {"forall x.p", "(QuantifierTC Forall) (\\(x : _) -> p)"},
      {"x.f.g", "x.f.g"},
      {"(f x).y", "(f x).y"},
      {"(x : Rat)", "TypeAnn (TensorType RatType (Nil {NatType})) x"},
      {"1e-3", "FromRatTC 0.001"},
      {"2.5E2", "FromRatTC 250.0"},
      {"[]", "VecLiteralTC {_} {_} {0}"},
      {"[[1, 2], [3, 4]]",
       "VecLiteralTC {_} {_} {2} (VecLiteralTC {_} {_} {2} (FromNatTC 1) (FromNatTC 2)) "
       "(VecLiteralTC {_} {_} {2} (FromNatTC 3) (FromNatTC 4))"},
      {"a + \\x -> x", "AddTC a (\\(x : _) -> x)"},
      {"p and forall x . q x and r", "And p ((QuantifierTC Forall) (\\(x : _) -> And (q x) r))"},
      {"{{C}} -> B", "{{C}} -> B"},
      {"if if a then b else c then d else e", "If (If a b c) d e"},
      {"let x = 1 in x", "let (x : _) = FromNatTC 1 in x"},
  };
  // An input that cannot be read is reported by exprOf, which then returns a hole, so the
  // remaining rows still run.
  for (const Row& r : rows) EXPECT_EQ(oneLine(internalText(exprOf(r.input))), r.internal) << r.input;
}

// Number of declarations of a program, or the error.
std::string shape(const std::string& text) {
  // A result holds the value at index 0 and the error at index 1. The error text is returned in
  // place of the summary, so a failed parse shows in the caller's comparison.
  const ParseResult<RawProg> r = readAndParseProg(userOrigin(), text);
  if (r.index() == 1) return describe(r);
  std::string out;
  for (const RawDecl& d : std::get<0>(r).decls) {
    if (!out.empty()) out += " ";
    std::visit(
        [&](const auto& x) {
          using X = std::decay_t<decltype(x)>;
          // `=` is added when a definition line was joined to the signature: f with two
          // annotations and no definition gives `2@f`, a defined g without annotations gives
          // `0@g=`.
          if constexpr (std::is_same_v<X, RawFunctionDecl>) {
            out += std::to_string(x.annotations.size()) + "@" + x.name.name + (x.definition ? "=" : "");
          } else if constexpr (std::is_same_v<X, RawTypeDecl>) {
            out += "type " + x.name.name;
          } else if constexpr (std::is_same_v<X, RawRecordDecl>) {
            out += "record " + x.name.name;
          } else {
            // Annotations without a declaration have no name, hence a bare count such as `1@`. A
            // further alternative of RawDecl would land here too, and would need an annotations
            // member to compile.
            out += std::to_string(x.annotations.size()) + "@";
          }
        },
        d);
  }
  return out;
}

TEST(Parser, LayoutGroupsAnnotationsSignaturesAndDefinitions) {
  // Annotations go with the next signature, a signature with the definition line after it;
  // continuation lines are indented; annotations with nothing after them are kept for the
  // elaborator to report.
  EXPECT_EQ(shape("@network\n@dataset\nf : A\n  -> B\n\ng : A\ng x =\n  x\n\nh : A\n@property\n"),
            "2@f 0@g= 0@h 1@");
  // shape writes no annotation count for types and records, so the `@property` before U leaves no
  // trace, but it must not appear as a separate `1@` either.
  EXPECT_EQ(shape("type T = Nat\nrecord R = { a : Nat, b : Rat }\n@property\ntype U = T\n"),
            "type T record R type U");
  // Text without declarations is a successful, empty program; an error would come back as its
  // message.
  EXPECT_EQ(shape(""), "");
  EXPECT_EQ(shape("-- only a comment\n{- and a block -}\n"), "");
}

// Lines and columns in the expected text count from 1, and a range includes its last column: in `f
// = 1 <> 2` the symbol covers 7-8.
struct ErrorRow {
  const char* text;
  const char* expected;  // showParseError
};

// An unfinished expression is reported just past its last character: `f = (1 +` is eight
// characters long, so the error sits at column 9. The wording depends on what follows, the end of
// the input or another declaration. Missing names are reported at the binder's keyword. The byte
// C3 opens a two-byte UTF-8 sequence, which the line break after it cannot complete.
TEST(Parser, ErrorsOfTheParserAndTheLexer) {
  const ErrorRow rows[] = {
      {"f : Nat\nf = (1 +)\n",
       "RawParseError \"Error in spec.qlx:2:9: unexpected ')'; expected an expression\""},
      {"f : Nat\nf = (1 +\n", "RawParseError \"Error in spec.qlx:2:9: unexpected end of input; expected an expression\""},
      {"f : Nat\nf = 1 +\ng : Nat\n",
       "RawParseError \"Error in spec.qlx:2:8: unexpected end of the declaration; expected an expression\""},
      {"f : Nat\nf = 1 {- x\n", "RawParseError \"Error in spec.qlx:2:7: unterminated block comment\""},
      {"f : Nat\nf = \xC3\n", "RawParseError \"Error in spec.qlx:2:5: invalid UTF-8 in the text\""},
      {"f : Nat\nf = 18446744073709551616\n",
       "RawParseError \"Error in spec.qlx:2:5: the natural literal '18446744073709551616' is out of range "
       "(at most 9223372036854775807)\""},
      {"g = 1\n", "RawParseError \"Error in spec.qlx:1:1: the definition of 'g' has no signature before it\""},
      {"f : Nat\nf = 1\nf = 2\n",
       "RawParseError \"Error in spec.qlx:3:1: a second definition line for 'f': a declaration has at most one\""},
      {"@property p : Bool\n",
       "RawParseError \"Error in spec.qlx:1:11: unexpected 'p'; expected a line break: an annotation stands "
       "alone on its line\""},
      {"@proprety\np : Bool\n", "RawParseError \"Error in spec.qlx:1:1: unknown annotation '@proprety'\""},
      {"Nat : Type\n", "RawParseError \"Error in spec.qlx:1:1: 'Nat' is a reserved word and cannot be declared\""},
      {"f : forall Real . x\n",
       "RawParseError \"Error in spec.qlx:1:12: 'Real' is a reserved word and cannot be bound\""},
      {" f : Nat\n", "RawParseError \"Error in spec.qlx:1:2: unexpected indentation: a declaration starts at column 1\""},
      {"f : Nat\nf = 1 <> 2\n", "UnknownSymbol at spec.qlx:2:7-8 \"<>\""},
      {"f = 1 <> 2\n", "UnknownSymbol at spec.qlx:1:7-8 \"<>\""},
      {"p = forall . True\n", "MissingVariableNames at spec.qlx:1:5-10 \"forall\""},
      {"p : T\np = \\ -> 1\n", "MissingVariableNames at spec.qlx:2:5 \"\\\\\""},
      {"p : T\np = let = 1 in 2\n", "MissingVariableNames at spec.qlx:2:5-7 \"let\""},
      {"p : T\np = forallT {n} . foreach . 1\n", "MissingVariableNames at spec.qlx:2:19-25 \"foreach\""},
      {"p : T\np = forall {x} . 1\n", "RawParseError \"Error in spec.qlx:2:12: unexpected '{'; expected a variable name\""},
      {"p : T\np = {{C}}\n",
       "RawParseError \"Error in spec.qlx:2:10: unexpected end of input; expected '->' after an instance argument type\""},
      // The first failure in the text wins, whether the lexer's or the parser's.
      {"f : Nat\nf = (1 +)\ng : Nat\ng = 1 <> 2\n",
       "RawParseError \"Error in spec.qlx:2:9: unexpected ')'; expected an expression\""},
  };
  // describe turns a good parse into `success`, so an input accepted by mistake fails the same
  // comparison.
  for (const ErrorRow& r : rows)
    EXPECT_EQ(describe(readAndParseProg(userOrigin(), r.text)), r.expected) << r.text;
}

TEST(Parser, ReadExprHasNoLayoutRuleAndNoFile) {
  // In a program, `y` at column 1 would open a new declaration; here the line break is a mere
  // blank and the text is one expression.
  const ParseResult<RawExprPtr> ok = readExpr("f x\ny");
  ASSERT_EQ(ok.index(), 0u) << describe(ok);
  EXPECT_EQ(describe(readExpr("(1 +)")), "RawParseError \"Error in 1:5: unexpected ')'; expected an expression\"");
  EXPECT_EQ(describe(readExpr("")), "RawParseError \"Error in 1:1: unexpected end of input; expected an expression\"");
  // The reader insists on reaching the end of the input, so it cannot stop after the complete
  // expression `a b`.
  EXPECT_EQ(describe(readExpr("a b )")),
            "RawParseError \"Error in 1:5: unexpected ')'; expected an operator or the end of input\"");
}

}  // namespace
}  // namespace quorlan::syntax
