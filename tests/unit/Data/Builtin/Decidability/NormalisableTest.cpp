// The decidability vocabulary's evaluation interface: schemes, blocking, class operations, the
// two casts and the builders of the proposition representations.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"
#include "Data/Builtin/Decidability/Normalisable.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test::dec {
namespace {

using V = Value<D>;

// The scheme is a variant, so these predicates test which alternative it holds and leave its
// contents alone.
bool isNonSimple(const D& b) { return std::holds_alternative<builtin::NonSimple<D>>(evalScheme(b)); }
bool isNone(const D& b) { return std::holds_alternative<builtin::None>(evalScheme(b)); }

TEST(DecidabilityNormalisableTest, SchemesBlockingAndClassOperations) {
  EXPECT_TRUE(isNone(standardFunction(s::And{})));
  EXPECT_TRUE(isNone(fn(PropAnd{})));
  EXPECT_TRUE(isNone(standardDerivedFunction(s::QuantifyIndex{Quantifier::Forall})));
  EXPECT_TRUE(isNonSimple(standardFunction(s::Iterate{})));
  EXPECT_TRUE(isNonSimple(standardFunction(s::FoldList{})));

  // The same two arguments, both an unknown bound variable, go to all three builtins, so the
  // different answers come from the builtin alone: `Iterate` still waits for arguments, while
  // `FoldList` and `PropAnd` don't reduce.
  Spine<D> two(2, s::explicitArg(V::VBoundVar(Lv(0))));
  EXPECT_EQ(blockingStatus(standardFunction(s::FoldList{}), two), builtin::BlockingStatus(builtin::DoesNotReduce{}));
  EXPECT_EQ(blockingStatus(standardFunction(s::Iterate{}), two), builtin::BlockingStatus(builtin::InsufficientArgs{}));
  EXPECT_EQ(blockingStatus(fn(PropAnd{}), two), builtin::BlockingStatus(builtin::DoesNotReduce{}));

  // A class isn't an operation of that class: `IsTensorType` is refused and its counterpart
  // `TensorTypeTC` accepted.
  EXPECT_FALSE(isTypeClassOp(cls(IsTensorType{})));
  EXPECT_TRUE(isTypeClassOp(op(TensorTypeTC{})));
  EXPECT_TRUE(isTypeClassOp(op(VectorTypeClassFieldTC{VectorTypeClassField::FieldAtVector})));
  EXPECT_FALSE(isTypeClassOp(fn(BoolTensorToProp{})));

  // One builtin from each of several alternatives, among them a proposition function, since being
  // one isn't enough to be a cast.
  for (const D& b : {fn(PropAnd{}), standardFunction(s::Not{}), standardType(s::BoolType{}), op(TensorTypeTC{})})
    EXPECT_FALSE(isCast(noProvenance, b).has_value()) << showBuiltin(b);
}

// The cast at provenance p applied to the arguments, through `isCast`.
DE runCast(const D& cast, const std::vector<DArg>& args, Provenance p = noProvenance) {
  // Records at the most detailed level, so the emptiness check below would catch even the least
  // important message from a cast.
  testing_support::RecordingLogger logger(LoggingLevel::MaxDetail);
  std::optional<CastFn<D>> f = isCast(p, cast);
  // Throws because googletest's fatal assertions need a function returning void, and calling an
  // empty function object would hide the cause.
  if (!f) throw std::logic_error("not a cast");
  DE out = (*f)(logger, args);
  EXPECT_TRUE(logger.trimmed().empty());
  return out;
}

DE literal(const s::Tensor<bool>& t) { return node(standardConstructor(s::BoolTensorLiteral{t})); }
// An empty dimension list, passed whatever the tensor's real shape. The `{2, 2}` row still gives
// its answer, so the cast has to work from the literal alone.
DArg dims() { return explicitArg(node(standardConstructor(s::Nil{}))); }

TEST(DecidabilityNormalisableTest, BoolTensorToPropIsTheConjunctionOfTheLiteral) {
  const D cast = fn(BoolTensorToProp{});
  const DE propTrue = node(fn(PropTrue{}));
  const DE propFalse = node(fn(PropFalse{}));
  struct Row {
    std::string name;
    s::Tensor<bool> tensor;
    DE expected;
  };
  // A single false element decides the result wherever it stands, and an empty tensor gives true,
  // the neutral element of conjunction. The large constant tensor has 10^12 elements, so the
  // answer must come from its one stored value; expanding it would exhaust memory.
  const std::vector<Row> rows = {
      {"all true", boolTensor({3}, {true, true, true}), propTrue},
      {"false first", boolTensor({3}, {false, true, true}), propFalse},
      {"false last", boolTensor({2, 2}, {true, true, true, false}), propFalse},
      {"empty", boolTensor({0}, {}), propTrue},
      {"constant false, never expanded", s::ConstantTensor({1000000, 1000000}, false), propFalse},
      {"constant true", s::ConstantTensor({4}, true), propTrue},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DE out = runCast(cast, {dims(), explicitArg(literal(row.tensor))}, prov(4));
    EXPECT_EQ(out, row.expected);
    ASSERT_NE(out.asBuiltin(), nullptr);
    // The cast ran at `prov(4)`, yet the resulting proposition carries no provenance. This differs
    // from the call without arguments below, which keeps the occurrence's provenance.
    EXPECT_EQ(out.asBuiltin()->provenance, noProvenance);
  }

  // One or three arguments come back unchanged; none gives the cast itself at the occurrence.
  DE lit = literal(boolTensor({1}, {true}));
  EXPECT_EQ(runCast(cast, {explicitArg(lit)}), applied(cast, {explicitArg(lit)}));
  EXPECT_EQ(runCast(cast, {dims(), dims(), explicitArg(lit)}), applied(cast, {dims(), dims(), explicitArg(lit)}));
  EXPECT_EQ(runCast(cast, {}, prov(2)).asBuiltin()->provenance, prov(2));

  // Three ways of not being a literal: a variable, a literal wrongly applied to an argument, and
  // another builtin. With both arguments present these raise a developer error instead of leaving
  // the cast unreduced.
  for (const DE& bad : {DE::BoundVar(noProvenance, Ix(0)),
                        applied(standardConstructor(s::BoolTensorLiteral{boolTensor({1}, {true})}), {dims()}),
                        node(fn(PropTrue{}))})
    EXPECT_EQ(developerErrorText([&] { runCast(cast, {dims(), explicitArg(bad)}); }),
              "Should not be possible to have non-literal boolTensorToProp args");
}

TEST(DecidabilityNormalisableTest, BoolVectorToPropChainsTheElementsWithTheFirstLast) {
  const D cast = fn(BoolVectorToProp{});
  auto vector = [](std::vector<DE> elements) {
    // A vector literal takes its element type and an implicit length before the elements, so the
    // cast has to skip two arguments. The length says 0 for each vector here, which shows that the
    // element count comes from the arguments.
    std::vector<DArg> args{explicitArg(node(fn(PropType{}))),
                           DArg{noProvenance, s::Implicit(true), s::Irrelevant, node(standardConstructor(s::NatLiteral{0}))}};
    for (auto& e : elements) args.push_back(explicitArg(e));
    return applied(standardConstructor(s::VectorLiteral{}), args);
  };
  auto var = [](std::int64_t i) { return DE::BoundVar(noProvenance, Ix(i)); };
  auto andP = [](DE a, DE b) { return applied(fn(PropAnd{}), {explicitArg(a), explicitArg(b)}); };
  const DArg dim = explicitArg(node(standardConstructor(s::NatLiteral{3})));

  // An empty vector gives `PropTrue`, as nothing has to hold.
  EXPECT_EQ(runCast(cast, {dim, explicitArg(vector({}))}), node(fn(PropTrue{})));
  // One element comes back as it is, without a `PropAnd` around it.
  EXPECT_EQ(runCast(cast, {dim, explicitArg(vector({var(0)}))}), var(0));
  // The first element seeds a fold from the right over the rest: from 0, 1, 2 the seed is 0, then
  // 2 gives and(2, 0), and 1 gives and(1, and(2, 0)).
  EXPECT_EQ(runCast(cast, {dim, explicitArg(vector({var(0), var(1), var(2)}))}), andP(var(1), andP(var(2), var(0))));
  EXPECT_EQ(developerErrorText([&] { runCast(cast, {dim, explicitArg(var(0))}); }),
            "Should not be possible to have non-literal boolVectorToProp args");
}

TEST(DecidabilityNormalisableTest, PropositionRepresentationsAreTwoLambdasOverProp) {
  struct Row {
    std::string name;
    DX builder;
    std::string inner;
    DE innerType;
  };
  const DE nat = node(standardType(s::NatType{}));
  // Both builders take an element type `t` and then a size. Only the size differs: a natural for
  // vectors, a list of naturals for tensors.
  const std::vector<Row> rows = {
      {"propVector", propVector(), "d", nat},
      {"propTensor", propTensor(), "ds", applied(standardType(s::ListType{}), {explicitArg(nat)})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DE e = run(row.builder, prov(5));
    const auto* outer = e.asLam();
    ASSERT_NE(outer, nullptr);
    // A binder without a name becomes the empty string, so the test fails with a readable
    // comparison.
    EXPECT_EQ(s::nameOf(outer->binder).value_or(""), "t");
    EXPECT_EQ(outer->binder.visibility, s::Explicit);
    EXPECT_EQ(outer->binder.relevance, s::Relevant);
    EXPECT_EQ(outer->binder.type, DE::Universe(noProvenance, UniverseLevel(0)));
    const auto* inner = outer->body.asLam();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(s::nameOf(inner->binder).value_or(""), row.inner);
    // The size is irrelevant while the element type is relevant, matching the kinds that the
    // typing table gives to vectors and tensors.
    EXPECT_EQ(inner->binder.relevance, s::Irrelevant);
    EXPECT_EQ(inner->binder.type, row.innerType);
    EXPECT_EQ(inner->binder.provenance, prov(5));
    // The body mentions neither bound variable, so applying the representation to any element type
    // and size reduces to plain `Prop`.
    EXPECT_EQ(inner->body, node(fn(PropType{})));
  }
  EXPECT_EQ(run(tProp()), node(fn(PropType{})));
  EXPECT_EQ(run(isVectorType()), node(cls(IsVectorType{})));
}

}  // namespace
}  // namespace quorlan::test::dec
