// The standard vocabulary's access tables: every accessor round-trips its payload, rejects the
// builtins of the other accessors of its interface, and matches exactly one constructor path.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/Builtin/Interface/MiniVocabulary.hpp"
#include "Data/Builtin/Standard/Access.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// One accessor with a sample payload: the builtin it builds, whether it recognises a builtin, and
// whether its recogniser gives the sample back.
struct Probe {
  // Used only in failure messages, where it shows which accessor of an interface went wrong.
  std::string name;
  // Kept after the sample is gone, so that the rejection test can hand it to the recognisers of
  // the other probes.
  Builtin built;
  // Hides the payload type, so that accessors over numbers, tensors, operators and units fit in
  // one vector. It tells only whether a payload came back, not which one.
  std::function<bool(const Builtin&)> recognises;
  // Worked out while the probe is made, because the payload type needed for the comparison is no
  // longer known afterwards.
  bool roundTrips;
};

// P is deduced from both the accessor and the sample, so the sample must have exactly the payload
// type. That is why callers write std::int64_t{7} rather than 7 and wrap s::And in
// s::BuiltinFunction.
template <class P>
Probe probe(std::string name, const Accessor<Builtin, P>& a, const P& sample) {
  // One build serves both purposes: it is read back here for the round trip and stored for the
  // rejection test.
  Builtin b = a.mkExpr(sample);
  std::optional<P> back = a.getExpr(b);
  // The recogniser keeps a reference to the accessor, so the accessor must outlive the probe;
  // passing a temporary here would leave it dangling. A missing payload makes roundTrips false
  // before the optional is dereferenced.
  return {std::move(name), b, [&a](const Builtin& x) { return a.getExpr(x).has_value(); }, back && *back == sample};
}

// For accessors whose builtin carries no data. The sample is always unit, so the interesting part
// of the round trip is that the recogniser accepts the builtin at all.
Probe unitProbe(std::string name, const Accessor<Builtin, Unit>& a) { return probe(std::move(name), a, unit); }

// Shape {2} asks for two entries. They differ, so a payload that came back reordered or filled
// with a single value would not equal the sample.
s::Tensor<std::int64_t> natTensor() { return s::fromVector<std::int64_t>({2}, {1, 2}); }
// One entry is a proper fraction, so a payload cut down to whole numbers would be noticed. Both
// values are already in lowest terms, which mpq_class needs for its equality to work.
s::Tensor<mpq_class> ratTensor() { return s::fromVector<mpq_class>({2}, {mpq_class(1, 2), mpq_class(3)}); }
s::Tensor<bool> boolTensor() { return s::fromVector<bool>({2}, {true, false}); }

using B = Builtin;

