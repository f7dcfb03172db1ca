// The Rocq expression compiler and builtin tables on hand-built decidability expressions: the text
// of each expression, the imports it needs, and the errors of what cannot be printed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/ProverTestBuilders.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Rocq/Compile.hpp"
#include "Backend/Rocq/Dependency.hpp"
#include "Compile/Error.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Stack.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::rocq {
namespace {

using namespace prover_test;

using L = Library;
using syntax::BinderDisplayForm;
using syntax::ComparisonOp;
using syntax::Explicit;
using syntax::Quantifier;
using syntax::Relevant;
using testing_support::RecordingLogger;

DExpr ty(syntax::BuiltinType t) { return bi(DecidabilityBuiltin(t)); }

// The binder's type is fixed to the free variable `T`, and `named` without further arguments makes
// a binder that prints as its bare name. That is why the expected texts read `fun x y => x` and
// `forall x, P x`, with no type shown.
DExpr lam(const std::string& x, DExpr body) { return DExpr::Lam(noProvenance, named(x, fv("T")), std::move(body)); }
// Builds a literal in the form the compiler accepts: two inserted implicit arguments first, then
// one explicit argument per element. The two implicits are there even for an empty list, so
// `vectorLiteral({})` prints `[tuple ]`, while a bare `VectorLiteral` is rejected as malformed in
// the error table.
DExpr vectorLiteral(std::vector<DExpr> elements) {
  // The element type and the length, as the type checker inserts them.
  std::vector<DArg> args{im(fv("A"), true), im(fv("n"), true)};
  // `elements` is the function's own copy, so moving out of it leaves the caller's expressions
  // untouched.
  for (DExpr& e : elements) args.push_back(ex(std::move(e)));
  return app(con(syntax::VectorLiteral{}), std::move(args));
}

// Text and dependencies of one compiled expression, both taken from the same document.
struct Compiled {
  std::string text;
  DependencySet deps;
};

// Each call gets its own logger and compiler, so no case can depend on the one before it. The
// dependencies are read back out of the finished document, so a dependency counts only if it is
// attached to some part of what is printed.
Compiled compile(const DExpr& e) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  RocqCompiler compiler(logger);
  RocqDoc d = compiler.compileExpr(e);
  return {platform::layoutAsText(d), collectDependencies(d)};
}

// Turns the way compilation fails into a string, so that the error table can compare plain texts.
// The two catch branches stay distinguishable: a `DeveloperError` gives its bare text, a
// `CompileError` holding a `DevError` gets the prefix `DevError: `. Any other `CompileError`
// becomes one fixed string, and a successful compile gives `<no error>`, so an expression that
// unexpectedly compiles shows up as a mismatch. Exceptions of other types pass through and fail
// the test.
std::string errorOf(const DExpr& e) {
  try {
    compile(e);
  } catch (const platform::DeveloperError& err) {
    return platform::layoutAsText(err.doc());
  } catch (const CompileError& err) {
    if (const auto* dev = err.as<errors::DevError>()) return "DevError: " + platform::layoutAsText(dev->doc);
    return "other compile error";
  }
  return "<no error>";
}

// One row of the text table. `what` only labels a failure, and `deps` is the complete set
// expected, so a superfluous import fails the row just as a missing one does.
struct Case {
  const char* what;
  DExpr expr;
  const char* text;
  DependencySet deps;
};

