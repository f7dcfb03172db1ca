// The generic typing rules of builtin types, constructors, type-class operations and functions:
// the exact binders, indices and argument kinds of each type, the dispatch of all 32 functions,
// and a vocabulary with only the standard-type and standard-data interfaces running them.

#include "Data/Builtin/Interface/Typing.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <variant>

#include "Data/Builtin/Interface/TypingImpl.hpp"
#include "Data/Code/DSLFixtures.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/DSL.hpp"
#include "Syntax/Hash.hpp"

// ---- A vocabulary with only the standard types and data ----------------------------------------
// It wraps the standard builtin and counts how often its accessors build a builtin, to show that a
// leaf builder asks once.

namespace quorlan::typingtoy {
// A type of its own, so that it has only the traits specialised below and inherits none from the
// standard builtin it holds.
struct Toy {
  syntax::Builtin inner;
  friend bool operator==(const Toy&, const Toy&) = default;
};
// Raised only by the builder half of wrap, never by reading. It is shared by the whole test
// program and not reset, so a test must compare differences, not absolute values.
inline int builds = 0;

// Lifts a standard accessor to Toy: reading looks through to the inner builtin, building wraps the
// standard result and counts it. The accessor is captured by copy, so the lambdas do not depend on
// the lifetime of the reference passed in.
template <class P>
Accessor<Toy, P> wrap(const Accessor<syntax::Builtin, P>& standard) {
  return {[standard](const Toy& t) { return standard.getExpr(t.inner); },
          [standard](const P& part) {
            ++builds;
            return Toy{standard.mkExpr(part)};
          }};
}
}  // namespace quorlan::typingtoy

namespace quorlan {
template <>
struct BuiltinTraits<typingtoy::Toy> {
  // The xor always changes the value, so a Toy never hashes the same as the builtin inside it,
  // while equal Toys still hash equally.
  static std::uint64_t hash(const typingtoy::Toy& b) { return syntax::hashOf(b.inner) ^ 0x70u; }
  // Forwards unchanged, which lets a later test compare Toy and standard expressions by their
  // printed text.
  static std::string show(const typingtoy::Toy& b, int prec) { return syntax::showBuiltin(b.inner, prec); }
};
template <>
struct BuiltinHasStandardTypesTraits<typingtoy::Toy> {
  static const Accessor<typingtoy::Toy, syntax::BuiltinType>& accessBuiltinType() {
    // The quorlan:: qualification is needed: inside this struct the plain name would find the
    // member being defined instead of the free function template.
    static const auto a = typingtoy::wrap(quorlan::accessBuiltinType<Builtin>());
    return a;
  }
};
template <>
struct BuiltinHasStandardDataTraits<typingtoy::Toy> {
  static const Accessor<typingtoy::Toy, syntax::BuiltinConstructor>& accessBuiltinConstructor() {
    static const auto a = typingtoy::wrap(quorlan::accessBuiltinConstructor<Builtin>());
    return a;
  }
  static const Accessor<typingtoy::Toy, syntax::BuiltinFunction>& accessBuiltinFunction() {
    static const auto a = typingtoy::wrap(quorlan::accessBuiltinFunction<Builtin>());
    return a;
  }
};
}  // namespace quorlan

