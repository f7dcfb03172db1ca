// The type vocabulary for builtin signatures over the standard vocabulary: types and their argument
// kinds, binders, lists and literals, builtin-function applications and type-class constraints.

#include "Data/DSL.hpp"

#include <gtest/gtest.h>

#include "Data/Code/DSLFixtures.hpp"

namespace quorlan {
namespace {

using namespace dsl;
using dsltest::expectWellStamped;
using X = Expr<Builtin>;
using E = DSLExpr<Builtin>;
namespace s = syntax;

// One provenance serves for both sides: the builders stamp it on their output, and the expected
// terms are made with it too.
const Provenance p = dsltest::testProvenance();
// Builds the expected terms node by node, with de Bruijn indices written out by hand. It is
// initialised from p, so it has to stay below it.
const dsltest::Hand<Builtin> h{p};

// These four helpers wrap a type, constructor, function or class as a builtin expression without
// arguments.
X ty(s::BuiltinType t) { return h.bi(Builtin{t}); }
X con(s::BuiltinConstructor c) { return h.bi(Builtin{c}); }
X fun(s::BuiltinFunction f) { return h.bi(Builtin{f}); }
X cls(s::TypeClass c) { return h.bi(Builtin{c}); }
// Initialised through h, which works because globals of one file are initialised from top to
// bottom. It stands for the type of dimensions as well as for Nat.
const X nat = ty(s::NatType{});
const X rat = ty(s::RatType{});
// The element type is an implicit argument even of the empty list, so a list of dimensions names
// Nat once in each cell and once more at its end.
X dimNilX() { return h.app(con(s::Nil{}), {h.im(nat)}); }
X dimConsX(X x, X xs) { return h.app(con(s::Cons{}), {h.im(nat), h.ex(std::move(x)), h.ex(std::move(xs))}); }
X natLitX(std::int64_t n) { return con(s::NatLiteral{n}); }
// The element type is passed relevantly and the dimensions irrelevantly; the expected terms below
// rely on this difference.
X tensorX(X elem, X dims) { return h.app(ty(s::TensorType{}), {h.ex(std::move(elem)), h.exIrr(std::move(dims))}); }

TEST(TypeVocabulary, SignatureExampleGivesEachUseOfAVariableItsOwnIndex) {
  // The same ds is used three times at different depths. Each arrow adds a binder, so the expected
  // indices are 0, 1 and 2, though the lambda writes one variable.
  E sig = forAllDims<Builtin>([](const E& ds) { return arrow(tRatTensor(ds), arrow(tRatTensor(ds), tRatTensor(ds))); });
  X out = fromDSL(p, sig);
  X dims = h.app(ty(s::ListType{}), {h.ex(nat)});
  X expected = h.implIrr("ds", dims,
                         h.arrow(tensorX(rat, h.bv(0)), h.arrow(tensorX(rat, h.bv(1)), tensorX(rat, h.bv(2)))));
  EXPECT_EXPR_EQ(out, expected);
  expectWellStamped(out, p);
}

TEST(TypeVocabulary, TypeBuildersPassElementsRelevantlyAndSizesIrrelevantly) {
  // A single literal serves as the bound of the index type and as the length of the vector type.
  E n = natLit<Builtin>(3);
  struct Case {
    E built;
    X expected;
  };
  // The last three tensor builders only fix the element type, so each has to equal the general
  // tensor form with that type filled in.
  std::vector<Case> cases{
      {tUnit<Builtin>(), ty(s::UnitType{})},
      {tBool<Builtin>(), ty(s::BoolType{})},
      {tDim<Builtin>(), nat},
      {tListRaw<Builtin>(), ty(s::ListType{})},
      {tList(tRat<Builtin>()), h.app(ty(s::ListType{}), {h.ex(rat)})},
      {tDims<Builtin>(), h.app(ty(s::ListType{}), {h.ex(nat)})},
      {tIndex(n), h.app(ty(s::IndexType{}), {h.exIrr(natLitX(3))})},
      {tVector(tRat<Builtin>(), n), h.app(ty(s::VectorType{}), {h.ex(rat), h.exIrr(natLitX(3))})},
      {tTensor(tRat<Builtin>(), dimNil<Builtin>()), tensorX(rat, dimNilX())},
      {tRatTensor(dimNil<Builtin>()), tensorX(rat, dimNilX())},
      {tBoolTensor(dimNil<Builtin>()), tensorX(ty(s::BoolType{}), dimNilX())},
      {tNatTensor(dimNil<Builtin>()), tensorX(nat, dimNilX())},
  };
  for (const auto& c : cases) {
    // Built as if two binders were already in scope. None of these types mentions a variable, so
    // the starting level must leave no trace in the result.
    X out = c.built.unDSL(p, Lv(2));
    EXPECT_EXPR_EQ(out, c.expected);
    expectWellStamped(out, p);
  }
}

TEST(TypeVocabulary, ListAndLiteralBuilders) {
  EXPECT_EXPR_EQ(fromDSL(p, dimNil<Builtin>()), dimNilX());
  // The inserted flag of the implicit element type is checked on the argument itself.
  EXPECT_TRUE(fromDSL(p, dimNil<Builtin>()).asApp()->args[0].visibility.inserted);

  // The one-element list 3 :: nil, expected both from a bare number and from the shape of a tensor
  // with three entries, whose values play no part.
  X three = dimConsX(natLitX(3), dimNilX());
  EXPECT_EXPR_EQ(fromDSL(p, singletonDim<Builtin>(3)), three);
  EXPECT_EXPR_EQ(fromDSL(p, shapeOf<Builtin>(s::fromVector<mpq_class>({3}, {1, 2, 3}))), three);
  // The outermost dimension comes first: shape {2, 4} becomes 2 :: 4 :: nil.
  EXPECT_EXPR_EQ(fromDSL(p, shapeOf<Builtin>(s::ConstantTensor(s::TensorShape{2, 4}, true))),
                 dimConsX(natLitX(2), dimConsX(natLitX(4), dimNilX())));
  // A tensor without dimensions has an empty shape, so the list is nil and the value 7 appears
  // nowhere.
  EXPECT_EXPR_EQ(fromDSL(p, shapeOf<Builtin>(s::ZeroDimTensor<std::int64_t>(7))), dimNilX());
  expectWellStamped(fromDSL(p, shapeOf<Builtin>(s::ConstantTensor(s::TensorShape{2, 4}, true))), p);

  EXPECT_EXPR_EQ(fromDSL(p, dim<Builtin>(5)), natLitX(5));
  EXPECT_EXPR_EQ(fromDSL(p, unitLit<Builtin>()), con(s::UnitLiteral{}));
  // A scalar literal is a constant tensor with the empty shape, for booleans and rationals alike.
  EXPECT_EXPR_EQ(fromDSL(p, boolLit<Builtin>(true)),
                 con(s::BoolTensorLiteral{s::ConstantTensor(s::TensorShape{}, true)}));
  EXPECT_EXPR_EQ(fromDSL(p, ratLit<Builtin>(mpq_class(1, 2))),
                 con(s::RatTensorLiteral{s::ConstantTensor<mpq_class>(s::TensorShape{}, mpq_class(1, 2))}));
  // A dense scalar literal is a different literal.
  EXPECT_FALSE(fromDSL(p, boolLit<Builtin>(true)) ==
               con(s::BoolTensorLiteral{s::Tensor<bool>::denseUnchecked({}, {true})}));

  // The element type shows up twice, once as the implicit argument of Cons and once in the Nil
  // that ends the list.
  X consX = fromDSL(p, cons(tRat<Builtin>(), ratLit<Builtin>(1), nil(tRat<Builtin>())));
  EXPECT_EXPR_EQ(consX, h.app(con(s::Cons{}), {h.im(rat), h.ex(con(s::RatTensorLiteral{s::ZeroDimTensor(mpq_class(1))})),
                                                h.ex(h.app(con(s::Nil{}), {h.im(rat)}))}));
}

TEST(TypeVocabulary, BindersOverNaturalsAndDimensions) {
  // The body is just the bound variable, which directly below its own binder has index 0. Nothing
  // is type-checked here, so it does not matter that a natural is no type for a Pi body.
  auto id = [](const E& v) { return v; };
  X dims = h.app(ty(s::ListType{}), {h.ex(nat)});
  // With the body fixed to index 0, the cases can differ only in binder kind, name, visibility,
  // relevance and type.
  auto pi = [](s::BinderDisplayForm f, Visibility v, Relevance r, X t) { return X::Pi(p, h.binder(f, v, r, std::move(t)), h.bv(0)); };
  auto lam = [](s::BinderDisplayForm f, Visibility v, Relevance r, X t) { return X::Lam(p, h.binder(f, v, r, std::move(t)), h.bv(0)); };
  struct Case {
    E built;
    X expected;
  };
  // The implicit binders are Implicit(false), so they are not marked as inserted. Only lamType
  // binds explicitly, and only forAllDim leaves the relevance to its caller.
  std::vector<Case> cases{
      {forAllNat<Builtin>(id), pi(h.named("n"), s::Implicit(false), s::Relevant, nat)},
      {forAllIrrelevantNat<Builtin>("m", id), pi(h.named("m"), s::Implicit(false), s::Irrelevant, nat)},
      {irrelImplNatLam<Builtin>("m", id), lam(h.named("m"), s::Implicit(false), s::Irrelevant, nat)},
      {forAllDim<Builtin>(s::Relevant, id), pi(h.named("d"), s::Implicit(false), s::Relevant, nat)},
      {forAllDim<Builtin>(s::Irrelevant, id), pi(h.named("d"), s::Implicit(false), s::Irrelevant, nat)},
      {lamDim<Builtin>(id), lam(h.named("d"), s::Implicit(false), s::Irrelevant, nat)},
      {forAllDims<Builtin>(id), pi(h.named("ds"), s::Implicit(false), s::Irrelevant, dims)},
      {lamDims<Builtin>(id), lam(h.named("ds"), s::Implicit(false), s::Irrelevant, dims)},
      {lamType<Builtin>(id), lam(h.named("t"), s::Explicit, s::Irrelevant, h.U())},
  };
  for (const auto& c : cases) {
    X out = fromDSL(p, c.built);
    EXPECT_EXPR_EQ(out, c.expected);
    expectWellStamped(out, p);
  }
}

TEST(TypeVocabulary, FunctionApplicationsFollowTheRecordOrder) {
  // Two different literals, so that operands passed in the wrong order make the comparison fail.
  E a = natLit<Builtin>(1);
  E b = natLit<Builtin>(2);
  EXPECT_EXPR_EQ(fromDSL(p, addNat(a, b)),
                 h.app(fun(s::Add{s::AddDomain::AddNat}), {h.ex(natLitX(1)), h.ex(natLitX(2))}));
  // The result type goes first as an implicit argument, followed by the condition and the two
  // branches in source order.
  EXPECT_EXPR_EQ(fromDSL(p, ite(tNat<Builtin>(), boolLit<Builtin>(true), a, b)),
                 h.app(fun(s::If{}), {h.im(nat), h.ex(con(s::BoolTensorLiteral{s::ZeroDimTensor(true)})),
                                      h.ex(natLitX(1)), h.ex(natLitX(2))}));
  // Here the dimensions are an ordinary relevant argument, unlike those of the tensor type,
  // because they are passed with ex and not exIrr.
  EXPECT_EXPR_EQ(fromDSL(p, constTensor(tRat<Builtin>(), ratLit<Builtin>(0), dimNil<Builtin>())),
                 h.app(fun(s::ConstTensor{}),
                       {h.im(rat), h.ex(con(s::RatTensorLiteral{s::ZeroDimTensor(mpq_class(0))})), h.ex(dimNilX())}));
}

TEST(TypeVocabulary, IterateBuildsANamedTwoLambdaStep) {
  // Iterate {Nat} (λ(f : Nat → Nat). λ(e : Nat). f e) 2 0, run below one enclosing binder.
  E built = iterate(
      tNat<Builtin>(), [](const E& f, const E& e) { return explicitApp(f, {e}); }, natLit<Builtin>(2),
      natLit<Builtin>(0));
  // Starting at level 1 puts f at level 1 and e at level 2. Inside both lambdas the depth is 3, so
  // f becomes index 3 - 1 - 1 = 1 and e becomes 3 - 1 - 2 = 0, whatever the starting level.
  X out = built.unDSL(p, Lv(1));
  // The binders carry the names f and e, and f has the type Nat → Nat derived from the one type
  // given to iterate.
  X step = h.lam("f", h.arrow(nat, nat), h.lam("e", nat, h.app(h.bv(1), {h.ex(h.bv(0))})));
  // After the implicit type come the step, the count 2 and the starting value 0, in the order in
  // which iterate takes them.
  EXPECT_EXPR_EQ(out, h.app(fun(s::Iterate{}), {h.im(nat), h.ex(step), h.ex(natLitX(2)), h.ex(natLitX(0))}));
  expectWellStamped(out, p);
}

TEST(TypeVocabulary, TypeClassBuildersApplyTheClassToTheirTypeArguments) {
  // The three type arguments all differ, so a builder that swaps or repeats one gives a different
  // term.
  E a = tNat<Builtin>();
  E b = tRat<Builtin>();
  E c = tBool<Builtin>();
  X bool_ = ty(s::BoolType{});
  // Holds the class and its arguments apart; the loop below puts the expected application together
  // from them.
  struct Case {
    E built;
    s::TypeClass cls;
    std::vector<X> args;
  };
  // An operator, quantifier or parameter sort becomes part of the class itself and not an
  // argument. The inferable and non-inferable builders take no sort, as each one fixes its own.
  std::vector<Case> cases{
      {typeClass<Builtin>(s::HasAdd{}, {a, b}), s::HasAdd{}, {nat, rat}},
      {numOp2TypeClass<Builtin>(s::HasMul{}, a, b, c), s::HasMul{}, {nat, rat, bool_}},
      {hasCompare(s::ComparisonOp::Gt, a, b, c), s::HasCompare{s::ComparisonOp::Gt}, {nat, rat, bool_}},
      {hasQuantifier(s::Quantifier::Exists, a), s::HasQuantifier{s::Quantifier::Exists}, {nat}},
      {hasQuantifierIn(s::Quantifier::Forall, a, b, c), s::HasQuantifierIn{s::Quantifier::Forall}, {nat, rat, bool_}},
      {hasAdd(a, b, c), s::HasAdd{}, {nat, rat, bool_}},
      {hasSub(a, b, c), s::HasSub{}, {nat, rat, bool_}},
      {hasMul(a, b, c), s::HasMul{}, {nat, rat, bool_}},
      {hasDiv(a, b, c), s::HasDiv{}, {nat, rat, bool_}},
      {hasNeg(a, b), s::HasNeg{}, {nat, rat}},
      {hasAt(a, b, c), s::HasAt{}, {nat, rat, bool_}},
      {hasForeach(a, b, c), s::HasForeach{}, {nat, rat, bool_}},
      {hasMap(a), s::HasMap{}, {nat}},
      {hasFold(a), s::HasFold{}, {nat}},
      {hasNatLits(a), s::HasNatLits{}, {nat}},
      {hasRatLits(a), s::HasRatLits{}, {nat}},
      {hasVecLits(a, b, c), s::HasVecLits{}, {nat, rat, bool_}},
      {validParameterType(s::ParameterSort::NonInferable, a), s::ValidParameterType{s::ParameterSort::NonInferable}, {nat}},
      {validInferableParameterType(a), s::ValidParameterType{s::ParameterSort::Inferable}, {nat}},
      {validNonInferableParameterType(a), s::ValidParameterType{s::ParameterSort::NonInferable}, {nat}},
      {validPropertyType(a), s::ValidPropertyType{}, {nat}},
      {validNetworkType(a), s::ValidNetworkType{}, {nat}},
      {validNetworkTensorType(a), s::ValidNetworkTensorType{}, {nat}},
      {validDatasetType(a), s::ValidDatasetType{}, {nat}},
      {validDatasetListElementType(a), s::ValidDatasetListElementType{}, {nat}},
      {validDatasetTensorElementType(a), s::ValidDatasetTensorElementType{}, {nat}},
  };
  for (const auto& c : cases) {
    std::vector<ExprArg<Builtin>> args;
    // Each type argument is expected as explicit and relevant, whichever class it belongs to.
    for (const auto& x : c.args) args.push_back(h.ex(x));
    X out = fromDSL(p, c.built);
    EXPECT_EXPR_EQ(out, h.app(cls(c.cls), args));
    expectWellStamped(out, p);
  }
}

}  // namespace
}  // namespace quorlan