TEST(RocqExprTest, TextAndDependencies) {
  const DExpr f = fv("f"), g = fv("g"), x = fv("x"), a = fv("a"), b = fv("b"), c = fv("c"), P = fv("P");
  // A dependency set is a bit mask, so the empty set is 0 and sets are joined with `|`.
  const DependencySet none = 0;
  const DependencySet ssrbool = dependencyBit(L::MathcompSsreflectSsrbool);
  const DependencySet tensor = dependencyBit(L::QuorlanTensor);
  const DependencySet tuple = dependencyBit(L::MathcompSsreflectTuple);
  const DependencySet ssrnat = dependencyBit(L::MathcompSsreflectSsrnat);
  // Expected wherever a rational literal such as `1 / 2 : R` is printed: two libraries and the
  // ring scope. A tensor of such literals adds only the tuple library to it.
  const DependencySet ratLiteral = dependencySet(
      {RequireImport(L::MathcompRealsReals), RequireImport(L::MathcompAlgebraSsralg), Open(Scope::RingScope)});
  // Comparisons by order open a scope, whereas the equality set below opens none. The rows add
  // what the operand type needs, for example `ssrnat` for indices, or the tensor library and the
  // `DefaultTupleProdOrder` module for the pointwise tensor order.
  const DependencySet order = dependencySet(
      {RequireImport(L::MathcompSsreflectSsrbool), RequireImport(L::MathcompSsreflectOrder), Open(Scope::OrderScope)});
  const DependencySet equality = dependencySet({RequireImport(L::MathcompSsreflectSsrbool), RequireImport(L::MathcompSsreflectEqtype)});
  // `bv(0)` means the nearest enclosing binder, so this term makes sense only as the body of a
  // lambda. Under `lam("x", ...)` it prints as `P x`.
  const DExpr pOfX = app(P, {ex(bv(0))});
  // Shared by the rows that put a quantifier in an arrow domain, a conjunction or an argument,
  // where it has to appear in parentheses.
  const DExpr forallX = quantify(Quantifier::Forall, lam("x", pOfX));
  // Bound variables count binders outwards from 0, so `bv(1)` under `x` and then `y` is `x`.
  // Inserted implicits vanish from the text, while user-written ones print as `{A}` and push `if`
  // out of its notation into `if_expr {A} c x y`. A missing operand prints as `_`, as in `a + _`.
  // Operands of equal level get parentheses, as in `a +%t (b +%t c)`, but a tighter operator does
  // not, as in `a || b && c`. A negative rational keeps its sign outside the parentheses and drops
  // a denominator of 1: -3/4 gives `-(3) / 4 : R` and -2 gives `-(2) : R`.
  std::vector<Case> cases{
      {"universe 0", DExpr::Universe(noProvenance, UniverseLevel(0)), "Type", none},
      {"boolean type", ty(syntax::BoolType{}), "bool", none},
      {"proposition type", dfn(decidability::PropType{}), "Prop", none},
      {"true proposition", dfn(decidability::PropTrue{}), "True", none},
      {"lambda", lam("x", lam("y", bv(1))), "fun x y => x", none},
      {"lambda argument", app(f, {ex(lam("x", lam("y", bv(1))))}), "f (fun x y => x)", none},
      {"arrow", arrow(fv("A"), fv("B")), "A -> B", none},
      {"implicit arrow", arrow(fv("A"), fv("B"), syntax::Implicit(false)), "{A} -> B", none},
      {"arrow domain that is an arrow", arrow(arrow(fv("A"), fv("B")), fv("C")), "(A -> B) -> C", none},
      {"arrow domain that is a quantifier", arrow(forallX, fv("C")), "(forall x, P x) -> C", none},
      {"only inserted arguments", app(f, {im(fv("A"), true)}), "f", none},
      {"user-written implicit", app(f, {im(fv("A"), false), ex(x)}), "f {A} x", none},
      {"application argument", app(f, {ex(app(g, {ex(x)}))}), "f (g x)", none},
      {"let argument", app(f, {ex(DExpr::Let(noProvenance, fv("e"), named("y", fv("T")), bv(0)))}),
       "f (let y := e in y)", none},
      {"notation with one argument", app(fn(syntax::Add{syntax::AddDomain::AddNat}), {ex(a)}), "a + _",
       dependencySet({RequireImport(L::MathcompAlgebraSsralg), Open(Scope::RingScope)})},
      {"tensor addition", app2(fn(syntax::Add{syntax::AddDomain::AddRatTensor}), a, b), "a +%t b",
       dependencySet({RequireImport(L::QuorlanTensor), Open(Scope::TensorScope)})},
      {"natural addition", app2(fn(syntax::Add{syntax::AddDomain::AddNat}), a, b), "a + b",
       dependencySet({RequireImport(L::MathcompAlgebraSsralg), Open(Scope::RingScope)})},
      {"nested additions", app2(fn(syntax::Add{syntax::AddDomain::AddRatTensor}), a,
                                app2(fn(syntax::Add{syntax::AddDomain::AddRatTensor}), b, c)),
       "a +%t (b +%t c)", dependencySet({RequireImport(L::QuorlanTensor), Open(Scope::TensorScope)})},
      {"and under or", app2(fn(syntax::Or{}), a, app2(fn(syntax::And{}), b, c)), "a || b && c", none},
      {"index comparison", app2(fn(syntax::CompareIndex{ComparisonOp::Le}), fv("i"), fv("j")), "i <= j :> nat",
       order | ssrnat},
      {"rational tensor order", app2(fn(syntax::CompareRatTensorPointwise{ComparisonOp::Le}), a, b), "a <= b",
       order | tensor | dependencyBit(Import(Module::DefaultTupleProdOrder))},
      {"rational tensor equality", app2(dfn(decidability::PropCompareRatTensorPointwise{ComparisonOp::Eq}), a, b),
       "a == b", equality | tensor},
      {"natural inequality", app2(fn(syntax::CompareNat{ComparisonOp::Ne}), a, b), "a != b", equality | ssrnat},
      {"natural literal", natLit(5), "5%N", ssrnat},
      {"index literal", con(syntax::IndexLiteral{3}), "3",
       dependencySet({RequireImport(L::MathcompAlgebraSsralg), RequireImport(L::MathcompSsreflectFintype),
                      RequireImport(L::MathcompAlgebraZmodp), Open(Scope::RingScope)})},
      {"rational 1/2", ratTensor({}, {mpq_class(1, 2)}), "1 / 2 : R", ratLiteral},
      {"rational 3", ratTensor({}, {mpq_class(3)}), "3 : R", ratLiteral},
      {"rational -3/4", ratTensor({}, {mpq_class(-3, 4)}), "-(3) / 4 : R", ratLiteral},
      {"rational -2", ratTensor({}, {mpq_class(-2)}), "-(2) : R", ratLiteral},
      {"rational beyond a machine integer", ratTensor({}, {mpq_class("-123456789012345678901234567890/7")}),
       "-(123456789012345678901234567890) / 7 : R", ratLiteral},
      {"rational tensor", ratTensor({2}, {mpq_class(1, 2), mpq_class(1)}), "[tuple 1 / 2 : R; 1 : R]",
       ratLiteral | tuple},
      {"empty vector literal", vectorLiteral({}), "[tuple ]", tuple},
      {"vector of naturals", vectorLiteral({natLit(1), natLit(2)}), "[tuple 1%N; 2%N]", tuple | ssrnat},
      {"vector type", app(ty(syntax::VectorType{}), {ex(ty(syntax::NatType{})), ex(natLit(3))}), "3%N.-tuple nat",
       tuple | ssrnat},
      {"vector type over tensors",
       app(ty(syntax::VectorType{}),
           {ex(app(ty(syntax::TensorType{}), {ex(ty(syntax::RatType{})), ex(con(syntax::Nil{}))})), ex(fv("n"))}),
       "n.-tuple (tensor R nil)", tuple | tensor | dependencyBit(L::MathcompRealsReals)},
      {"if", app(fn(syntax::If{}), {ex(c), ex(x), ex(fv("y"))}), "if c then x else y", ssrbool},
      {"if with a user implicit", app(fn(syntax::If{}), {im(fv("A"), false), ex(c), ex(x), ex(fv("y"))}),
       "if_expr {A} c x y", ssrbool},
      {"index quantifier",
       app(dfn(decidability::PropQuantifyIndex{Quantifier::Forall}), {im(fv("n"), true), ex(lam("i", fv("b")))}),
       "forallIndex (fun i => b)", dependencyBit(L::QuorlanUtils)},
      {"existential tensor quantifier", quantify(Quantifier::Exists, lam("x", fv("b"))), "exists x, b", none},
      {"conjunction of a quantifier", app2(dfn(decidability::PropAnd{}), forallX, fv("Q")), "(forall x, P x) /\\ Q",
       none},
      {"quantifier argument", app(fv("F"), {ex(forallX)}), "F (forall x, P x)", none},
      {"disjunction of a negation", app2(dfn(decidability::PropOr{}), app(dfn(decidability::PropNot{}), {ex(a)}), b),
       "~ a \\/ b", none},
      {"type annotation", app2(bi(DecidabilityBuiltin(syntax::DerivedFunction(syntax::TypeAnn{}))), fv("T"), x),
       "x : T", none},
      {"type annotation argument",
       app(f, {ex(app2(bi(DecidabilityBuiltin(syntax::DerivedFunction(syntax::TypeAnn{}))), fv("T"), x))}),
       "f (x : T)", none},
      {"stack", app(fn(syntax::StackTensor{}), {ex(a), ex(b)}), "stack [tuple a; b]", tensor | tuple},
      {"tensor lookup", app2(fn(syntax::AtTensor{}), fv("v"), fv("i")), "tnth v i", tuple},
      {"cons", app2(con(syntax::Cons{}), x, fv("xs")), "x :: xs", dependencyBit(L::MathcompSsreflectSeq)},
      {"cons with four arguments", app(con(syntax::Cons{}), {ex(a), ex(b), ex(c), ex(x)}), "cons a b c x",
       dependencyBit(L::MathcompSsreflectSeq)},
      {"sum of a tensor", app(fn(syntax::ReduceAddRatTensor{}), {ex(fv("t"))}), "reduceAdd t", tensor},
      {"constant tensor", app(fn(syntax::ConstTensor{}), {ex(a)}), "const a", tensor},
      {"reduced comparison",
       app2(bi(DecidabilityBuiltin(syntax::DerivedFunction(syntax::CompareRatTensorReduced{ComparisonOp::Gt}))), a, b),
       "gtRatTensorReduced a b", dependencyBit(L::QuorlanUtils)},
      {"implication", app2(dfn(decidability::PropImplies{}), a, b), "a -> b", ssrbool},
  };
  for (const Case& c : cases) {
    // A throw here is not caught in the loop, so it ends the test and the remaining rows do not
    // run.
    Compiled got = compile(c.expr);
    EXPECT_EQ(got.text, c.text) << c.what;
    EXPECT_EQ(dependencyList(got.deps), dependencyList(c.deps)) << c.what;
  }
}