namespace quorlan {
namespace {

using typingtoy::Toy;
static_assert(BuiltinHasStandardTypesAndData<Toy>);
// The negative checks matter as much as the positive one. If Toy gained type classes or natural
// literals, the test that runs the rules over it would no longer show that they do without them.
static_assert(!BuiltinHasStandardTypeClasses<Toy>);
static_assert(!BuiltinHasNatLiterals<Toy>);

using namespace dsl;
using dsltest::expectWellStamped;
using X = Expr<Builtin>;
using E = DSLExpr<Builtin>;
namespace s = syntax;

// The constants from here to dims depend on one another and are initialised top to bottom: h needs
// p, nat needs h, and dims needs nat. Keep that order when moving them.
const Provenance p = dsltest::testProvenance();
const dsltest::Hand<Builtin> h{p};

// These helpers build the expected types by hand through h, apart from the DSL under test.
// Variables are written with h.bv, where 0 is the nearest binder. Every arrow counts as a binder
// too, so a variable's index grows by one each time an arrow is crossed to its right-hand side.
X ty(s::BuiltinType t) { return h.bi(Builtin{t}); }
X con(s::BuiltinConstructor c) { return h.bi(Builtin{c}); }
X fun(s::BuiltinFunction f) { return h.bi(Builtin{f}); }
const X nat = ty(s::NatType{});
const X rat = ty(s::RatType{});
const X bool_ = ty(s::BoolType{});
// A tensor shape is a list of naturals, so this is the type of every "ds" below.
const X dims = h.app(ty(s::ListType{}), {h.ex(nat)});
X list(X a) { return h.app(ty(s::ListType{}), {h.ex(std::move(a))}); }
// The element type is fixed to nat, so nilX and consX build shapes only, not lists in general.
X nilX() { return h.app(con(s::Nil{}), {h.im(nat)}); }
X consX(X x, X xs) { return h.app(con(s::Cons{}), {h.im(nat), h.ex(std::move(x)), h.ex(std::move(xs))}); }
X natLitX(std::int64_t n) { return con(s::NatLiteral{n}); }
// The element type is a relevant argument and the shape an irrelevant one. The same split applies
// to vector, and index has only the irrelevant size. Mixing up ex and exIrr here would make the
// comparisons fail.
X tensor(X elem, X ds) { return h.app(ty(s::TensorType{}), {h.ex(std::move(elem)), h.exIrr(std::move(ds))}); }
X index(X n) { return h.app(ty(s::IndexType{}), {h.exIrr(std::move(n))}); }
X vector(X a, X n) { return h.app(ty(s::VectorType{}), {h.ex(std::move(a)), h.exIrr(std::move(n))}); }
// The empty shape makes this a rank-0 tensor, the form in which the rules take and return single
// truth values.
X boolScalar() { return tensor(bool_, nilX()); }
// Iterate {Type} (λ(f : Type → Type). λ(e : Type). elem → f e) count result, with elem and the
// variables of "f" and "e" given as seen from inside the step's body.
X iterateType(X elem, X count, X result, X fVar, X eVar) {
  // "elem" sits below "f" and "e", so an outer variable is shifted by 2 there. "f e" sits below
  // the arrow as well, which puts "f" at 2 and "e" at 1; callers pass exactly these. Count and
  // result stay outside the step and are not shifted.
  X step = h.lam("f", h.arrow(h.U(), h.U()), h.lam("e", h.U(), h.arrow(std::move(elem), h.app(std::move(fVar), {h.ex(std::move(eVar))}))));
  return h.app(fun(s::Iterate{}), {h.im(h.U()), h.ex(step), h.ex(std::move(count)), h.ex(std::move(result))});
}

// Every type produced this way is also checked for its stamps against p, so a test that only
// compares structure covers provenance as well.
X run(const E& rule) {
  X out = fromDSL(p, rule);
  expectWellStamped(out, p);
  return out;
}

template <class Variant, std::size_t... I>
std::vector<Variant> allAlternatives(std::index_sequence<I...>) {
  // Builds one value per alternative, in declaration order, with no constructor arguments. Each
  // alternative must therefore be default constructible, and a payload is seen only at its
  // default.
  return {Variant(std::in_place_index<I>)...};
}
template <class Variant>
std::vector<Variant> allAlternatives() {
  return allAlternatives<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});
}
std::vector<s::BuiltinFunction> allFunctions() {
  std::vector<s::BuiltinFunction> fs = allAlternatives<s::BuiltinFunction>();
  // One default value of Add or Mul can carry only one domain, yet the domain decides the type, so
  // the rational tensor domain is added by hand.
  fs.push_back(s::Add{s::AddDomain::AddRatTensor});
  fs.push_back(s::Mul{s::MulDomain::MulRatTensor});
  return fs;
}

// ---- Types and constructors -------------------------------------------------------------------

