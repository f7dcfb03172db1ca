// The Agda expression compiler and builtin table on hand-built decidability expressions: the text
// of each expression and the library modules it needs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Agda/Compile.hpp"
#include "Backend/Agda/Dependency.hpp"
#include "Backend/Prelude/ProverTestBuilders.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::agda {
namespace {

using namespace prover_test;

using D = Dependency;
using syntax::BinderDisplayForm;
using syntax::ComparisonOp;
using syntax::Explicit;
using syntax::Quantifier;
using syntax::Relevant;
using testing_support::RecordingLogger;


// Builds a lambda over a binder x of type T. The flag decides whether the type is printed: under a
// quantifier, typed gives "∀ (x : T) → b" and untyped "∀ x → b". The body refers to the binder by
// index, so bv(0) directly inside prints as x.
DExpr lam(const std::string& x, DExpr body, bool typed = false) {
  return DExpr::Lam(noProvenance, named(x, fv("T"), typed), std::move(body));
}

// The nesting of these calls is the only grouping in the tree; parentheses in the expected texts
// are the compiler's work. So orE(a, andE(b, c)) prints as "a ∨ b ∧ c", andE(orE(a, b), c) as "(a
// ∨ b) ∧ c", and andE(a, andE(b, c)) keeps its parentheses although both operators are the same.
DExpr andE(DExpr a, DExpr b) { return app2(fn(syntax::And{}), std::move(a), std::move(b)); }
DExpr orE(DExpr a, DExpr b) { return app2(fn(syntax::Or{}), std::move(a), std::move(b)); }
DExpr ifE(DExpr c, DExpr x, DExpr y) { return app(fn(syntax::If{}), {ex(c), ex(x), ex(y)}); }

// A natural-number tensor literal, its values listed with the last dimension varying fastest:
// shape {2, 2} with 1, 2, 3, 4 prints as the rows 1, 2 and 3, 4.
DExpr natTensor(syntax::TensorShape shape, std::vector<std::int64_t> values) {
  return bi(DecidabilityBuiltin(syntax::BuiltinConstructor(
      syntax::NatTensorLiteral(syntax::fromVector(std::move(shape), std::move(values))))));
}
// A vector literal as its constructor applied to two implicit arguments and then the elements. The
// implicits are marked as user-written, which in an ordinary application would print them in
// braces, as in "f {A} x"; a literal must leave them out all the same.
DExpr vectorLiteral(std::vector<DExpr> elements) {
  // The element type and the length, as the checked program holds them.
  std::vector<DArg> args{im(fv("A"), false), im(fv("n"), false)};
  for (DExpr& e : elements) args.push_back(ex(std::move(e)));
  return app(bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::VectorLiteral{}))), std::move(args));
}

// The result of one compilation: the laid-out text and the library modules it needs, as a bit set.
struct Compiled {
  std::string text;
  DependencySet deps;
};

// Each call makes its own logger and compiler, so no state passes from one case to the next. The
// modules are collected from the same document that is laid out, so the two fields describe one
// output.
Compiled compile(const DExpr& e) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  AgdaCompiler compiler(logger);
  AgdaDoc d = compiler.compileExpr(e);
  return {platform::layoutAsText(d), collectDependencies(d)};
}

// Compiles for the exception alone and gives its message as text. Only DeveloperError is caught;
// an exception of another type escapes and fails the calling test.
std::string developerErrorOf(const DExpr& e) {
  try {
    compile(e);
  } catch (const platform::DeveloperError& err) {
    return platform::layoutAsText(err.doc());
  }
  // Makes a case that unexpectedly compiles fail as a text mismatch showing this marker.
  return "<no error>";
}

// A table row: what labels the case in failure output, text is the exact expected layout, and deps
// must match in full, so a superfluous module fails the case just as a missing one does.
struct Case {
  const char* what;
  DExpr expr;
  const char* text;
  DependencySet deps;
};