// The third argument of `named` decides whether the type is printed, and the fourth sets the
// visibility. An implicit binder keeps its braces without a type, giving `{x}`, whereas an
// explicit one loses its parentheses and becomes plain `x`.
TEST(RocqExprTest, Binders) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  RocqCompiler compiler(logger);
  auto text = [&](const DBinder& b) { return platform::layoutAsText(compiler.compileBinder(b)); };
  EXPECT_EQ(text(named("x", fv("T"), true)), "(x : T)");
  EXPECT_EQ(text(named("x", fv("T"), true, syntax::Implicit(false))), "{x : T}");
  EXPECT_EQ(text(named("x", fv("T"), true, syntax::Instance(false))), "{{x : T}}");
  EXPECT_EQ(text(named("x", fv("T"), false, syntax::Implicit(false))), "{x}");
  EXPECT_EQ(text(named("x", fv("T"))), "x");
}

TEST(RocqExprTest, Errors) {
  struct ErrorCase {
    DExpr expr;
    // Compared with the `std::string` that `errorOf` returns, so the characters are compared and
    // not the pointers.
    const char* message;
  };
  const DExpr a = fv("a");
  // The wording tells the kinds of refusal apart: a builtin that is unsupported, one that
  // monomorphisation should have removed, and a library function that is not implemented. Three
  // arguments to the two-place index comparison are an error, unlike the four-argument `cons` in
  // the text table, which falls back to prefix form. A vector literal with one implicit argument
  // or none is malformed, because both the element type and the length are needed. The last two
  // rows are quantifiers not applied to a lambda. They arrive as a `CompileError`, hence the
  // prefix, and list their arguments: none gives `[  ]`, two give `[ a, b ]`.
  std::vector<ErrorCase> cases{
      {DExpr::Universe(noProvenance, UniverseLevel(1)), "compilation of higher-level universes to Rocq unsupported"},
      {app(fn(syntax::CompareIndex{ComparisonOp::Le}), {ex(a), ex(a), ex(a)}),
       "too many arguments _ <= _ :> nat with 3 arguments"},
      {fn(syntax::PowRat{}), "compilation of builtin 'pow' to Rocq unsupported"},
      {app(fn(syntax::ReduceMinRatTensor{}), {ex(a)}), "compilation of builtin 'reduceMin' to Rocq unsupported"},
      {fn(syntax::ReduceMaxRatTensor{}), "compilation of builtin 'reduceMax' to Rocq unsupported"},
      {fn(syntax::Iterate{}), "compilation of builtin 'iterate' to Rocq unsupported"},
      {dfn(decidability::PropNaryProduct{}), "compilation of builtin 'tupleᵖ' to Rocq unsupported"},
      {dfn(decidability::PropNaryProductAt{}), "compilation of builtin 'tupleAtᵖ' to Rocq unsupported"},
      {dfn(decidability::PropNaryProductForeach{}), "compilation of builtin 'tupleForeachᵖ' to Rocq unsupported"},
      {app2(fn(syntax::AtVector{}), a, a), "compilation of builtin '!' to Rocq unsupported"},
      {fn(syntax::ForeachVector{}), "compilation of builtin 'foreach' to Rocq unsupported"},
      {app(dfn(decidability::BoolVectorToProp{}), {ex(a)}), "compilation of builtin 'boolVectorToProp' to Rocq unsupported"},
      {bi(DecidabilityBuiltin(decidability::DecidabilityBuiltinTypeClass(decidability::IsTensorType{}))),
       "Monomorphisation should have got rid of 'DecidabilityBuiltinTypeClass IsTensorType'"},
      {app(dfn(decidability::BoolTensorToProp{}), {ex(a)}),
       "Monomorphisation should have got rid of 'DecidabilityBuiltinFunction BoolTensorToProp'"},
      {app(bi(DecidabilityBuiltin(syntax::DerivedFunction(syntax::QuantifyInList{Quantifier::Forall}))), {ex(a)}),
       "Compilation of stdlib function 'forallInList' not implemented"},
      {app(con(syntax::VectorLiteral{}), {im(fv("A"), true)}), "Malformed type-checked vector literal"},
      {con(syntax::VectorLiteral{}), "Malformed type-checked vector literal"},
      {DExpr::Record(noProvenance, syntax::userIdentifier("Box"), {}),
       "Records are not yet supplied in the Rocq backend. Please open an issue if you need them."},
      {fn(syntax::QuantifyRatTensor{Quantifier::Forall}),
       "DevError: compilation of 'forall' with args [  ] to Rocq unsupported"},
      {app2(fn(syntax::QuantifyRatTensor{Quantifier::Exists}), a, fv("b")),
       "DevError: compilation of 'exists' with args [ a, b ] to Rocq unsupported"},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errorOf(c.expr), c.message);
}