// Each interface's accessors, in the order of the interface.
std::vector<std::pair<std::string, std::vector<Probe>>> interfaces() {
  // The grouping matters to the rejection test, which compares probes only within one group.
  // Across groups two accessors may accept the same builtin: accessBuiltinFunction takes a whole
  // BuiltinFunction as payload, and accessAddNatBuiltin also accepts a BuiltinFunction, the one
  // holding Add over naturals. An accessor placed in the wrong group could therefore fail that
  // test for no good reason.
  return {
      {"BuiltinHasStandardData",
       {probe("accessBuiltinConstructor", accessBuiltinConstructor<B>(), s::BuiltinConstructor{s::NatLiteral{5}}),
        probe("accessBuiltinFunction", accessBuiltinFunction<B>(), s::BuiltinFunction{s::And{}})}},
      {"BuiltinHasStandardTypes", {probe("accessBuiltinType", accessBuiltinType<B>(), s::BuiltinType{s::NatType{}})}},
      {"BuiltinHasIterate", {unitProbe("accessIterateBuiltin", accessIterateBuiltin<B>())}},
      {"BuiltinHasNatType", {unitProbe("accessNatTypeBuiltin", accessNatTypeBuiltin<B>())}},
      {"BuiltinHasIndexLiterals", {probe("accessIndexLitBuiltin", accessIndexLitBuiltin<B>(), std::int64_t{7})}},
      {"BuiltinHasNatLiterals",
       {probe("accessNatLitBuiltin", accessNatLitBuiltin<B>(), std::int64_t{3}),
        probe("accessNatTensorLitBuiltin", accessNatTensorLitBuiltin<B>(), natTensor()),
        unitProbe("accessAddNatBuiltin", accessAddNatBuiltin<B>()),
        unitProbe("accessMulNatBuiltin", accessMulNatBuiltin<B>())}},
      {"BuiltinHasTensors",
       {unitProbe("accessStackTensorBuiltin", accessStackTensorBuiltin<B>()),
        unitProbe("accessConstTensorBuiltin", accessConstTensorBuiltin<B>()),
        unitProbe("accessAtTensorBuiltin", accessAtTensorBuiltin<B>())}},
      {"BuiltinHasRatLiterals",
       {probe("accessRatTensorLitBuiltin", accessRatTensorLitBuiltin<B>(), ratTensor()),
        unitProbe("accessNegRatTensorBuiltin", accessNegRatTensorBuiltin<B>()),
        unitProbe("accessAddRatTensorBuiltin", accessAddRatTensorBuiltin<B>()),
        unitProbe("accessMulRatTensorBuiltin", accessMulRatTensorBuiltin<B>()),
        unitProbe("accessSubRatTensorBuiltin", accessSubRatTensorBuiltin<B>()),
        unitProbe("accessDivRatTensorBuiltin", accessDivRatTensorBuiltin<B>()),
        unitProbe("accessMinRatTensorBuiltin", accessMinRatTensorBuiltin<B>()),
        unitProbe("accessMaxRatTensorBuiltin", accessMaxRatTensorBuiltin<B>()),
        unitProbe("accessPowRatTensorBuiltin", accessPowRatTensorBuiltin<B>()),
        unitProbe("accessReduceAddRatBuiltin", accessReduceAddRatBuiltin<B>()),
        unitProbe("accessReduceMulRatBuiltin", accessReduceMulRatBuiltin<B>()),
        unitProbe("accessReduceMinRatBuiltin", accessReduceMinRatBuiltin<B>()),
        unitProbe("accessReduceMaxRatBuiltin", accessReduceMaxRatBuiltin<B>())}},
      {"BuiltinHasBoolLiterals",
       {probe("accessBoolTensorLitBuiltin", accessBoolTensorLitBuiltin<B>(), boolTensor()),
        unitProbe("accessNotBuiltin", accessNotBuiltin<B>()),
        unitProbe("accessAndBuiltin", accessAndBuiltin<B>()),
        unitProbe("accessOrBuiltin", accessOrBuiltin<B>()),
        unitProbe("accessImpliesBuiltin", accessImpliesBuiltin<B>()),
        unitProbe("accessReduceAndBuiltin", accessReduceAndBuiltin<B>()),
        unitProbe("accessReduceOrBuiltin", accessReduceOrBuiltin<B>()),
        unitProbe("accessIfBuiltin", accessIfBuiltin<B>()),
        probe("accessCompareIndexBuiltin", accessCompareIndexBuiltin<B>(), ComparisonOp::Lt),
        probe("accessCompareNatBuiltin", accessCompareNatBuiltin<B>(), ComparisonOp::Ge),
        probe("accessCompareRatTensorPointwiseBuiltin", accessCompareRatTensorPointwiseBuiltin<B>(), ComparisonOp::Ne),
        probe("accessCompareRatTensorReducedBuiltin", accessCompareRatTensorReducedBuiltin<B>(), ComparisonOp::Eq),
        probe("accessQuantifyRatTensorBuiltin", accessQuantifyRatTensorBuiltin<B>(), Quantifier::Exists)}},
      {"BuiltinHasForeach",
       {unitProbe("accessForeachTensorBuiltin", accessForeachTensorBuiltin<B>()),
        unitProbe("accessForeachVectorBuiltin", accessForeachVectorBuiltin<B>())}},
      {"BuiltinHasVectors",
       {unitProbe("accessVecLitBuiltin", accessVecLitBuiltin<B>()),
        unitProbe("accessAtVectorBuiltin", accessAtVectorBuiltin<B>())}},
      {"BuiltinHasListLiterals",
       {unitProbe("accessNilBuiltin", accessNilBuiltin<B>()), unitProbe("accessConsBuiltin", accessConsBuiltin<B>()),
        unitProbe("accessMapListBuiltin", accessMapListBuiltin<B>()),
        unitProbe("accessFoldListBuiltin", accessFoldListBuiltin<B>())}},
  };
}