TEST(TypingRules, BuiltinTypesTakeSizesIrrelevantlyAndElementsRelevantly) {
  std::vector<std::pair<s::BuiltinType, X>> cases{
      {s::UnitType{}, h.U()},
      {s::BoolType{}, h.U()},
      {s::NatType{}, h.U()},
      {s::RatType{}, h.U()},
      {s::IndexType{}, h.irrArrow(nat, h.U())},
      {s::ListType{}, h.arrow(h.U(), h.U())},
      {s::VectorType{}, h.arrow(h.U(), h.irrArrow(nat, h.U()))},
      {s::TensorType{}, h.arrow(h.U(), h.irrArrow(dims, h.U()))},
  };
  // Ties the table to the variant: a new builtin type fails here until it gets a row. The loop
  // must not start on an incomplete table, hence ASSERT.
  ASSERT_EQ(cases.size(), std::variant_size_v<s::BuiltinType>);
  for (const auto& [t, expected] : cases) EXPECT_EXPR_EQ(run(typeOfBuiltinType<Builtin>(t)), expected);
}

TEST(TypingRules, BuiltinConstructorTypes) {
  // Outside the step "t" is 1 and "d" is 0, which gives Vector t d as the result and "d" as the
  // count. Inside the step the element type "t" is two binders further away, so it becomes 3.
  X vecLit = h.impl("t", h.U(), h.impl("d", nat, iterateType(h.bv(3), h.bv(0), vector(h.bv(1), h.bv(0)), h.bv(2), h.bv(1))));
  // The first two rows must stay Nil and Cons, since they are reused by position below. Literal
  // contents do not reach the type: indices 0 and 7 give the same one. Tensor literals contribute
  // their shape, outermost dimension first, so {2, 3} becomes Cons 2 (Cons 3 Nil).
  std::vector<std::pair<s::BuiltinConstructor, X>> cases{
      {s::Nil{}, h.impl("A", h.U(), list(h.bv(0)))},
      // The three uses of "A" get 0, 1 and 2.
      {s::Cons{}, h.impl("A", h.U(), h.arrow(h.bv(0), h.arrow(list(h.bv(1)), list(h.bv(2)))))},
      {s::UnitLiteral{}, ty(s::UnitType{})},
      {s::IndexLiteral{0}, h.implIrr("n", nat, index(h.bv(0)))},
      {s::IndexLiteral{7}, h.implIrr("n", nat, index(h.bv(0)))},
      {s::NatLiteral{42}, nat},
      {s::VectorLiteral{}, vecLit},
      {s::BoolTensorLiteral{s::ZeroDimTensor(true)}, tensor(bool_, nilX())},
      {s::NatTensorLiteral{s::fromVector<std::int64_t>({2}, {4, 5})}, tensor(nat, consX(natLitX(2), nilX()))},
      {s::RatTensorLiteral{s::ConstantTensor(s::TensorShape{2, 3}, mpq_class(1))},
       tensor(rat, consX(natLitX(2), consX(natLitX(3), nilX())))},
  };
  for (const auto& [c, expected] : cases) EXPECT_EXPR_EQ(run(typeOfBuiltinConstructor<Builtin>(c)), expected);
  // The named rules must agree with what the dispatch on the constructor returned for the same
  // rows.
  EXPECT_EXPR_EQ(run(typeOfNil<Builtin>()), cases[0].second);
  EXPECT_EXPR_EQ(run(typeOfCons<Builtin>()), cases[1].second);
  EXPECT_EXPR_EQ(run(typeOfVecLiteral<Builtin>()), vecLit);
}

// ---- Shared operation rules -------------------------------------------------------------------

