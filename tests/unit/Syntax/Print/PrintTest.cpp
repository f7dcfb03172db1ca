/*
 * Checks the external and internal printers and the layout that turns their documents into text.
 * The external printer is held to one main rule: its output, read and elaborated again, gives an
 * equal tree, for expressions, for programs and for text broken over several lines. Equal trees
 * can still be spelled in several ways, so separate tables fix the exact spelling. Trees built by
 * hand with mkVar, mkUnsafeApp and similar calls cover relevance marks and argument lists that the
 * source texts here do not produce.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::syntax {
namespace {

using testing::describe;
using testing::exprOf;
using testing::externalText;
using testing::internalText;
using testing::parseExpr;
using testing::parseProgram;
using testing::readSourceFile;
using testing::stdOrigin;
using testing::userOrigin;

// Elaborate, print in external syntax, lay out, elaborate again: the trees must be equal.
void expectRoundTrip(const std::string& input) {
  // Trees are compared, not texts, so the printer is free to drop parentheses or fold binders. For
  // this to work, equality must not depend on source positions, as the printed text can put the
  // same token in another column.
  const Expr e = exprOf(input);
  const std::string printed = externalText(e);
  const ParseResult<Expr> again = parseExpr(printed);
  // ASSERT leaves this helper but not the caller's loop, so later inputs still run. It also guards
  // the next line: std::get<0> throws when the result holds an error.
  ASSERT_EQ(again.index(), 0u) << input << " printed as " << printed << ": " << describe(again);
  EXPECT_EQ(std::get<0>(again), e) << input << " printed as " << printed;
}

// Many rows hold parentheses that carry meaning, such as `a - (b - c)` or `(a => b) => c`, where
// dropping them would give another tree. Others hold tokens that must not touch: `- -a` printed as
// `--a` would turn into a line comment.
TEST(PrintExternal, RoundTripsEveryElaboratedForm) {
  const char* inputs[] = {
      // Names, holes, the universe and the builtin types.
      "x", "_", "?x", "Type", "Nat", "Unit -> Bool", "List Rat", "Vector Real 3", "Index 4",
      "Tensor Rat [2, 3]",
      // Literals and list literals.
      "784", "0.5", "1e-3", "2.5E2", "True", "False", "[]", "[1, 2, 3]", "[[1, 2], [3, 4]]",
      // Connectives and conditionals.
      "not a", "a and b", "a or b", "a => b", "not (a and b)", "not not a", "(a => b) => c",
      "p => q => r", "a and b or c and d", "if c then a else b", "if a then b else if c then d else e",
      "(if a then b else c) + 1", "if (if a then b else c) then d else e",
      // Arithmetic, negative and nested operands.
      "a + b", "a - b - c", "a - (b - c)", "a * (b + c) / d", "- a", "a - -b", "- -a", "-(a + b)",
      "(-a) ! i", "- xs ! i", "-(-(-a))", "a * -b",
      // Comparisons and their chains.
      "a <= b", "a < b", "a >= b", "a > b", "a == b", "a != b", "a <=. b", "a <. b", "a >=. b",
      "a >. b", "a ==. b", "a !=. b", "a <= b < c", "a >= b > c >= d", "(a < b) == c",
      "not a <= b and c",
      // Indexing, lists.
      "xs ! i", "xs ! i ! j", "xs ! (i + 1)", "x :: xs", "nil", "(x :: xs) :: ys", "1 :: 2 :: nil",
      // Builtin functions.
      "map f xs", "fold f 0 xs", "min a b", "max a b", "pow x 2", "reduceAnd True xs", "reduceOr False xs",
      "reduceAdd 0 xs", "reduceMul 1 xs", "reduceMin 0 xs", "reduceMax 0 xs", "constTensor 0 [2]",
      // Binders, folded and not.
      "forall x y . p x y", "exists (x : Rat) . x > 0", "forall x in xs . p x", "exists x y in xs . p",
      "forall x in xs . forall y in ys . p", "foreach i . f i", "foreach i j . f i j",
      "forall x . exists y . forall z . p", "forallT {n} (t : Type) . t", "forallT n . Index n",
      "forallT x {y} {z : Nat} {{i}} {{j : C}} (w : T) . u", "A -> B -> C", "(A -> B) -> C",
      "{{C}} -> B", "{{HasAdd A}} -> A -> A", "forallT {A} . {{C A}} -> A -> A",
      "\\x {y} (z : T) {{w}} {v : A} {{u : C}} -> e", "\\x -> \\y -> x", "\\_ -> 1",
      "let x = a in b", "let (x : T) = a in let y = x in y", "let x = (let y = 1 in y) in x",
      // Annotations, records, arguments of every visibility.
      "(e : T)", "e.f", "e.f.g", "(f x).y", "{f = e, g = d}", "f {a = 1}", "f { {a = 1} }",
      "f {{ {a = 1} }}", "f a {b} {{c}}", "f {g {x}}", "f {-a}", "f {{-a}}", "{a = {b = 1}}.a",
      "f (g x) (a + b)", "(\\x -> x) y", "a + (\\x -> x)", "a + \\x -> x", "(forall x . p) and q",
      "p and forall x . q", "- (f x)", "not (forall x . p)", "f (-1)", "(a + \\x -> x) + b",
      "[\\x -> x, forall y . y]", "b.lower <= x <= b.upper", "inBox {lower = 0, upper = 1} x",
  };
  for (const char* input : inputs) {
    // `{-` opens a comment: the input needs a space there, the printer adds one.
    std::string text = input;
    // Just this row is rewritten. `f {{-a}}` has the same two characters side by side but goes
    // through unchanged, so its `{{` must be taken whole before the minus is looked at.
    if (text == "f {-a}") text = "f { -a}";
    expectRoundTrip(text);
  }
}

// Fixes the spelling where several would read back to the same tree. Neighbouring binders of one
// kind fold, so `\x -> \y -> x` becomes `\x y -> x`, but `forall x` and `forall y in ys` stay
// apart because one of them ranges over a list. In `(a + \x -> x) + b` the parentheses move to the
// lambda: the left grouping needs none, while a bare lambda would take `+ b` into its body.
TEST(PrintExternal, PrintedForms) {
  const std::pair<const char*, const char*> rows[] = {
      {"- -a", "-(-a)"},
      {"a - -b", "a - -b"},
      {"f { -a}", "f { -a }"},
      {"f { {a = 1} }", "f { {a = 1} }"},
      {"forall x.p", "forall x . p"},
      {"foreach i.f i", "foreach i . f i"},
      {"(not x) or y", "not x or y"},
      {"1e-3", "0.001"},
      {"2.5E2", "250.0"},
      {"[[1, 2], [3, 4]]", "[[1, 2], [3, 4]]"},
      {"Tensor Real [784]", "Tensor Rat [784]"},
      {"\\x -> \\y -> x", "\\x y -> x"},
      {"forallT {n} . forallT (t : Type) . t", "forallT {n} (t : Type) . t"},
      {"forall x . forall y in ys . p", "forall x . forall y in ys . p"},
      {"a <= b < c", "a <= b and b < c"},
      {"(a + \\x -> x) + b", "a + (\\x -> x) + b"},
      {"(e : T)", "(e : T)"},
      {"x.f", "x.f"},
  };
  for (const auto& [input, printed] : rows) EXPECT_EQ(externalText(exprOf(input)), printed) << input;
}

TEST(PrintExternal, LongExpressionsBreakAndStillReparse) {
  const std::string input =
      "forall x . someLongFunctionName x (anotherFunction x y) and yetAnotherPredicate (x + 12345) "
      "<= somethingElse * 2 or foo (bar baz) [1, 2, 3, 4, 5] {implicitArgument} {{instanceArgument}}";
  const Expr e = exprOf(input);
  const std::string printed = externalText(e);
  // Makes sure that the text did break; on a single short line the checks below would show nothing
  // about breaking.
  EXPECT_NE(printed.find('\n'), std::string::npos) << printed;
  // Walks the lines by hand. On the last line find returns npos, which min cuts down to the text
  // length, and start then passes the end: in "ab\ncd" the lines span 0-2 and 3-5, and start ends
  // at 6.
  for (std::size_t start = 0; start < printed.size();) {
    const std::size_t end = std::min(printed.find('\n', start), printed.size());
    EXPECT_LE(end - start, 80u) << printed;
    start = end + 1;
  }
  // readExpr treats line breaks as blanks, so the broken text must give the same tree as the
  // single line did.
  const ParseResult<Expr> again = parseExpr(printed);
  ASSERT_EQ(again.index(), 0u) << printed << ": " << describe(again);
  EXPECT_EQ(std::get<0>(again), e) << printed;
}

// Prints each declaration, lays it out, joins them with blank lines and reads the text back.
void expectProgramRoundTrip(const std::string& text, const Origin& origin) {
  // Both readings use the same origin because names carry it: the internal form of a user's `n` is
  // `User.n`, so another origin could make the trees differ.
  const ParseResult<GenericProg<Expr>> prog = parseProgram(text, origin);
  ASSERT_EQ(prog.index(), 0u) << describe(prog);
  std::string printed;
  // A laid out declaration has no line break at its end. Without the added ones, the next
  // declaration would continue on its last line.
  for (const GenericDecl<Expr>& d : std::get<0>(prog)) printed += layoutAsText(printExternal(d)) + "\n\n";
  const ParseResult<GenericProg<Expr>> again = parseProgram(printed, origin);
  ASSERT_EQ(again.index(), 0u) << printed << describe(again);
  // The sizes must agree before the loop, which indexes both programs with one counter.
  ASSERT_EQ(std::get<0>(again).size(), std::get<0>(prog).size());
  for (std::size_t i = 0; i < std::get<0>(prog).size(); ++i)
    EXPECT_EQ(std::get<0>(again)[i], std::get<0>(prog)[i]) << printed;
}

TEST(PrintExternal, ProgramsReparseDeclarationByDeclaration) {
  // A whole library file from the source tree, read under the library's origin. The program after
  // it mixes annotated signatures, type synonyms with and without parameters, a record and a
  // property whose body spans several lines.
  expectProgramRoundTrip(readSourceFile("tests/unit/Syntax/data/std.qlx"), stdOrigin());
  expectProgramRoundTrip(
      "@network\nclassifier : Tensor Rat [784] -> Tensor Rat [10]\n\n"
      "@parameter(infer=True)\nn : Nat\n\n"
      "@dataset\nimages : Vector (Tensor Rat [784]) n\n\n"
      "@parameter\nepsilon : Rat\n\n"
      "@postulate\naxiom : Bool\n\n"
      "type Image = Tensor Rat [784]\n\n"
      "type Vec (k : Nat) t = Vector t k\n\n"
      "record Box = { lower : Rat, upper : Rat }\n\n"
      "inBox : Box -> Rat -> Bool\ninBox b v = b.lower <= v <= b.upper\n\n"
      "@property\nrobust : Vector Bool n\nrobust = foreach k . forall (x : Image) .\n"
      "  inBox {lower = 0, upper = 1} (x ! 0) and - epsilon <= x ! 1 - images ! k ! 1 <= epsilon =>\n"
      "    classifier x ! 0 >= classifier x ! 1\n",
      userOrigin());
}

TEST(PrintExternal, Declarations) {
  const ParseResult<GenericProg<Expr>> prog = parseProgram(
      "@parameter(infer=True)\nn : Nat\n@property\np : Bool\np = True\n"
      "type Vec (k : Nat) = Vector Rat k\nrecord Box = { lower : Rat, upper : Rat }\n"
      "f : Nat -> Nat\nf = \\x -> x\n");
  ASSERT_EQ(prog.index(), 0u) << describe(prog);
  const auto& decls = std::get<0>(prog);
  // The nine source lines make five declarations, since annotations, signature and definition line
  // are joined: `@property`, `p : Bool` and `p = True` are one.
  ASSERT_EQ(decls.size(), 5u);
  EXPECT_EQ(layoutAsText(printExternal(decls[0])), "@parameter(infer=True)\nn : Nat");
  EXPECT_EQ(layoutAsText(printExternal(decls[1])), "@property\np : Bool\np = True");
  // A type synonym with a parameter prints as a signature and a definition, with the parameter's
  // type moved into `Nat -> Type`. The program test above relies on this pair reading back as the
  // declaration written with `type`.
  EXPECT_EQ(layoutAsText(printExternal(decls[2])), "Vec : Nat -> Type\nVec (k : Nat) = Vector Rat k");
  EXPECT_EQ(layoutAsText(printExternal(decls[3])), "record Box = { lower : Rat, upper : Rat }");
  // A leading lambda moves to the left of the equals sign, where its binders become parameters.
  EXPECT_EQ(layoutAsText(printExternal(decls[4])), "f : Nat -> Nat\nf x = x");

  // Continuation lines of a long declaration are indented, so the text reads back.
  const ParseResult<GenericProg<Expr>> longDecl = parseProgram(
      "p : Bool\np = someVeryLongPredicateName argumentNumberOne argumentNumberTwo and anotherPredicate "
      "argumentNumberThree\n");
  ASSERT_EQ(longDecl.index(), 0u);
  // A continuation line at column 1 would be taken for the start of a new declaration.
  const std::string text = layoutAsText(printExternal(std::get<0>(longDecl)[0]));
  EXPECT_NE(text.find("\n  "), std::string::npos) << text;
}

TEST(PrintInternal, ShowsTheTreeAsItIs) {
  // `Bool` is elaborated to a tensor type with an empty shape. The external printer turns it back
  // into `Bool`, so the internal one is where the shape can be seen.
  EXPECT_EQ(internalText(exprOf("Bool")), "TensorType BoolType (Nil {NatType})");
  EXPECT_EQ(internalText(exprOf("\\x {y} -> x")), "\\(x : _) -> \\{y : _} -> x");
  // The quantifier becomes an arrow with an implicit binder, and the type left out in the source
  // shows as `_`.
  EXPECT_EQ(internalText(exprOf("forallT {n} . Index n -> Nat")), "{n : _} -> IndexType n -> NatType");
  EXPECT_EQ(internalText(exprOf("(A -> B) -> C")), "(A -> B) -> C");
  EXPECT_EQ(internalText(exprOf("e.f")), "e.f");

  // Irrelevant arguments and binders are marked with a dot; show forms keep their payloads.
  const Expr f = mkVar(noProvenance, "f");
  const Expr x = mkVar(noProvenance, "x");
  // Dot and braces are independent marks: `.{f}` is irrelevant and implicit, `x` is neither. The
  // flag passed to Implicit leaves no trace, as this argument has true and the binder below has
  // false, yet both print with plain braces. The payload AddNat stays next to its builtin.
  const Expr e = mkUnsafeApp(mkBuiltin(noProvenance, Add{AddDomain::AddNat}),
                             {NamedArg{noProvenance, Implicit(true), Irrelevant, f}, NamedArg{noProvenance, Explicit, Relevant, x}});
  EXPECT_EQ(internalText(e), "(Add AddNat) .{f} x");
  const NamedBinder b{noProvenance, mkDefaultBinderDisplayForm(Name("n")), Implicit(false), Irrelevant,
                      mkUniverse(noProvenance)};
  EXPECT_EQ(layoutAsText(printInternal(b)), ".{n : Type}");
  // The external form of the same binder shows the name alone; the dot and the type are left out
  // although the tree holds them.
  EXPECT_EQ(layoutAsText(printExternal(b)), "{n}");
  EXPECT_EQ(layoutAsText(printInternal(NamedArg{noProvenance, Instance(false), Relevant, x})), "{{x}}");
  EXPECT_EQ(layoutAsText(printExternal(NamedArg{noProvenance, Implicit(false), Relevant, x})), "{x}");

  const ParseResult<GenericProg<Expr>> prog = parseProgram("@parameter(infer=True)\nn : Nat\n");
  ASSERT_EQ(prog.index(), 0u);
  EXPECT_EQ(layoutAsText(printInternal(std::get<0>(prog)[0])), "@parameter(infer=True)\nUser.n : NatType");
}

TEST(PrintExternal, TreesNotFromTheParserStillPrint) {
  // An operator builtin whose explicit arguments are not its operands prints as its name applied.
  const Expr a = mkVar(noProvenance, "a");
  // `+` needs two operands to stand between, and this application has one.
  const Expr plusOne = mkUnsafeApp(mkBuiltin(noProvenance, AddTC{}), {NamedArg{noProvenance, Explicit, Relevant, a}});
  EXPECT_EQ(externalText(plusOne), "(+) a");
  // The binder displays no name, so `_` takes its place. A plain arrow could not show that the
  // argument is implicit, hence the quantifier form.
  const Expr implicitPi = mkPi(noProvenance, NamedBinder{noProvenance, {OnlyType{}, false}, Implicit(false), Relevant, a}, a);
  EXPECT_EQ(externalText(implicitPi), "forallT {_ : a} . a");
  EXPECT_EQ(externalText(mkBuiltin(noProvenance, NatLiteral{-5})), "-5");
  // As an argument the negative literal needs parentheses: `f -5` would read as a subtraction.
  EXPECT_EQ(externalText(mkUnsafeApp(mkVar(noProvenance, "f"),
                                     {NamedArg{noProvenance, Explicit, Relevant, mkBuiltin(noProvenance, NatLiteral{-5})}})),
            "f (-5)");
}

TEST(LayoutAsText, Contract) {
  using platform::annotate;
  using platform::group;
  using platform::line;
  using platform::nest;
  using platform::text;
  // A line break outside a group breaks, with no indentation at the outermost level and no final
  // line break.
  EXPECT_EQ(layoutAsText(text("a") + line() + text("b")), "a\nb");
  // nest indents the lines that begin inside it, so `a`, already on the first line, stays at
  // column 0.
  EXPECT_EQ(layoutAsText(nest(2, text("a") + line() + text("b"))), "a\n  b");
  // A group that fits stays on one line; one wider than 80 columns breaks.
  EXPECT_EQ(layoutAsText(group(text("a") + line() + text("b"))), "a b");
  // On one line this would take 50 + 1 + 40 = 91 columns.
  EXPECT_EQ(layoutAsText(group(text(std::string(50, 'x')) + line() + text(std::string(40, 'y')))),
            std::string(50, 'x') + "\n" + std::string(40, 'y'));
  // Annotations leave no trace.
  EXPECT_EQ(layoutAsText(annotate(std::string("colour"), text("a")) + text("b")), "ab");
}

}  // namespace
}  // namespace quorlan::syntax