// The comparison was already done in probe(); this test only reports it. EXPECT rather than ASSERT
// lets one run list every accessor that fails.
TEST(StandardAccess, EveryAccessorGivesBackThePayloadItBuilt) {
  // The loop keeps the returned table alive until it ends, so binding its entries by reference is
  // enough.
  for (const auto& [interface, probes] : interfaces())
    for (const Probe& p : probes) EXPECT_TRUE(p.roundTrips) << interface << "::" << p.name;
}

// The table holds one sample per accessor, which a recogniser returning a fixed payload could
// satisfy. Running several payloads through the same accessor rules that out.
TEST(StandardAccess, PayloadsOfEveryValueRoundTrip) {
  // With Lt as its only sample, accessCompareIndexBuiltin could ignore the stored operator and
  // still pass; the other five operators here would expose it.
  const std::vector<ComparisonOp> ops{ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge,
                                      ComparisonOp::Gt, ComparisonOp::Eq, ComparisonOp::Ne};
  // Taking addresses works because the accessor functions return references to lasting objects,
  // and all four share one payload type, so they fit in one list of pointers.
  for (const auto* a : {&accessCompareIndexBuiltin<B>(), &accessCompareNatBuiltin<B>(),
                        &accessCompareRatTensorPointwiseBuiltin<B>(), &accessCompareRatTensorReducedBuiltin<B>()})
    for (ComparisonOp op : ops) EXPECT_EQ(a->getExpr(a->mkExpr(op)), op);
  // getExpr gives an optional and q is a plain value. An empty optional equals no value, so a
  // rejection fails the comparison without a separate check.
  for (Quantifier q : {Quantifier::Forall, Quantifier::Exists})
    EXPECT_EQ(accessQuantifyRatTensorBuiltin<B>().getExpr(accessQuantifyRatTensorBuiltin<B>().mkExpr(q)), q);
  // Zero and a negative number show that the accessors carry the integer as it is, even for a
  // natural literal, without checking its sign. The shift gives 4611686018427387904, whose low 32
  // bits are all zero, so narrowing to 32 bits on the way would turn it into 0.
  for (std::int64_t n : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 62}) {
    EXPECT_EQ(accessNatLitBuiltin<B>().getExpr(accessNatLitBuiltin<B>().mkExpr(n)), n);
    EXPECT_EQ(accessIndexLitBuiltin<B>().getExpr(accessIndexLitBuiltin<B>().mkExpr(n)), n);
  }
  // A constant tensor comes back constant, not as an equal dense tensor.
  auto constant = s::ConstantTensor<mpq_class>({2, 3}, mpq_class(1));
  EXPECT_EQ(accessRatTensorLitBuiltin<B>().getExpr(accessRatTensorLitBuiltin<B>().mkExpr(constant)), constant);
}

// Takes ordered pairs, so both directions are tried: the four probes of BuiltinHasNatLiterals give
// 4 * 3 = 12 checks. A group with a single probe, such as BuiltinHasIterate, gives none.
TEST(StandardAccess, EachAccessorRejectsTheBuiltinsOfTheOthersOfItsInterface) {
  for (const auto& [interface, probes] : interfaces())
    for (const Probe& p : probes)
      for (const Probe& other : probes) {
        // A probe is told from the others by its address, which works because both loops walk the
        // same vector by reference. Looping over copies would make each probe meet its own builtin
        // and fail.
        if (&p == &other) continue;
        EXPECT_FALSE(p.recognises(other.built)) << interface << ": " << p.name << " accepts the builtin of "
                                                << other.name << ", " << s::showBuiltin(other.built);
      }
}

// Natural and rational addition are the same Add with a different domain, and likewise for Mul, so
// a recogniser has to look at the domain as well. The table cannot show this, since the two
// accessors belong to different interfaces and are never paired there.
TEST(StandardAccess, DomainsSeparateNaturalFromRationalArithmetic) {
  const Builtin addNat = s::BuiltinFunction{s::Add{s::AddDomain::AddNat}};
  const Builtin addRat = s::BuiltinFunction{s::Add{s::AddDomain::AddRatTensor}};
  const Builtin mulNat = s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}};
  const Builtin mulRat = s::BuiltinFunction{s::Mul{s::MulDomain::MulRatTensor}};
  // The four refusals swap the domains both ways, for Add and for Mul.
  EXPECT_FALSE(accessAddNatBuiltin<B>().getExpr(addRat));
  EXPECT_FALSE(accessAddRatTensorBuiltin<B>().getExpr(addNat));
  EXPECT_FALSE(accessMulNatBuiltin<B>().getExpr(mulRat));
  EXPECT_FALSE(accessMulRatTensorBuiltin<B>().getExpr(mulNat));
  // Without accepted cases, recognisers that refuse everything would pass the four checks above.
  EXPECT_TRUE(accessAddNatBuiltin<B>().getExpr(addNat));
  EXPECT_TRUE(accessMulRatTensorBuiltin<B>().getExpr(mulRat));
  // Covers the other direction: the builder has to fill in the rational domain by itself, since
  // unit carries no information.
  EXPECT_EQ(accessAddRatTensorBuiltin<B>().mkExpr(unit), addRat);
}