TEST(TypingRules, TypeClassOperationsBindTheirVariablesInOrder) {
  X op1 = run(typeOfTCOp1<Builtin>([](const E& a, const E& b) { return hasNeg(a, b); }));
  // Directly under both binders, so "A" is 1 and "B" is 0. The instance argument is a binder as
  // well: after it "A" is 2, and "B" is 1 until the arrow lifts it to 2. The two equal indices in
  // the expected arrow are thus different variables.
  X negCls = h.app(h.bi(Builtin{s::TypeClass{s::HasNeg{}}}), {h.ex(h.bv(1)), h.ex(h.bv(0))});
  EXPECT_EXPR_EQ(op1, h.impl("A", h.U(), h.impl("B", h.U(), h.inst(negCls, h.arrow(h.bv(2), h.bv(2))))));

  X op2 = run(typeOfTCOp2<Builtin>([](const E& a, const E& b, const E& c) { return hasAdd(a, b, c); }));
  X addCls = h.app(h.bi(Builtin{s::TypeClass{s::HasAdd{}}}), {h.ex(h.bv(2)), h.ex(h.bv(1)), h.ex(h.bv(0))});
  // The same shift with three variables: past the instance they are 3, 2 and 1, and crossing zero,
  // one and two arrows brings each of them to 3, in the order A, B, C.
  EXPECT_EXPR_EQ(op2, h.impl("A", h.U(), h.impl("B", h.U(), h.impl("C", h.U(), h.inst(addCls, h.arrow(h.bv(3), h.arrow(h.bv(3), h.bv(3))))))));
}

TEST(TypingRules, MapAndFoldApplyTheContainer) {
  E listRaw = tListRaw<Builtin>();
  // In A → B both indices are 1, as "B" starts at 0 and crosses one arrow. After the function
  // argument "A" is 2; "B" reaches 2 one arrow later.
  X map = h.impl("A", h.U(), h.impl("B", h.U(), h.arrow(h.arrow(h.bv(1), h.bv(1)), h.arrow(list(h.bv(2)), list(h.bv(2))))));
  // The step is A → B → B, then come the start value "B", the list of "A" and the result "B". The
  // last two both read 3: "A" from 1 past two arrows, "B" from 0 past three.
  X fold = h.impl("A", h.U(), h.impl("B", h.U(), h.arrow(h.arrow(h.bv(1), h.arrow(h.bv(1), h.bv(2))),
                                                          h.arrow(h.bv(1), h.arrow(list(h.bv(3)), h.bv(3))))));
  EXPECT_EXPR_EQ(run(typeOfMap(listRaw)), map);
  EXPECT_EXPR_EQ(run(typeOfFold(listRaw)), fold);

  // A container that is the variable of an enclosing binder is applied to the element type.
  X viaVar = run(forAll<Builtin>("F", arrow(type0<Builtin>(), type0<Builtin>()), [](const E& f) { return typeOfMap(f); }));
  // "F" lies outside "A" and "B", so it starts at 2 and reads 3 after the first arrow and 4 after
  // the second. Its arguments are "A" and then "B", each at 2 by that point.
  X body = h.impl("A", h.U(), h.impl("B", h.U(), h.arrow(h.arrow(h.bv(1), h.bv(1)),
                                                         h.arrow(h.app(h.bv(3), {h.ex(h.bv(2))}), h.app(h.bv(4), {h.ex(h.bv(2))})))));
  EXPECT_EXPR_EQ(viaVar, h.impl("F", h.arrow(h.U(), h.U()), body));
}

TEST(TypingRules, QuantifierAndVectorCastRules) {
  EXPECT_EXPR_EQ(run(typeOfQuantifier(tNat<Builtin>())), h.arrow(h.arrow(nat, boolScalar()), boolScalar()));
  // The count is passed on unchanged; the result and element are plain builders here.
  X cast = run(typeOfVecLiteralCast(tRat<Builtin>(), tNat<Builtin>(), natLit<Builtin>(2)));
  // Result, element and count are passed in that order. Rat and Nat differ, so swapping the first
  // two would show up.
  EXPECT_EXPR_EQ(cast, iterateType(nat, natLitX(2), rat, h.bv(2), h.bv(1)));
}

// ---- Builtin functions ------------------------------------------------------------------------