// Covers what depends on context rather than on the builtin alone: grouping of arguments, implicit
// arguments, binders, literals and partly applied operators. The plain rows of the builtin table
// are left to EveryBuiltinRow.
TEST(AgdaExprTest, TextAndDependencies) {
  // Free variables serve as opaque operands. They need no modules, so an expected set comes wholly
  // from the constructs around them.
  const DExpr f = fv("f"), g = fv("g"), x = fv("x"), a = fv("a"), b = fv("b"), c = fv("c"), P = fv("P");
  // Zero is the empty set, and sets are joined with |, as in boolean | vec for the vector literal
  // whose first element is an if.
  const DependencySet none = 0;
  const DependencySet boolean = dependencyBit(D::DataBool);
  const DependencySet vec = dependencyBit(D::DataVector);
  // A fraction prints as a division of integers and needs both DataRat and DataInteger, while
  // whole values such as 2 and -2 print bare and need nothing. The rational tensor {1/2, 1} below
  // shows both forms side by side.
  const mpq_class half(1, 2);
  // The number of operands decides the form of an infix operator: none gives "_∧_", one gives "a
  // ∧_" and two give "a ∧ b". A user-written implicit argument forces the prefix form "_∧_ {A} a
  // b", because infix notation has no place for it. Anything compound is put in parentheses when
  // it is itself an argument, down to the bare operator in "f (_∧_)" and the index literal in "f
  // (# 3)".
  std::vector<Case> cases{
      {"application of an application", app(f, {ex(app(g, {ex(x)}))}), "f (g x)", none},
      {"user-written implicit", app(f, {im(fv("A"), false), ex(x)}), "f {A} x", none},
      {"inserted implicit", app(f, {im(fv("A"), true), ex(x)}), "f x", none},
      {"lambda argument", app(f, {ex(lam("x", bv(0)))}), "f (λ x → x)", none},
      {"quantifier argument", app(f, {ex(quantify(Quantifier::Forall, lam("x", app(P, {ex(bv(0))}))))}),
       "f (∀ x → P x)", none},
      {"arrow argument", app(f, {ex(arrow(fv("A"), fv("B")))}), "f (A → B)", none},
      {"let argument", app(f, {ex(DExpr::Let(noProvenance, fv("e"), named("y", fv("T")), bv(0)))}),
       "f (let y = e in y)", none},
      {"nested lambdas", lam("x", lam("y", fv("e"))), "λ x y → e", none},
      {"universe 0", DExpr::Universe(noProvenance, UniverseLevel(0)), "Set", none},
      {"universe 1", DExpr::Universe(noProvenance, UniverseLevel(1)), "Set1", none},
      {"field access", DExpr::RecordAcc(noProvenance, fv("r"), syntax::userIdentifier("Box"), {noProvenance, "lower"}),
       "Box.lower r", none},
      {"field access of an application",
       DExpr::RecordAcc(noProvenance, app(g, {ex(x)}), syntax::userIdentifier("Box"), {noProvenance, "lower"}),
       "Box.lower (g x)", none},
      {"right-nested and", andE(a, andE(b, c)), "a ∧ (b ∧ c)", boolean},
      {"left-nested and", andE(andE(a, b), c), "(a ∧ b) ∧ c", boolean},
      {"and under or", orE(a, andE(b, c)), "a ∨ b ∧ c", boolean},
      {"or under and", andE(orE(a, b), c), "(a ∨ b) ∧ c", boolean},
      {"bare and", fn(syntax::And{}), "_∧_", boolean},
      {"and as an argument", app(f, {ex(fn(syntax::And{}))}), "f (_∧_)", boolean},
      {"and with one argument", app(fn(syntax::And{}), {ex(a)}), "a ∧_", boolean},
      {"and with an implicit", app(fn(syntax::And{}), {im(fv("A"), false), ex(a), ex(b)}), "_∧_ {A} a b", boolean},
      {"natural addition", app2(fn(syntax::Add{syntax::AddDomain::AddNat}), a, b), "a ℕ.⊕ b",
       dependencyBit(D::DataNat)},
      {"tensor addition", app2(fn(syntax::Add{syntax::AddDomain::AddRatTensor}), a, b), "a 𝕋.⊕ b",
       dependencyBit(D::DataTensor)},
      {"negation", app(fn(syntax::Neg{}), {ex(x)}), "𝕋.- x", dependencyBit(D::DataTensor)},
      {"if", ifE(c, x, fv("y")), "if c then x else y", boolean},
      {"index literal", bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::IndexLiteral{3}))), "# 3",
       dependencyBit(D::DataFin)},
      {"index literal argument",
       app(f, {ex(bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::IndexLiteral{3}))))}), "f (# 3)",
       dependencyBit(D::DataFin)},
      {"rational 3/4", ratTensor({}, {mpq_class(3, 4)}), "ℤ.+ 3 / 4",
       dependencySet({D::DataRat, D::DataInteger})},
      {"rational -3/4", ratTensor({}, {mpq_class(-3, 4)}), "ℤ.- ℤ.+ 3 / 4",
       dependencySet({D::DataRat, D::DataInteger})},
      {"rational 2", ratTensor({}, {mpq_class(2)}), "2", none},
      {"rational -2", ratTensor({}, {mpq_class(-2)}), "-2", none},
      {"rational beyond a machine integer", ratTensor({}, {mpq_class("123456789012345678901234567890/7")}),
       "ℤ.+ 123456789012345678901234567890 / 7", dependencySet({D::DataRat, D::DataInteger})},
      {"rational tensor", ratTensor({2}, {half, mpq_class(1)}), "ℤ.+ 1 / 2 ∷ᵥ 1 ∷ᵥ []ᵥ",
       dependencySet({D::DataRat, D::DataInteger, D::DataVector})},
      {"tensor of shape [2, 2]", natTensor({2, 2}, {1, 2, 3, 4}), "(1 ∷ᵥ 2 ∷ᵥ []ᵥ) ∷ᵥ (3 ∷ᵥ 4 ∷ᵥ []ᵥ) ∷ᵥ []ᵥ",
       vec},
      {"vector literal led by an if", vectorLiteral({ifE(c, x, fv("y")), fv("z")}),
       "(if c then x else y) ∷ᵥ z ∷ᵥ []ᵥ", boolean | vec},
      // The type checker inserts the element type and the length: they are still skipped.
      {"vector literal with inserted implicits",
       app(bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::VectorLiteral{}))),
           {im(fv("A"), true), im(fv("n"), true), ex(x), ex(fv("z"))}),
       "x ∷ᵥ z ∷ᵥ []ᵥ", vec},
      {"boolean type", bi(DecidabilityBuiltin(syntax::BuiltinType(syntax::BoolType{}))), "Bool", boolean},
      {"proposition type", dfn(decidability::PropType{}), "Set", none},
      {"boolean natural comparison", app2(fn(syntax::CompareNat{ComparisonOp::Le}), a, b), "a ≤ᵇ b",
       dependencySet({D::QuorlanUtils, D::DataNat})},
      {"pointwise comparison", app2(fn(syntax::CompareRatTensorPointwise{ComparisonOp::Le}), a, b), "a ≤ᵇ∙ b",
       dependencySet({D::QuorlanUtils, D::DataTensor})},
      {"propositional index equality", app2(dfn(decidability::PropCompareIndex{ComparisonOp::Eq}), fv("i"), fv("j")),
       "i ≈ j", dependencySet({D::QuorlanUtils, D::DataFin})},
      {"forall with a typed binder", quantify(Quantifier::Forall, lam("x", fv("b"), true)), "∀ (x : T) → b", none},
      {"forall with a bare binder", quantify(Quantifier::Forall, lam("x", fv("b"))), "∀ x → b", none},
      {"exists", quantify(Quantifier::Exists, lam("x", fv("b"))), "∃ λ x → b", dependencyBit(D::DataProduct)},
      {"conjunction of a quantifier",
       app2(dfn(decidability::PropAnd{}), quantify(Quantifier::Forall, lam("x", app(P, {ex(bv(0))}))), fv("Q")),
       "(∀ x → P x) × Q", dependencyBit(D::DataProduct)},
      {"arrow domain that is an arrow", arrow(arrow(fv("A"), fv("B")), fv("C")), "(A → B) → C", none},
      {"natural list", app2(bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::Cons{}))), fv("n"),
                            bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::Nil{})))),
       "n ∷ []", dependencyBit(D::DataList)},
      {"list fold", app(fn(syntax::FoldList{}), {ex(f), ex(x)}), "List.foldr f x", dependencyBit(D::DataList)},
      // One vector literal of the stacked tensors, whatever their number; the checker's implicit
      // element type and size are not printed.
      {"stack", app(fn(syntax::StackTensor{}), {im(fv("A"), true), im(fv("n"), true), ex(a), ex(b)}),
       "stack (a ∷ᵥ b ∷ᵥ []ᵥ)", dependencySet({D::DataTensor, D::DataVector})},
      {"stack of stacks",
       app2(fn(syntax::StackTensor{}), app(fn(syntax::StackTensor{}), {ex(a)}), app(fn(syntax::StackTensor{}), {ex(b)})),
       "stack (stack (a ∷ᵥ []ᵥ) ∷ᵥ stack (b ∷ᵥ []ᵥ) ∷ᵥ []ᵥ)", dependencySet({D::DataTensor, D::DataVector})},
      {"empty stack", app(fn(syntax::StackTensor{}), {im(fv("A"), true)}), "stack []ᵥ",
       dependencySet({D::DataTensor, D::DataVector})},
      {"proposition over an index",
       app(dfn(decidability::PropQuantifyIndex{Quantifier::Forall}), {ex(P)}), "Fin.All P (λ i → i)",
       dependencyBit(D::DataFinAll)},
  };
  for (const Case& c : cases) {
    Compiled got = compile(c.expr);
    EXPECT_EQ(got.text, c.text) << c.what;
    // Comparing lists instead of raw masks lets a failure show which modules differ;
    // dependencyList puts both sides in the same order.
    EXPECT_EQ(dependencyList(got.deps), dependencyList(c.deps)) << c.what;
  }
}