// Builtin keeps functions, derived functions and casts as separate alternatives. Code that looks
// only through accessBuiltinFunction therefore sees neither the reduced comparison nor any cast
// tried here.
TEST(StandardAccess, ReducedComparisonIsTheDerivedFunctionAndCastsAreNoFunctions) {
  const Builtin reduced = s::DerivedFunction{s::CompareRatTensorReduced{ComparisonOp::Gt}};
  // The operator has to come out of the derived function and go back into it unchanged, so both
  // directions are checked against the same hand-built builtin.
  EXPECT_EQ(accessCompareRatTensorReducedBuiltin<B>().getExpr(reduced), ComparisonOp::Gt);
  EXPECT_EQ(accessCompareRatTensorReducedBuiltin<B>().mkExpr(ComparisonOp::Gt), reduced);
  EXPECT_FALSE(accessBuiltinFunction<B>().getExpr(reduced));
  // The pointwise comparison is a function and is not the reduced one.
  EXPECT_FALSE(accessCompareRatTensorReducedBuiltin<B>().getExpr(
      s::BuiltinFunction{s::CompareRatTensorPointwise{ComparisonOp::Gt}}));
  // One cast with a domain and one without; neither may pass for a function or a constructor.
  for (const Builtin& cast : {Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}}},
                              Builtin{s::BuiltinCast{s::FromVectorToList{}}}}) {
    EXPECT_FALSE(accessBuiltinFunction<B>().getExpr(cast));
    EXPECT_FALSE(accessBuiltinConstructor<B>().getExpr(cast));
  }
}

// Only the function forms in this table have a binder. The derived QuantifyIndex and the type
// class operations QuantifierTC and ForeachTC give none, although they are named after quantifiers
// and foreach.
TEST(StandardAccess, BinderKindsOfBuiltins) {
  struct Case {
    Builtin builtin;
    // Empty when the builtin is expected to have no binder.
    std::optional<s::BinderType> binder;
  };
  // Both quantifiers are listed because the binder carries the quantifier, so mixing up Exists and
  // Forall would show. The tensor and vector forms of foreach share one binder kind.
  const std::vector<Case> cases{
      {s::BuiltinFunction{s::QuantifyRatTensor{Quantifier::Exists}}, s::BinderType{s::QuantifierBinder{Quantifier::Exists}}},
      {s::BuiltinFunction{s::QuantifyRatTensor{Quantifier::Forall}}, s::BinderType{s::QuantifierBinder{Quantifier::Forall}}},
      {s::BuiltinFunction{s::ForeachTensor{}}, s::BinderType{s::ForeachBinder{}}},
      {s::BuiltinFunction{s::ForeachVector{}}, s::BinderType{s::ForeachBinder{}}},
      {s::BuiltinFunction{s::Not{}}, std::nullopt},
      {s::DerivedFunction{s::QuantifyIndex{Quantifier::Forall}}, std::nullopt},
      {s::TypeClassOp{s::QuantifierTC{Quantifier::Forall}}, std::nullopt},
      {s::TypeClassOp{s::ForeachTC{}}, std::nullopt},
  };
  // Optional is compared with optional, so the nullopt rows really assert that no binder is
  // returned.
  for (const Case& c : cases) EXPECT_EQ(getBuiltinBinder<B>(c.builtin), c.binder) << s::showBuiltin(c.builtin);
}

// mkBuiltinTypeClass is a plain building function with no recogniser beside it, so there is no
// round trip to test and no row in the table.
TEST(StandardAccess, TypeClassesAreBuiltOnly) {
  EXPECT_EQ(mkBuiltinTypeClass<B>(s::TypeClass{s::HasAdd{}}), Builtin{s::TypeClass{s::HasAdd{}}});
}