// The shared helper does the checking; this test supplies only the compile callback and the name
// `Rocq`.
TEST(RocqExprTest, HolesAndMetasAreResolutionErrors) {
  expectHolesAndMetasAreResolutionErrors([](const DExpr& e) { return compile(e); }, "Rocq");
}

TEST(RocqExprTest, LogsEntryAndExitOnlyAtMaxDetail) {
  const DExpr e = app(fv("f"), {ex(fv("x"))});
  {
    // The application `f x` has three nodes: itself, `f` and `x`. Each node logs an entry and an
    // exit, which gives six lines. The indentation grows by one space per level, so the lines for
    // `f` and `x` sit between the two lines of the whole application.
    const std::vector<std::string> lines = compileTrace(messagesOfCompiling<RocqCompiler>(LoggingLevel::MaxDetail, e));
    // An assertion rather than an expectation, because the lines below index into the vector and
    // must not run on a shorter one.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " compile-entry f x");
    EXPECT_EQ(lines[1], "  compile-entry f");
    EXPECT_EQ(lines[2], "  compile-exit  f");
    EXPECT_EQ(lines[3], "  compile-entry x");
    EXPECT_EQ(lines[4], "  compile-exit  x");
    EXPECT_EQ(lines[5], " compile-exit  f x");
  }
  // One level lower there must be no messages whatsoever, so the raw list is checked without
  // passing it through `compileTrace`.
  EXPECT_TRUE(messagesOfCompiling<RocqCompiler>(LoggingLevel::MidDetail, e).empty());
}