// Every row of the builtin table that the cases above leave out, over plain operands.
TEST(AgdaExprTest, EveryBuiltinRow) {
  using syntax::BuiltinConstructor;
  using syntax::BuiltinType;
  namespace dec = decidability;
  const DExpr a = fv("a"), b = fv("b");
  // The head is moved into the application, while a and b are const and stay usable for the
  // following rows.
  auto two = [&](DExpr head) { return app2(std::move(head), a, b); };
  auto one = [&](DExpr head) { return app(std::move(head), {ex(a)}); };
  // Types, constructors and derived functions each have a category type of their own between the
  // bare value and DecidabilityBuiltin. The parameter types of these three lambdas name it, so a
  // row can pass a value such as syntax::Nil{} directly.
  auto ty = [](BuiltinType t) { return bi(DecidabilityBuiltin(t)); };
  auto con = [](BuiltinConstructor c) { return bi(DecidabilityBuiltin(c)); };
  auto derived = [](syntax::DerivedFunction d) { return bi(DecidabilityBuiltin(d)); };
  // Only the text is checked here, not the modules. A boolean operation and its propositional
  // counterpart have separate rows because their symbols differ: "a ∨ b" against "a ⊎ b", "a ≤ᵇ b"
  // against "a ≤ b".
  std::vector<std::pair<DExpr, std::string>> rows{
      {one(fn(syntax::Not{})), "not a"},
      {two(fn(syntax::Or{})), "a ∨ b"},
      {two(fn(syntax::Implies{})), "a ⇒ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Le})), "a ≤ᵇ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Lt})), "a <ᵇ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Ge})), "a ≥ᵇ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Gt})), "a >ᵇ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Eq})), "a ≡ᵇ b"},
      {two(fn(syntax::CompareIndex{ComparisonOp::Ne})), "a ≢ᵇ b"},
      {two(fn(syntax::CompareRatTensorPointwise{ComparisonOp::Ne})), "a ≢ᵇ∙ b"},
      {two(fn(syntax::ReduceAndTensor{})), "reduceAnd a b"},
      {two(fn(syntax::ReduceOrTensor{})), "reduceOr a b"},
      {two(fn(syntax::Mul{syntax::MulDomain::MulNat})), "a ℕ.* b"},
      {two(fn(syntax::Mul{syntax::MulDomain::MulRatTensor})), "a 𝕋.* b"},
      {two(fn(syntax::Sub{})), "a 𝕋.⊖ b"},
      {two(fn(syntax::Div{})), "a 𝕋.÷ b"},
      {two(fn(syntax::Min{})), "a 𝕋.⊓ b"},
      {two(fn(syntax::Max{})), "a 𝕋.⊔ b"},
      {two(fn(syntax::ReduceAddRatTensor{})), "reduceAdd a b"},
      {two(fn(syntax::ReduceMulRatTensor{})), "reduceMul a b"},
      {two(fn(syntax::ReduceMinRatTensor{})), "reduceMin a b"},
      {two(fn(syntax::ReduceMaxRatTensor{})), "reduceMax a b"},
      {two(fn(syntax::AtTensor{})), "a ! b"},
      {two(fn(syntax::ConstTensor{})), "constTensor a b"},
      {one(fn(syntax::ForeachTensor{})), "foreach a"},
      {two(fn(syntax::AtVector{})), "a $ b"},
      {one(fn(syntax::ForeachVector{})), "foreachVector a"},
      {two(fn(syntax::MapList{})), "List.map a b"},
      {con(syntax::Nil{}), "[]"},
      {con(syntax::UnitLiteral{}), "tt"},
      {con(syntax::NatLiteral{7}), "7"},
      {con(syntax::BoolTensorLiteral(syntax::fromVector(syntax::TensorShape{2}, std::vector<bool>{true, false}))),
       "true ∷ᵥ false ∷ᵥ []ᵥ"},
      {ty(syntax::UnitType{}), "⊤"},
      {one(ty(syntax::IndexType{})), "Fin a"},
      {ty(syntax::NatType{}), "ℕ"},
      {ty(syntax::RatType{}), "ℚ"},
      {one(ty(syntax::ListType{})), "List a"},
      {two(ty(syntax::VectorType{})), "Vector a b"},
      {two(ty(syntax::TensorType{})), "Tensor a b"},
      {two(derived(syntax::TypeAnn{})), "a ∋ b"},
      {one(derived(syntax::QuantifyIndex{Quantifier::Forall})), "forallIndex a"},
      {one(derived(syntax::QuantifyIndex{Quantifier::Exists})), "existsIndex a"},
      {two(derived(syntax::QuantifyInList{Quantifier::Forall})), "List.all a b"},
      {two(derived(syntax::QuantifyInList{Quantifier::Exists})), "List.any a b"},
      {two(derived(syntax::CompareRatTensorReduced{ComparisonOp::Gt})), "a >ᵇ b"},
      {dfn(dec::PropTrue{}), "⊤"},
      {dfn(dec::PropFalse{}), "⊥"},
      {one(dfn(dec::PropNot{})), "¬ a"},
      {two(dfn(dec::PropOr{})), "a ⊎ b"},
      {two(dfn(dec::PropImplies{})), "a → b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Le})), "a ≤ b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Lt})), "a < b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Ge})), "a ≥ b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Gt})), "a > b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Eq})), "a ≈ b"},
      {two(dfn(dec::PropCompareNat{ComparisonOp::Ne})), "a ≉ b"},
      {two(dfn(dec::PropCompareRatTensorPointwise{ComparisonOp::Lt})), "a < b"},
      {one(dfn(dec::PropNaryProduct{})), "Product a"},
      {two(dfn(dec::PropNaryProductAt{})), "projₙ a b"},
      {one(dfn(dec::PropNaryProductForeach{})), "foreachNary a"},
      {one(dfn(dec::PropQuantifyIndex{Quantifier::Exists})), "Fin.Any a (λ i → i)"},
      {two(dfn(dec::PropQuantifyInList{Quantifier::Forall})), "List.All a b"},
      {two(dfn(dec::PropQuantifyInList{Quantifier::Exists})), "List.Any a b"},
  };
  // The expected text doubles as the failure label, since these rows have no name of their own.
  for (const auto& [expr, text] : rows) EXPECT_EQ(compile(expr).text, text) << text;

  // Type classes, their operations and the casts must be gone after monomorphisation.
  for (const DecidabilityBuiltin& b :
       {DecidabilityBuiltin(dec::DecidabilityBuiltinTypeClass(dec::IsTensorType{})),
        DecidabilityBuiltin(dec::DecidabilityBuiltinTypeClassOp(dec::TensorTypeTC{})),
        DecidabilityBuiltin(dec::DecidabilityBuiltinFunction(dec::BoolVectorToProp{}))})
    EXPECT_EQ(developerErrorOf(one(bi(b))).rfind("Monomorphisation should have got rid of builtin '", 0), 0u);
}