// The recognisers made by probe() hold references to accessors, which relies on the accessor
// functions handing out a lasting object.
TEST(StandardAccess, BuildersOfPayloadFreeBuiltinsShareOneConstant) {
  // The same accessor object every time, and every build an equal builtin.
  EXPECT_EQ(&accessAndBuiltin<B>(), &accessAndBuiltin<B>());
  EXPECT_EQ(accessAndBuiltin<B>().mkExpr(unit), accessAndBuiltin<B>().mkExpr(unit));
}

// ---- Capabilities are checked when code is compiled -----------------------------------------------

// A vocabulary that declares the rational operations but no tensor operations.
struct RatWithoutTensors {
  // The struct has no members, so any two of its values are equal.
  friend bool operator==(const RatWithoutTensors&, const RatWithoutTensors&) = default;
};
// The same empty struct again. The only intended difference is the tensor specialisation it
// receives below.
struct RatWithTensors {
  friend bool operator==(const RatWithTensors&, const RatWithTensors&) = default;
};

}  // namespace
}  // namespace quorlan::test

namespace quorlan {

// The traits have to be specialised in the namespace of their primary template, which is why the
// test namespace is closed first. The members are declared but not defined: the concepts only look
// at their signatures and nothing calls them, so the linker never asks for them. Sharing one macro
// gives both vocabularies an identical list.
#define DECLARE_RAT_MEMBERS(V)                                                  \
  template <>                                                                   \
  struct BuiltinHasRatLiteralsTraits<V> {                                       \
    static const Accessor<V, syntax::Tensor<mpq_class>>& accessRatTensorLitBuiltin(); \
    static const Accessor<V, Unit>& accessNegRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessAddRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessMulRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessSubRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessDivRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessMinRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessMaxRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessPowRatTensorBuiltin();                \
    static const Accessor<V, Unit>& accessReduceAddRatBuiltin();                \
    static const Accessor<V, Unit>& accessReduceMulRatBuiltin();                \
    static const Accessor<V, Unit>& accessReduceMinRatBuiltin();                \
    static const Accessor<V, Unit>& accessReduceMaxRatBuiltin();                \
  };

// The specialisations must come before the first use of the concepts for these types, because the
// answer to a concept check may not change later in the program.
DECLARE_RAT_MEMBERS(test::RatWithoutTensors)
DECLARE_RAT_MEMBERS(test::RatWithTensors)
#undef DECLARE_RAT_MEMBERS

template <>
struct BuiltinHasTensorsTraits<test::RatWithTensors> {
  // These three declarations are all that separates RatWithTensors from RatWithoutTensors.
  static const Accessor<test::RatWithTensors, Unit>& accessStackTensorBuiltin();
  static const Accessor<test::RatWithTensors, Unit>& accessConstTensorBuiltin();
  static const Accessor<test::RatWithTensors, Unit>& accessAtTensorBuiltin();
};

// Rational operations without the tensor operations do not make the interface.
static_assert(!BuiltinHasRatLiterals<test::RatWithoutTensors>);
// Also gives the assertion above its meaning: the same rational members are enough once tensors
// are there, so the refusal comes from the missing tensor operations and not from a gap in the
// macro's list.
static_assert(BuiltinHasRatLiterals<test::RatWithTensors>);
static_assert(BuiltinHasTensors<test::RatWithTensors>);

// The mini vocabulary has natural numbers and lists but no booleans, tensors or vectors: code that
// needs those does not compile for it.
static_assert(!BuiltinHasBoolLiterals<test::Mini>);
static_assert(!BuiltinHasTensors<test::Mini> && !BuiltinHasRatLiterals<test::Mini>);
static_assert(!BuiltinHasVectors<test::Mini> && !BuiltinHasStandardData<test::Mini>);
// The positive half shows that the mini vocabulary's traits are visible here, so the refusals
// above are not caused by a forgotten include.
static_assert(BuiltinHasNatLiterals<test::Mini> && BuiltinHasListLiterals<test::Mini>);

// Inside a concept an ill-formed call gives false instead of a compile error. This works only
// while IBoolLiteral states its requirement in its declaration; an error raised inside its body
// would still stop the build.
template <class E>
concept CanBuildBoolLiteral = requires { IBoolLiteral<E>(true); };
// Asked for expressions and values alike, since the literal builder is used for both kinds of
// term.
static_assert(CanBuildBoolLiteral<Expr<Builtin>> && CanBuildBoolLiteral<Value<Builtin>>);
static_assert(!CanBuildBoolLiteral<Expr<test::Mini>>);

}  // namespace quorlan