TEST(TypingRules, FunctionTypesHaveTheirExactBindersAndIndices) {
  // One variable, three uses: "ds" reads 0, 1 and 2 because each operand adds an arrow. All three
  // tensors therefore have the same shape.
  X op2Rat = h.implIrr("ds", dims, h.arrow(tensor(rat, h.bv(0)), h.arrow(tensor(rat, h.bv(1)), tensor(rat, h.bv(2)))));
  X op1Bool = h.implIrr("ds", dims, h.arrow(tensor(bool_, h.bv(0)), tensor(bool_, h.bv(1))));
  // The start value and the result are scalars; only the middle operand has shape "ds", which is 1
  // after the first arrow.
  X reduceRat = h.implIrr("ds", dims, h.arrow(tensor(rat, nilX()), h.arrow(tensor(rat, h.bv(1)), tensor(rat, nilX()))));
  X natOp2 = h.arrow(nat, h.arrow(nat, nat));
  // Equal indices often name different variables here. In CompareIndex the first index(1) is "n1"
  // and the second, past an arrow, is "n2". For AtTensor the binders start as A = 2, d = 1, ds =
  // 0; the lookup index is past one arrow, so "d" is 2, and the result is past two, so it reads
  // tensor 4 2. When editing a row, count the binders and arrows to the left of each use.
  std::vector<std::pair<s::BuiltinFunction, X>> cases{
      {s::Not{}, op1Bool},
      {s::Add{s::AddDomain::AddNat}, natOp2},
      {s::Mul{s::MulDomain::MulNat}, natOp2},
      {s::Add{s::AddDomain::AddRatTensor}, op2Rat},
      {s::Mul{s::MulDomain::MulRatTensor}, op2Rat},
      {s::ReduceAddRatTensor{}, reduceRat},
      {s::QuantifyRatTensor{s::Quantifier::Exists},
       h.implIrr("ds", dims, h.arrow(h.arrow(tensor(rat, h.bv(0)), boolScalar()), boolScalar()))},
      {s::If{}, h.impl("A", h.U(), h.arrow(boolScalar(), h.arrow(h.bv(1), h.arrow(h.bv(2), h.bv(3)))))},
      // Two independent index sizes.
      {s::CompareIndex{s::ComparisonOp::Lt},
       h.implIrr("n1", nat, h.implIrr("n2", nat, h.arrow(index(h.bv(1)), h.arrow(index(h.bv(1)), boolScalar()))))},
      {s::CompareNat{s::ComparisonOp::Eq}, h.arrow(nat, h.arrow(nat, boolScalar()))},
      {s::CompareRatTensorPointwise{s::ComparisonOp::Ge},
       h.implIrr("ds", dims, h.arrow(tensor(rat, h.bv(0)), h.arrow(tensor(rat, h.bv(1)), tensor(bool_, h.bv(2)))))},
      {s::PowRat{}, h.implIrr("ds", dims, h.arrow(tensor(rat, h.bv(0)), h.arrow(nat, tensor(rat, h.bv(2)))))},
      // "d" irrelevant for lookups.
      {s::AtVector{},
       h.impl("A", h.U(), h.implIrr("d", nat, h.arrow(vector(h.bv(1), h.bv(0)), h.arrow(index(h.bv(1)), h.bv(3)))))},
      {s::AtTensor{},
       h.impl("A", h.U(),
              h.implIrr("d", nat,
                        h.implIrr("ds", dims, h.arrow(tensor(h.bv(2), consX(h.bv(1), h.bv(0))),
                                                      h.arrow(index(h.bv(2)), tensor(h.bv(4), h.bv(2)))))))},
      // "d" relevant for building.
      {s::StackTensor{},
       h.impl("t", h.U(),
              h.impl("d", nat,
                     h.implIrr("ds", dims,
                               iterateType(tensor(h.bv(4), h.bv(2)), h.bv(1), tensor(h.bv(2), consX(h.bv(1), h.bv(0))),
                                           h.bv(2), h.bv(1)))))},
      // The fill value is a rank-0 tensor of "A".
      {s::ConstTensor{}, h.impl("A", h.U(), h.arrow(tensor(h.bv(0), nilX()), h.arrow(dims, tensor(h.bv(2), h.bv(0)))))},
      {s::Iterate{},
       h.impl("t", h.U(), h.arrow(h.arrow(h.arrow(h.bv(0), h.bv(1)), h.arrow(h.bv(1), h.bv(2))),
                                  h.arrow(nat, h.arrow(h.bv(2), h.bv(3)))))},
      {s::ForeachTensor{},
       h.impl("A", h.U(),
              h.impl("d", nat,
                     h.implIrr("ds", dims, h.arrow(h.arrow(index(h.bv(1)), tensor(h.bv(3), h.bv(1))),
                                                   tensor(h.bv(3), consX(h.bv(2), h.bv(1)))))))},
      {s::ForeachVector{},
       h.impl("A", h.U(), h.impl("d", nat, h.arrow(h.arrow(index(h.bv(0)), h.bv(2)), vector(h.bv(2), h.bv(1)))))},
  };
  for (const auto& [f, expected] : cases) {
    // Names the function in a failure message, as the assertion is the same for every row.
    SCOPED_TRACE(s::showBuiltinFunction(f));
    EXPECT_EXPR_EQ(run(typeOfBuiltinFunction<Builtin>(f)), expected);
  }
}