// Inputs that the compiler must refuse: too many arguments, a cast that monomorphisation should
// have removed, builtins without an Agda form, a vector literal short of its implicit arguments,
// and a let whose binder has no name.
TEST(AgdaExprTest, DeveloperErrors) {
  struct ErrorCase {
    DExpr expr;
    const char* message;
  };
  // Arguments quoted in a message are laid out as a list: the over-applied negation shows "[a,
  // b]", and the quantifier without arguments shows the empty list as "[  ]".
  std::vector<ErrorCase> cases{
      {app2(dfn(decidability::PropNot{}), fv("a"), fv("b")), "the operation ¬_ has too many arguments [a, b]"},
      {app(dfn(decidability::BoolTensorToProp{}), {ex(fv("t"))}),
       "Monomorphisation should have got rid of builtin 'boolTensorToProp'"},
      {fn(syntax::PowRat{}), "compilation of builtin 'pow' to Agda unsupported"},
      {app(fn(syntax::Iterate{}), {ex(fv("f"))}), "compilation of builtin 'iterate' to Agda unsupported"},
      {fn(syntax::QuantifyRatTensor{Quantifier::Forall}), "compilation of 'forall' with args [  ] to Agda unsupported"},
      {app(bi(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::VectorLiteral{}))), {im(fv("A"), true)}),
       "Malformed type-checked vector literal"},
      {DExpr::Let(noProvenance, fv("e"), unnamed(fv("T")), fv("b")),
       "Binder unexpectedly does not appear to have a name"},
  };
  // The whole message is compared, whereas the monomorphisation check in EveryBuiltinRow looks at
  // the prefix only and leaves the builtin's name open.
  for (const ErrorCase& c : cases) EXPECT_EQ(developerErrorOf(c.expr), c.message);
}