TEST(RocqExprTest, LongListsAndLiteralsCompile) {
  // Recursion follows the expression's depth, on the large stack the executable runs on.
  platform::runWithLargeStack([] {
    DExpr list = con(syntax::Nil{});
    // Each step makes the previous list the tail of a new cons, so the expression ends up nested
    // 10000 levels deep, and compiling it recurses just as deeply.
    for (int i = 0; i < 10000; ++i) list = app2(con(syntax::Cons{}), natLit(1), list);
    // The outer 9999 conses each contribute `1%N :: (` and a closing parenthesis, 9 characters
    // together. The innermost contributes the 10 characters of `1%N :: nil`, since `nil` needs no
    // parentheses. The total is 9999 * 9 + 10 = 90001.
    Compiled chain = compile(list);
    // Equal notation levels are parenthesised: "1%N :: (1%N :: (... :: nil)...)".
    EXPECT_EQ(chain.text.size(), 9999u * std::string("1%N :: ()").size() + std::string("1%N :: nil").size());
    // Sixteen characters are exactly two openings of `1%N :: (`, 8 characters each, which shows
    // that the parentheses nest to the right.
    EXPECT_EQ(chain.text.substr(0, 16), "1%N :: (1%N :: (");

    // Here the size lies in the width and not in the depth: one literal holding 100000 values.
    std::vector<mpq_class> values(100000, mpq_class(1, 2));
    // The expected length is 8 characters for `[tuple ]`, 9 for each element `1 / 2 : R`, and 2
    // for each of the 99999 separators between elements, 1100006 in all.
    Compiled literal = compile(ratTensor({100000}, values));
    EXPECT_EQ(literal.text.size(),
              std::string("[tuple ]").size() + 100000 * std::string("1 / 2 : R").size() + 99999 * 2);
  });
}