TEST(TypingRules, DispatchSendsFunctionsToTheSharedRules) {
  E boolT = tBool<Builtin>();
  E ratT = tRat<Builtin>();
  // The expected side is the shared rule itself, so this table checks which rule a function is
  // sent to, not what the rule says; the exact types are spelled out in the other tests. A
  // function sent to the wrong element type, such as Neg to the boolean rule, fails here.
  std::vector<std::pair<s::BuiltinFunction, E>> cases{
      {s::Not{}, typeOfTensorOp1(boolT)},
      {s::And{}, typeOfTensorOp2(boolT)},
      {s::Or{}, typeOfTensorOp2(boolT)},
      {s::Implies{}, typeOfTensorOp2(boolT)},
      {s::If{}, typeOfIf<Builtin>()},
      {s::ReduceAndTensor{}, typeOfTensorBoolReduceOp<Builtin>()},
      {s::ReduceOrTensor{}, typeOfTensorReduceOp(boolT)},
      {s::Neg{}, typeOfTensorOp1(ratT)},
      {s::Sub{}, typeOfTensorOp2(ratT)},
      {s::Div{}, typeOfTensorOp2(ratT)},
      {s::Min{}, typeOfTensorOp2(ratT)},
      {s::Max{}, typeOfTensorOp2(ratT)},
      {s::ReduceMulRatTensor{}, typeOfTensorRatReduceOp<Builtin>()},
      {s::ReduceMinRatTensor{}, typeOfTensorReduceOp(ratT)},
      {s::ReduceMaxRatTensor{}, typeOfTensorReduceOp(ratT)},
      {s::AtTensor{}, typeOfAtTensor<Builtin>()},
      {s::StackTensor{}, typeOfStackTensor<Builtin>()},
      {s::ConstTensor{}, typeOfConstTensor<Builtin>()},
      {s::ForeachTensor{}, typeOfForeachTensor<Builtin>()},
      {s::AtVector{}, typeOfAtVector<Builtin>()},
      {s::ForeachVector{}, typeOfForeachVector<Builtin>()},
      {s::FoldList{}, typeOfFold(tListRaw<Builtin>())},
      {s::MapList{}, typeOfMap(tListRaw<Builtin>())},
      {s::QuantifyRatTensor{s::Quantifier::Forall},
       forAllDims<Builtin>([](const E& ds) { return typeOfQuantifier(tRatTensor(ds)); })},
  };
  for (const auto& [f, rule] : cases) {
    SCOPED_TRACE(s::showBuiltinFunction(f));
    // Only the dispatched side goes through run. Both sides use the same p, so they are built
    // under equal conditions.
    EXPECT_EXPR_EQ(run(typeOfBuiltinFunction<Builtin>(f)), fromDSL(p, rule));
  }
  // Payloads that never change the type.
  for (auto op : {s::ComparisonOp::Le, s::ComparisonOp::Lt, s::ComparisonOp::Ge, s::ComparisonOp::Gt,
                  s::ComparisonOp::Eq, s::ComparisonOp::Ne}) {
    // Le serves as the reference, and each operator's type is compared with it.
    EXPECT_EXPR_EQ(run(typeOfBuiltinFunction<Builtin>(s::CompareNat{op})),
                   fromDSL(p, typeOfBuiltinFunction<Builtin>(s::CompareNat{s::ComparisonOp::Le})));
  }
  EXPECT_EXPR_EQ(run(typeOfBuiltinFunction<Builtin>(s::QuantifyRatTensor{s::Quantifier::Exists})),
                 fromDSL(p, typeOfBuiltinFunction<Builtin>(s::QuantifyRatTensor{s::Quantifier::Forall})));
  // A foreach over an explicit function type.
  EXPECT_EXPR_EQ(run(typeOfForeach(ratT, tNat<Builtin>(), boolT)), h.arrow(h.arrow(nat, bool_), rat));
}