// The helper chooses the expressions; it gets the compile function as a callback and the backend's
// name.
TEST(AgdaExprTest, HolesAndMetasAreResolutionErrors) {
  expectHolesAndMetasAreResolutionErrors([](const DExpr& e) { return compile(e); }, "Agda");
}

TEST(AgdaExprTest, LogsEntryAndExitOnlyAtMaxDetail) {
  const DExpr e = app(fv("f"), {ex(fv("x"))});
  {
    const std::vector<std::string> lines = compileTrace(messagesOfCompiling<AgdaCompiler>(LoggingLevel::MaxDetail, e));
    // Three expressions are visited, f x, f and x, and each logs an entry and an exit, which makes
    // six lines. This has to be an ASSERT, because the lines are indexed below. The exit of x,
    // lines[4], is covered by the count alone.
    ASSERT_EQ(lines.size(), 6u);
    // One column of indentation per call level: the head and the argument are one level deeper.
    EXPECT_EQ(lines[0], " compile-entry f x");
    EXPECT_EQ(lines[1], "  compile-entry f");
    EXPECT_EQ(lines[2], "  compile-exit  f");
    EXPECT_EQ(lines[3], "  compile-entry x");
    EXPECT_EQ(lines.back(), " compile-exit  f x");
  }
  // Here the messages are tested without compileTrace, so nothing at all may be logged at this
  // level.
  EXPECT_TRUE(messagesOfCompiling<AgdaCompiler>(LoggingLevel::MidDetail, e).empty());
}