TEST(RocqDependencyTest, ImportLinesAndOrder) {
  // The order is the one the block prints, not an alphabetical one. There are sixteen lines,
  // matching the sixteen bits of the mask `0xffff` below, so a new dependency needs a new line
  // here and a wider mask.
  const std::vector<std::string> expected{
      "Require Import mathcomp.ssreflect.ssrbool.", "Require Import mathcomp.algebra.ssralg.",
      "Require Import mathcomp.ssreflect.ssrnat.",  "Require Import mathcomp.ssreflect.eqtype.",
      "Require Import mathcomp.ssreflect.order.",   "Require Import mathcomp.ssreflect.fintype.",
      "Require Import mathcomp.ssreflect.seq.",     "Require Import mathcomp.ssreflect.tuple.",
      "Require Import mathcomp.algebra.zmodp.",     "Require Import mathcomp.reals.reals.",
      "Require Import quorlan.tensor.",             "Require Import quorlan.utils.",
      "Import DefaultTupleProdOrder.",              "Open Scope ring_scope.",
      "Open Scope tensor_scope.",                   "Open Scope order_scope.",
  };
  std::string all;
  // The newline goes before every line except the first, because the block does not end in a
  // newline.
  for (const std::string& line : expected) all += (all.empty() ? "" : "\n") + line;
  EXPECT_EQ(platform::layoutAsText(importBlock(0xffff)), all);
  EXPECT_EQ(platform::layoutAsText(importBlock(0)), "");
  // The dependencies are passed in scrambled order, with the scope first, yet the scope line has
  // to come out last. The order of the block therefore comes from the dependencies themselves and
  // not from the order in which they were added.
  EXPECT_EQ(platform::layoutAsText(importBlock(dependencySet({Open(Scope::OrderScope), RequireImport(L::QuorlanTensor),
                                                              Import(Module::DefaultTupleProdOrder),
                                                              RequireImport(L::MathcompSsreflectSsrnat)}))),
            "Require Import mathcomp.ssreflect.ssrnat.\nRequire Import quorlan.tensor.\n"
            "Import DefaultTupleProdOrder.\nOpen Scope order_scope.");
  // Library imports sort before module imports, and those before opened scopes. Rocq reads the
  // file from top to bottom, so a scope or module can be used only after the library that declares
  // it has been loaded.
  EXPECT_LT(RequireImport(L::QuorlanUtils), Import(Module::DefaultTupleProdOrder));
  EXPECT_LT(Import(Module::DefaultTupleProdOrder), Open(Scope::RingScope));
  EXPECT_LT(RequireImport(L::MathcompSsreflectSsrbool), RequireImport(L::MathcompAlgebraSsralg));
}

}  // namespace
}  // namespace quorlan::rocq