TEST(TypingRules, EveryFunctionTypeIsStampedAndRunsAtAnyLevel) {
  for (const auto& f : allFunctions()) {
    SCOPED_TRACE(s::showBuiltinFunction(f));
    // The rule is kept as a DSL value and turned into an expression twice, first at the top level
    // and then at level 3.
    E rule = typeOfBuiltinFunction<Builtin>(f);
    X atZero = run(rule);
    // Closed: running below further binders gives the same type.
    EXPECT_EQ(atZero.looseBound(), 0u);
    // Starting at level 3 acts as if three binders were already open. Indices count from the use
    // back to its binder, so a closed type must not change; a rule that confused levels with
    // indices would differ here.
    EXPECT_EXPR_EQ(rule.unDSL(p, Lv(3)), atZero);
  }
}

// ---- A vocabulary with only the standard types and data ---------------------------------------

TEST(TypingRules, RulesNeedOnlyStandardTypesAndData) {
  const Provenance q = dsltest::testProvenance();
  for (const auto& f : allFunctions()) {
    Expr<Toy> toy = fromDSL(q, typeOfBuiltinFunction<Toy>(f));
    expectWellStamped(toy, q);
    // Expressions over Toy and over Builtin are different C++ types and cannot be compared
    // directly. Their text can, because Toy shows itself exactly as its inner builtin does.
    EXPECT_EQ(showExpr(toy), showExpr(fromDSL(q, typeOfBuiltinFunction<Builtin>(f)))) << s::showBuiltinFunction(f);
  }
  for (const auto& t : allAlternatives<s::BuiltinType>())
    EXPECT_EQ(showExpr(fromDSL(q, typeOfBuiltinType<Toy>(t))), showExpr(fromDSL(q, typeOfBuiltinType<Builtin>(t))));
  // The constructors are default values, so literal payloads are whatever default construction
  // gives; what counts is that both vocabularies agree on them.
  for (const auto& c : allAlternatives<s::BuiltinConstructor>())
    EXPECT_EQ(showExpr(fromDSL(q, typeOfBuiltinConstructor<Toy>(c))),
              showExpr(fromDSL(q, typeOfBuiltinConstructor<Builtin>(c))));
}

TEST(TypingRules, LeafBuilderAsksTheVocabularyOnce) {
  // Earlier tests in the same process may already have raised the counter, so its current value is
  // the baseline.
  int before = typingtoy::builds;
  DSLExpr<Toy> leaf = builtinType<Toy>(s::RatType{});
  // The builtin is built when the leaf is created, before any level is known.
  EXPECT_EQ(typingtoy::builds, before + 1);
  // Running the leaf at levels 0, 1 and 2 must reuse that builtin, since its form does not depend
  // on the level; the counter therefore stays one above the baseline.
  for (int level = 0; level < 3; ++level) (void)leaf.unDSL(p, Lv(level));
  EXPECT_EQ(typingtoy::builds, before + 1);
}

}  // namespace
}  // namespace quorlan
