/*
 * Checks the trees and errors that come out of parsing and elaborating source text. Expected trees
 * are assembled with the short builders at the top and compared structurally; where equality would
 * hide a difference, the debug text or the node address is compared instead. The standard library
 * fixture is elaborated under the StdLib origin, while the small programs written inline land in
 * the User module. The error table at the end fixes which failure is reported when a text has
 * several, so the order of the elaborator's checks is part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>

#include "Syntax/Parse/SyntaxTestSupport.hpp"

namespace quorlan::syntax {
namespace {

using testing::describe;
using testing::exprOf;
using testing::parseProgram;
using testing::readSourceFile;
using testing::stdOrigin;
using testing::userOrigin;

// Builders of expected trees (provenance plays no part in equality).
Expr V(const std::string& n) { return mkVar(noProvenance, n); }
Expr B(Builtin b) { return mkBuiltin(noProvenance, std::move(b)); }
Expr hole() { return mkHoleExpr(noProvenance, "_"); }
NamedArg E(Expr e) { return NamedArg{noProvenance, Explicit, Relevant, std::move(e)}; }
// Implicit(true) is the form of arguments that elaboration supplies by itself, such as the element
// type of Nil. An argument written as {b} in the source becomes Implicit(false), as the debug
// forms below show.
NamedArg I(Expr e) { return NamedArg{noProvenance, Implicit(true), Relevant, std::move(e)}; }
Expr app(Expr f, std::vector<NamedArg> args) { return mkUnsafeApp(std::move(f), std::move(args)); }
// A binder written without a type: its type is a hole, and the display form records that only the
// name was given.
NamedBinder named(const std::string& n, Visibility v = Explicit) {
  return NamedBinder{noProvenance, {OnlyName{n}, true}, v, Relevant, hole()};
}
NamedBinder typed(const std::string& n, Expr t, Visibility v = Explicit) {
  return NamedBinder{noProvenance, {NameAndType{n}, true}, v, Relevant, std::move(t)};
}
// The domain of a plain arrow. It has no name, so nothing in the codomain can refer to it, and the
// second display field is false, unlike in the two named forms above.
NamedBinder arrow(Expr t, Visibility v = Explicit) {
  return NamedBinder{noProvenance, {OnlyType{}, false}, v, Relevant, std::move(t)};
}
Expr lam(NamedBinder b, Expr body) { return mkLam(noProvenance, std::move(b), std::move(body)); }
Expr pi(NamedBinder b, Expr body) { return mkPi(noProvenance, std::move(b), std::move(body)); }
Expr boolLit(bool b) { return B(BoolTensorLiteral(ZeroDimTensor(b))); }
// The tree that a bare `Bool` or `Real` stands for: a tensor type over the element type with an
// empty list of dimensions. The Nil carries its implicit Nat argument, which has to be present for
// the trees to match.
Expr scalar(BuiltinType t) {
  return app(B(TensorType{}), {E(B(std::move(t))), E(app(B(Nil{}), {I(B(NatType{}))}))});
}

// Returns an empty program after a failed parse, since the ASSERT macros cannot be used in a
// function that returns a value. Callers therefore check the number of declarations before they
// index into the result.
GenericProg<Expr> standardLibrary() {
  const ParseResult<GenericProg<Expr>> r = parseProgram(readSourceFile("tests/unit/Syntax/data/std.qlx"), stdOrigin());
  EXPECT_EQ(r.index(), 0u) << describe(r);
  return r.index() == 0 ? std::get<0>(r) : GenericProg<Expr>{};
}

// Returns a reference into `prog`, which has to outlive it. An absent name throws, and so does
// std::get when the declaration is not a function; with its default settings GoogleTest reports
// either exception as a failure of the running test.
const DefFunction<Expr>& function(const GenericProg<Expr>& prog, const std::string& name) {
  for (const auto& d : prog)
    if (nameOf(d) == name) return std::get<DefFunction<Expr>>(d);
  throw std::runtime_error("no declaration " + name);
}

// Other tests depend on this fixture's positions and number of declarations. An edit to it shows
// up here first, as a changed byte or line count, which separates a changed fixture from a changed
// parser.
TEST(StandardLibrary, FixtureIsTheExpectedText) {
  const std::string text = readSourceFile("tests/unit/Syntax/data/std.qlx");
  EXPECT_EQ(text.size(), 2030u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 52);
}

TEST(StandardLibrary, ParsesAndElaboratesEveryDeclaration) {
  const ParseResult<RawProg> raw = readAndParseProg(stdOrigin(), readSourceFile("tests/unit/Syntax/data/std.qlx"));
  ASSERT_EQ(raw.index(), 0u) << describe(raw);
  // Counting the raw declarations before elaboration tells a declaration lost by the parser from
  // one lost by the elaborator.
  EXPECT_EQ(std::get<0>(raw).decls.size(), 12u);

  const GenericProg<Expr> prog = standardLibrary();
  const std::vector<std::string> names = {
      "typeAnn", "implies", "forallInList", "existsInList", "eqRatTensorReduced", "neRatTensorReduced",
      "leRatTensorReduced", "ltRatTensorReduced", "geRatTensorReduced", "gtRatTensorReduced",
      "existsIndex", "forallIndex"};
  // This has to stop the test on a mismatch, because the loop below indexes `prog` by the
  // positions in `names`.
  ASSERT_EQ(prog.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The StdLib module path comes from the origin given to the parser, not from the text of the
    // fixture.
    EXPECT_EQ(identifierOf(prog[i]), (Identifier{{StdLib{}}, names[i]}));
    EXPECT_TRUE(std::holds_alternative<DefFunction<Expr>>(prog[i]));
  }
  // A declaration's provenance is its name in the signature.
  EXPECT_EQ(provenanceText(provenanceOf(prog[0])), "std.qlx:6:1-7");
}

TEST(StandardLibrary, ShapesTheCheckerRelies) {
  const GenericProg<Expr> prog = standardLibrary();
  ASSERT_EQ(prog.size(), 12u);

  const auto& typeAnn = function(prog, "typeAnn");
  // The type is dependent: the first binder names t, and both the arrow's domain and its result
  // refer to it. In the body below, the same t is a lambda whose binder has only a hole for a
  // type, since the definition's arguments are written without types.
  EXPECT_EQ(typeAnn.type, pi(typed("t", mkUniverse(noProvenance)), pi(arrow(V("t")), V("t"))));
  EXPECT_EQ(typeAnn.body, lam(named("t"), lam(named("a"), V("a"))));

  // Arguments without a type get holes; `dims` stays a variable of the type for generalisation.
  const auto& implies = function(prog, "implies");
  EXPECT_EQ(implies.body,
            lam(named("x"), lam(named("y"), app(B(Or{}), {E(app(B(Not{}), {E(V("x"))})), E(V("y"))}))));
  // Two tensor forms meet here. The written `Tensor` becomes the type class operation
  // TensorTypeTC, while the `Bool` inside it is already the builtin TensorType with no dimensions.
  const Expr tensorOfBool = app(B(TensorTypeTC{}), {E(scalar(BoolType{})), E(V("dims"))});
  EXPECT_EQ(implies.type, pi(arrow(tensorOfBool), pi(arrow(tensorOfBool), tensorOfBool)));

  const auto& existsIndex = function(prog, "existsIndex");
  const Expr predicate = pi(arrow(app(B(IndexType{}), {E(V("n"))})), scalar(BoolType{}));
  EXPECT_EQ(existsIndex.type, pi(named("n", Implicit(false)), pi(arrow(predicate), scalar(BoolType{}))));
  // The body opens with the lambda for f and has none for n, although the type starts with the
  // implicit n. Index application is rebuilt as a lambda over i inside ForeachTC, and the
  // reduction receives false, the neutral element of "or", ahead of the tensor.
  EXPECT_EQ(existsIndex.body,
            lam(named("f"), app(B(ReduceOrTensor{}),
                                {E(boolLit(false)),
                                 E(app(B(ForeachTC{}), {E(lam(named("i"), app(V("f"), {E(V("i"))})))}))})));

  const auto& eq = function(prog, "eqRatTensorReduced");
  // The counterpart for "and": the reduction receives true as its neutral element, and the
  // comparison is the pointwise one on rational tensors, not the type class operation that a
  // written == gives.
  EXPECT_EQ(eq.body, lam(named("xs"), lam(named("ys"), app(B(ReduceAndTensor{}),
                                                           {E(boolLit(true)),
                                                            E(app(B(CompareRatTensorPointwise{ComparisonOp::Eq}),
                                                                  {E(V("xs")), E(V("ys"))}))}))));
}

struct Row {
  const char* input;
  const char* shown;  // the debug form, which shows the flags that equality ignores
};

TEST(Elaborate, SurfaceFormsBecomeTheirNamedTrees) {
  // Some rows carry more than a renaming. `[e1, e2]` becomes VecLiteralTC with two implicit holes,
  // then the implicit length 2, then the two elements, so a third element would change the length
  // as well as the tail. Number literals are wrapped in FromNatTC or FromRatTC, and 0.5 is held as
  // the exact fraction 1/2. A plain comparison such as != stays a type class operation, while the
  // dotted >=. is already fixed to rational tensors.
  const Row rows[] = {
      {"x", "Var  \"x\""},
      {"_", "Hole  \"_\""},
      {"?x", "Hole  \"?x\""},
      {"Type", "Universe "},
      {"Nat", "Builtin  (BuiltinType NatType)"},
      {"Unit", "Builtin  (BuiltinType UnitType)"},
      {"List", "Builtin  (BuiltinType ListType)"},
      {"Vector", "Builtin  (BuiltinType VectorType)"},
      {"Index", "Builtin  (BuiltinType IndexType)"},
      {"Tensor", "Builtin  (TypeClassOp TensorTypeTC)"},
      {"nil", "Builtin  (BuiltinConstructor Nil)"},
      {"map", "Builtin  (TypeClassOp MapTC)"},
      {"fold", "Builtin  (TypeClassOp FoldTC)"},
      {"min", "Builtin  (BuiltinFunction (Min MinRatTensor))"},
      {"max", "Builtin  (BuiltinFunction (Max MaxRatTensor))"},
      {"pow", "Builtin  (BuiltinFunction PowRat)"},
      {"reduceAnd", "Builtin  (BuiltinFunction ReduceAndTensor)"},
      {"reduceOr", "Builtin  (BuiltinFunction ReduceOrTensor)"},
      {"reduceAdd", "Builtin  (BuiltinFunction ReduceAddRatTensor)"},
      {"reduceMul", "Builtin  (BuiltinFunction ReduceMulRatTensor)"},
      {"reduceMin", "Builtin  (BuiltinFunction ReduceMinRatTensor)"},
      {"reduceMax", "Builtin  (BuiltinFunction ReduceMaxRatTensor)"},
      {"constTensor", "Builtin  (BuiltinFunction ConstTensor)"},
      {"True", "Builtin  (BuiltinConstructor (BoolTensorLiteral (ConstantTensor [] True)))"},
      {"Bool",
       "UnsafeApp (Builtin  (BuiltinType TensorType)) [Arg  Explicit Relevant (Builtin  (BuiltinType BoolType)),"
       "Arg  Explicit Relevant (UnsafeApp (Builtin  (BuiltinConstructor Nil)) [Arg  (Implicit True) Relevant "
       "(Builtin  (BuiltinType NatType))])]"},
      {"Real",
       "UnsafeApp (Builtin  (BuiltinType TensorType)) [Arg  Explicit Relevant (Builtin  (BuiltinType RatType)),"
       "Arg  Explicit Relevant (UnsafeApp (Builtin  (BuiltinConstructor Nil)) [Arg  (Implicit True) Relevant "
       "(Builtin  (BuiltinType NatType))])]"},
      {"784", "UnsafeApp (Builtin  (TypeClassOp FromNatTC)) [Arg  Explicit Relevant (Builtin  "
              "(BuiltinConstructor (NatLiteral 784)))]"},
      {"0.5", "UnsafeApp (Builtin  (TypeClassOp FromRatTC)) [Arg  Explicit Relevant (Builtin  "
              "(BuiltinConstructor (RatTensorLiteral (ConstantTensor [] 1/2))))]"},
      {"[e1, e2]",
       "UnsafeApp (Builtin  (TypeClassOp VecLiteralTC)) [Arg  (Implicit True) Relevant (Hole  \"_\"),"
       "Arg  (Implicit True) Relevant (Hole  \"_\"),Arg  (Implicit True) Relevant (Builtin  "
       "(BuiltinConstructor (NatLiteral 2))),Arg  Explicit Relevant (Var  \"e1\"),Arg  Explicit Relevant (Var  \"e2\")]"},
      {"f a {b} {{c}}",
       "UnsafeApp (Var  \"f\") [Arg  Explicit Relevant (Var  \"a\"),Arg  (Implicit False) Relevant (Var  \"b\"),"
       "Arg  (Instance False) Relevant (Var  \"c\")]"},
      {"\\x {y} (z : T) -> e",
       "Lam  (Binder  (BinderDisplayForm (OnlyName \"x\") True) Explicit Relevant (Hole  \"_\")) (Lam  (Binder  "
       "(BinderDisplayForm (OnlyName \"y\") True) (Implicit False) Relevant (Hole  \"_\")) (Lam  (Binder  "
       "(BinderDisplayForm (NameAndType \"z\") True) Explicit Relevant (Var  \"T\")) (Var  \"e\")))"},
      {"{{C}} -> B", "Pi  (Binder  (BinderDisplayForm OnlyType False) (Instance False) Relevant (Var  \"C\")) (Var  \"B\")"},
      {"forallT {n} {{i : C}} . u",
       "Pi  (Binder  (BinderDisplayForm (OnlyName \"n\") True) (Implicit False) Relevant (Hole  \"_\")) (Pi  (Binder  "
       "(BinderDisplayForm (NameAndType \"i\") True) (Instance False) Relevant (Var  \"C\")) (Var  \"u\"))"},
      {"let _ = a in b",
       "Let  (Var  \"a\") (Binder  (BinderDisplayForm (OnlyName \"_\") True) Explicit Relevant (Hole  \"_\")) (Var  \"b\")"},
      {"exists x in xs . p",
       "UnsafeApp (Builtin  (DerivedFunction (QuantifyInList Exists))) [Arg  Explicit Relevant (Lam  (Binder  "
       "(BinderDisplayForm (OnlyName \"x\") True) Explicit Relevant (Hole  \"_\")) (Var  \"p\")),Arg  Explicit "
       "Relevant (Var  \"xs\")]"},
      {"e.f", "RecordAcc  (Var  \"e\") (FieldName  \"f\")"},
      {"{f = e, g = d}", "Record  [(FieldName  \"f\",Var  \"e\"),(FieldName  \"g\",Var  \"d\")]"},
      {"x :: xs", "UnsafeApp (Builtin  (BuiltinConstructor Cons)) [Arg  Explicit Relevant (Var  \"x\"),Arg  Explicit "
                  "Relevant (Var  \"xs\")]"},
      {"a >=. b", "UnsafeApp (Builtin  (BuiltinFunction (CompareRatTensorPointwise Ge))) [Arg  Explicit Relevant "
                  "(Var  \"a\"),Arg  Explicit Relevant (Var  \"b\")]"},
      {"a != b", "UnsafeApp (Builtin  (TypeClassOp (CompareTC Ne))) [Arg  Explicit Relevant (Var  \"a\"),Arg  Explicit "
                 "Relevant (Var  \"b\")]"},
  };
  // The match is exact, including the double spaces and the trailing space after Universe.
  for (const Row& r : rows) EXPECT_EQ(showExpr(exprOf(r.input)), r.shown) << r.input;
}

TEST(Elaborate, ChainOfComparisonsSharesItsMiddleOperand) {
  // The chain becomes a conjunction of `a <= f b` and `f b < c`. The middle operand is thus the
  // second argument of the left comparison and the first argument of the right one, which is what
  // the two lookups below fetch.
  const Expr e = exprOf("a <= f b < c");
  const auto& conj = *e.as<named::UnsafeApp>();
  const Expr& left = conj.args[0].expr.as<named::UnsafeApp>()->args[1].expr;
  const Expr& right = conj.args[1].expr.as<named::UnsafeApp>()->args[0].expr;
  // Comparing addresses is stricter than comparing trees: two separate copies of `f b` would be
  // equal as trees but would fail here.
  EXPECT_EQ(left.ptr(), right.ptr());
  EXPECT_EQ(e, app(B(And{}), {E(app(B(CompareTC{ComparisonOp::Le}), {E(V("a")), E(app(V("f"), {E(V("b"))}))})),
                              E(app(B(CompareTC{ComparisonOp::Lt}), {E(app(V("f"), {E(V("b"))})), E(V("c"))}))}));
}

TEST(Elaborate, ProvenancesCarryTheOriginAndPositions) {
  // On the second line the parenthesis is at column 3, x at 4, + at 6, 1 at 8 and the closing
  // parenthesis at 9.
  const ParseResult<RawExprPtr> raw = readExpr("f\n  (x + 1)");
  ASSERT_EQ(raw.index(), 0u);
  // Reading takes no origin; it is elaboration that ties the positions to spec.qlx and its module
  // path.
  const ParseResult<Expr> e = elabExpr(userOrigin(), std::get<0>(raw));
  ASSERT_EQ(e.index(), 0u);
  const auto& a = *std::get<0>(e).as<named::UnsafeApp>();
  EXPECT_EQ(provenanceText(provenanceOf(a.fun)), "spec.qlx:1:1");
  const auto& sum = *a.args[0].expr.as<named::UnsafeApp>();
  EXPECT_EQ(provenanceText(provenanceOf(sum.fun)), "spec.qlx:2:6");  // the `+` token
  // The span of an application runs from its function to its last argument. It ends at the 1 in
  // column 8, since the closing parenthesis in column 9 belongs to no node.
  EXPECT_EQ(provenanceText(provenanceOf(std::get<0>(e))), "spec.qlx:1:1-2:8");
  EXPECT_EQ(std::get<0>(e).as<named::UnsafeApp>()->fun.as<named::Var>()->provenance.origin->modulePath,
            (ModulePath{User{}}));
}

// Elaborates a text that should hold exactly one declaration. A text with two would parse and
// record no failure here; the nameless postulate returned in its place then makes the caller's
// comparison fail. It also avoids calling front() on an empty program.
GenericDecl<Expr> declOf(const std::string& text) {
  const ParseResult<GenericProg<Expr>> r = parseProgram(text);
  EXPECT_EQ(r.index(), 0u) << text << ": " << describe(r);
  if (r.index() != 0 || std::get<0>(r).size() != 1)
    return DefAbstract<Expr>{noProvenance, {}, PostulateDef{}, hole()};
  return std::get<0>(r).front();
}

TEST(Elaborate, Declarations) {
  const Expr a = V("A");
  // Builds the expected declaration for the sorts that have a type but no body. The name sits
  // under User because the texts are parsed with the default origin.
  const auto abstract = [&](const char* n, DefAbstractSort s) {
    return GenericDecl<Expr>{DefAbstract<Expr>{noProvenance, {{User{}}, n}, s, a}};
  };
  EXPECT_EQ(declOf("@network\nf : A\n"), abstract("f", NetworkDef{}));
  EXPECT_EQ(declOf("@dataset\nf : A\n"), abstract("f", DatasetDef{}));
  EXPECT_EQ(declOf("@postulate\nf : A\n"), abstract("f", PostulateDef{}));
  // No parentheses, empty parentheses and infer=False all give the same sort, so a parameter is
  // inferable only when infer=True is written.
  EXPECT_EQ(declOf("@parameter\nf : A\n"), abstract("f", ParameterDef{ParameterSort::NonInferable}));
  EXPECT_EQ(declOf("@parameter()\nf : A\n"), abstract("f", ParameterDef{ParameterSort::NonInferable}));
  EXPECT_EQ(declOf("@parameter(infer=False)\nf : A\n"), abstract("f", ParameterDef{ParameterSort::NonInferable}));
  EXPECT_EQ(declOf("@parameter(infer=True)\nf : A\n"), abstract("f", ParameterDef{ParameterSort::Inferable}));

  // A repeated @property counts once; definition arguments become lambdas of every visibility.
  EXPECT_EQ(declOf("@property\n@property\np : A\np {n} (x : B) {{i}} y =\n  x\n"),
            (GenericDecl<Expr>{DefFunction<Expr>{
                noProvenance, {{User{}}, "p"}, {AnnProperty}, a,
                lam(named("n", Implicit(false)),
                    lam(typed("x", V("B")), lam(named("i", Instance(false)), lam(named("y"), V("x")))))}}));

  // type T a (n : Nat) = t: the type Type -> Nat -> Type and every binder named with its type.
  const Expr type = mkUniverse(noProvenance);
  // The untyped argument `a` defaults to Type here, whereas the untyped arguments of an ordinary
  // definition, such as y above, get a hole.
  EXPECT_EQ(declOf("type T a (n : Nat) = t\n"),
            (GenericDecl<Expr>{DefFunction<Expr>{
                noProvenance, {{User{}}, "T"}, {}, pi(arrow(type), pi(arrow(B(NatType{})), type)),
                lam(typed("a", type), lam(typed("n", B(NatType{})), V("t")))}}));

  // A record written without parameters has Type itself as its type, and its fields are listed in
  // source order.
  EXPECT_EQ(declOf("record R = { f : A, g : B }\n"),
            (GenericDecl<Expr>{DefRecord<Expr>{
                noProvenance, {{User{}}, "R"}, type, {{FieldName{noProvenance, "f"}, a}, {FieldName{noProvenance, "g"}, V("B")}}}}));
}

// One program and the full description of its failure: the error kind, the span it points at, then
// details that depend on the kind, such as names, annotations or operators.
struct ErrorRow {
  const char* text;
  const char* expected;
};

// A combination can fail in more than one way. With both @property and @network, a body is
// rejected on account of @network, and a missing body on account of @property. Repeating @network
// is a conflict, although a repeated @property is accepted.
TEST(Elaborate, DeclarationErrorsInTheirOrder) {
  // For a bad chain the span covers all of it, but only the first pair that cannot be joined is
  // named: `a <= b < c >= d` passes <= with < and reports < with >=, over columns 5 to 19.
  // Equalities and the dotted comparisons do not chain at all, even with the same operator twice.
  // A misspelt option gets a suggestion when one is found, as `inferr` does and `inf` does not.
  const ErrorRow rows[] = {
      {"f : Nat\n", "MissingDefinitionOrAnnotation at spec.qlx:1:1 \"f\""},
      {"@network\n@dataset\nf : T\n", "ConflictingDeclarationAnnotations at spec.qlx:2:1-8 \"f\" @network @dataset"},
      {"@network\n@network\nf : T\n", "ConflictingDeclarationAnnotations at spec.qlx:2:1-8 \"f\" @network @network"},
      {"@postulate\na : Bool\na = True\n", "UnexpectedDefinition at spec.qlx:3:1 \"a\" @postulate"},
      {"@property\n@network\np : Bool\np = True\n", "UnexpectedDefinition at spec.qlx:4:1 \"p\" @network"},
      {"@property\np : Bool\n", "MissingDefinition at spec.qlx:1:1-9 \"p\" @property"},
      {"@network\n@property\np : Bool\n", "MissingDefinition at spec.qlx:2:1-9 \"p\" @property"},
      {"f : Nat\nf = 1\n@property\n", "UnattachedAnnotation at spec.qlx:3:1-9 \"@property\""},
      {"@parameter(infer=True)\nrecord R = { a : A }\n",
       "UnattachedAnnotation at spec.qlx:1:1-22 \"@parameter(infer=True)\""},
      {"@property\ntype T = A\n", "UnattachedAnnotation at spec.qlx:1:1-9 \"@property\""},
      {"f : Nat\ng = 1\n", "FunctionNameMismatch at spec.qlx:2:1 \"f\" \"g\""},
      {"@parameter(inferr=True)\nf : Nat\n", "UnknownAnnotationOption at spec.qlx:1:12-17 \"parameter\" \"inferr\" \"infer\""},
      {"@parameter(inf=True)\nf : Nat\n", "UnknownAnnotationOption at spec.qlx:1:12-14 \"parameter\" \"inf\" none"},
      {"@network(infer=True)\nf : Nat\n", "UnknownAnnotationOption at spec.qlx:1:10-14 \"network\" \"infer\" none"},
      {"@parameter(infer=1)\nf : Nat\n",
       "InvalidAnnotationOptionValue at spec.qlx:1:18 \"infer\" (UnsafeApp (Builtin  (TypeClassOp FromNatTC)) "
       "[Arg  Explicit Relevant (Builtin  (BuiltinConstructor (NatLiteral 1)))])"},
      {"@parameter(infer)\nf : Nat\n", "MissingAnnotationOption at spec.qlx:1:12-16 \"parameter\" \"infer\""},
      {"@parameter(infer=True, infer=False)\nf : Nat\n",
       "DuplicateAnnotationOption at spec.qlx:1:24-28 \"parameter\" \"infer\""},
      {"f : Bool\nf = 1 < 2 > 0\n", "ChainedOrders at spec.qlx:2:5-13 < >"},
      {"f : Bool\nf = a == b == c\n", "ChainedOrders at spec.qlx:2:5-15 == =="},
      {"f : Bool\nf = x <=. y <=. z\n", "ChainedOrders at spec.qlx:2:5-17 <=. <=."},
      {"f : Bool\nf = a <= b < c >= d\n", "ChainedOrders at spec.qlx:2:5-19 < >="},
      // Options come first, then sorts, the name, the definition, and last the expressions.
      {"@network\n@dataset(x=1)\nf : T\ng = 1\n", "UnknownAnnotationOption at spec.qlx:2:10 \"dataset\" \"x\" none"},
      {"@network\n@dataset\nf : T\ng = 1\n", "ConflictingDeclarationAnnotations at spec.qlx:2:1-8 \"f\" @network @dataset"},
      {"f : 1 < 2 > 3\ng = 1\n", "FunctionNameMismatch at spec.qlx:2:1 \"f\" \"g\""},
      {"@network\nf : 1 < 2 > 3\nf = 1\n", "UnexpectedDefinition at spec.qlx:3:1 \"f\" @network"},
      {"f : 1 < 2 > 3\n", "MissingDefinitionOrAnnotation at spec.qlx:1:1 \"f\""},
      // Declarations are elaborated in order and the first failure stops.
      {"f : Nat\nf = 1\ng : Nat\nh : Nat\n", "MissingDefinitionOrAnnotation at spec.qlx:3:1 \"g\""},
  };
  // Comparing the whole description pins the span and the details along with the kind, so a change
  // to the wording of describe affects all rows.
  for (const ErrorRow& r : rows) EXPECT_EQ(describe(parseProgram(r.text)), r.expected) << r.text;
}

}  // namespace
}  // namespace quorlan::syntax