// Pins the text of the import lines and their order, which is fixed by the module and not by how a
// set was written.
TEST(AgdaDependencyTest, ImportLinesAndOrder) {
  // The core module is imported even for the empty set, which is why no expected set above lists
  // it.
  EXPECT_EQ(platform::layoutAsText(importBlock(0)), "open import Quorlan");
  // The set names DataNat first and QuorlanUtils last, yet the utilities are printed first and
  // Data.Nat last.
  EXPECT_EQ(platform::layoutAsText(importBlock(dependencySet({D::DataNat, D::DataTensor, D::QuorlanUtils}))),
            "open import Quorlan\nopen import Quorlan.Utils\nopen import Quorlan.Data.Tensor\n"
            "open import Data.Nat as ℕ using (ℕ)");
  // Any is given before All but printed after it, and both are opened under the one alias Fin.
  EXPECT_EQ(platform::layoutAsText(importBlock(dependencySet({D::DataFinAny, D::DataFinAll}))),
            "open import Quorlan\nopen import Data.Vec.Functional.Relation.Unary.All as Fin\n"
            "open import Data.Vec.Functional.Relation.Unary.Any as Fin");
  // The text of each module in printing order, with its alias and clauses but without the import
  // keywords. The comparison below goes by index, so a new dependency needs its text at the
  // matching position.
  const std::vector<std::string> expected{
      "Quorlan",
      "Quorlan.Utils",
      "Quorlan.Data.Tensor",
      "Quorlan.Data.Tensor.Instances",
      "Quorlan.Data.Tensor.Relation.Unary.All as 𝕋",
      "Quorlan.Data.Tensor.Relation.Unary.Any as 𝕋",
      "Data.Unit using (⊤; tt)",
      "Data.Empty",
      "Data.Product",
      "Data.Sum",
      "Data.Nat as ℕ using (ℕ)",
      "Data.Nat.Instances",
      "Data.Nat.DivMod as ℕ",
      "Data.Integer as ℤ using (ℤ)",
      "Data.Integer.Instances",
      "Data.Int.DivMod as ℤ",
      "Data.Rational as ℚ using (ℚ)",
      "Data.Rational.Instances",
      "Data.Bool as 𝔹 using (Bool; true; false; if_then_else_)",
      "Data.Bool.Instances",
      "Data.Fin as Fin using (Fin; #_)",
      "Data.Vec.Functional.Relation.Unary.All as Fin",
      "Data.Vec.Functional.Relation.Unary.Any as Fin",
      "Data.List.Base",
      "Data.List.Instances",
      "Data.List.Relation.Unary.All as List using (All)",
      "Data.List.Relation.Unary.Any as List using (Any)",
      "Data.Vec.Functional renaming ([] to []ᵥ; _∷_ to _∷ᵥ_)",
      "Data.Vec.Functional.Instances",
      "Data.Product.Nary.NonDependent",
      "Function.Base",
      "Relation.Binary.PropositionalEquality",
      "Relation.Nullary",
      "Relation.Nullary.Decidable",
  };
  // Stops the test when a dependency was added without extending the list above.
  ASSERT_EQ(expected.size(), static_cast<std::size_t>(dependencyCount));
  // The complement of zero sets every bit, including those that stand for no dependency; the next
  // assertion requires that these are ignored. With 34 entries, the mask has to be wider than 32
  // bits. The assertion also guards the loop, which uses one index for both vectors.
  std::vector<Dependency> all = dependencyList(~DependencySet{0});
  ASSERT_EQ(all.size(), expected.size());
  for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(dependencyModuleText(all[i]), expected[i]);
  EXPECT_EQ(importLine(D::DataNat), "open import Data.Nat as ℕ using (ℕ)");
  // The list relations are not opened: only their relation is under the alias `List`.
  EXPECT_EQ(importLine(D::DataListAll), "import Data.List.Relation.Unary.All as List using (All)");
  EXPECT_EQ(importLine(D::DataListAny), "import Data.List.Relation.Unary.Any as List using (Any)");
  // The loop compares texts only; these two checks tie both ends of the order to the enumerators
  // themselves.
  EXPECT_EQ(all.front(), D::QuorlanCore);
  EXPECT_EQ(all.back(), D::RelNullaryDecidable);
}

}  // namespace
}  // namespace quorlan::agda
