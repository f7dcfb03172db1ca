// The decidability vocabulary's accessors: round trips, what each one refuses, the binders of
// printed builtins, and which access interfaces the vocabulary has.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Decidability/DecidabilityFixture.hpp"

namespace quorlan::test::dec {
namespace {

// Checked at compile time, so losing one of these interfaces stops the build of this test instead
// of failing a run.
static_assert(BuiltinHasStandardTypes<D> && BuiltinHasStandardData<D> && BuiltinHasNatLiterals<D> &&
              BuiltinHasVectors<D> && BuiltinHasListLiterals<D> && BuiltinHasIterate<D> && BuiltinHasBinders<D>);
// The negated half guards the other direction: if the vocabulary gains one of these interfaces,
// this assertion has to be moved to the list above.
static_assert(!BuiltinHasBoolLiterals<D> && !BuiltinHasNatType<D> && !BuiltinHasIndexLiterals<D> &&
              !BuiltinHasRatLiterals<D> && !BuiltinHasTensors<D> && !BuiltinHasForeach<D> &&
              !BuiltinHasStandardTypeClasses<D>);

// Builds the payload, recognises the result, and says whether the payload came back.
template <class P>
bool roundTrips(const Accessor<D, P>& a, const P& payload) {
  // The presence test has to come before the dereference, because a refusal comes back as an empty
  // optional.
  auto back = a.getExpr(a.mkExpr(payload));
  return back.has_value() && *back == payload;
}

TEST(DecidabilityAccessTest, EveryAccessorRoundTripsAndRefusesTheOthers) {
  EXPECT_TRUE(roundTrips(accessBuiltinType<D>(), s::BuiltinType{s::RatType{}}));
  EXPECT_TRUE(roundTrips(accessBuiltinConstructor<D>(), s::BuiltinConstructor{s::Cons{}}));
  EXPECT_TRUE(roundTrips(accessBuiltinFunction<D>(), s::BuiltinFunction{s::If{}}));
  EXPECT_TRUE(roundTrips(accessNatLitBuiltin<D>(), std::int64_t{7}));
  // A zero-dimensional tensor has a single element, here 4, and must still come back as a tensor
  // and not as the natural literal 4.
  EXPECT_TRUE(roundTrips(accessNatTensorLitBuiltin<D>(), s::Tensor<std::int64_t>(s::ZeroDimTensor<std::int64_t>(4))));
  // These nine accessors carry no data, so their payload is `unit` and the round trip shows that
  // each recognises the builtin it made. Taking addresses in one braced list needs them all to be
  // lvalues of one type.
  for (const auto* a : {&accessAddNatBuiltin<D>(), &accessMulNatBuiltin<D>(), &accessVecLitBuiltin<D>(),
                        &accessAtVectorBuiltin<D>(), &accessNilBuiltin<D>(), &accessConsBuiltin<D>(),
                        &accessMapListBuiltin<D>(), &accessFoldListBuiltin<D>(), &accessIterateBuiltin<D>()})
    EXPECT_TRUE(roundTrips(*a, unit));

  struct Refusal {
    std::string name;
    // The accessors differ in payload type, so each is wrapped in a predicate that lets one table
    // hold them all.
    std::function<bool(const D&)> recognises;
    D builtin;
  };
  // The rows are near misses. Some share the function but not its domain, as `Add` over rational
  // tensors does with `Add` over naturals; the two literal rows swap scalar and tensor; the others
  // come from a different alternative or name a different function.
  const std::vector<Refusal> refusals = {
      {"Add of rationals", [](const D& b) { return accessAddNatBuiltin<D>().getExpr(b).has_value(); },
       standardFunction(s::Add{s::AddDomain::AddRatTensor})},
      {"Mul of rationals", [](const D& b) { return accessMulNatBuiltin<D>().getExpr(b).has_value(); },
       standardFunction(s::Mul{s::MulDomain::MulRatTensor})},
      {"natural tensor literal", [](const D& b) { return accessNatLitBuiltin<D>().getExpr(b).has_value(); },
       standardConstructor(s::NatTensorLiteral{s::ZeroDimTensor<std::int64_t>(1)})},
      {"natural literal", [](const D& b) { return accessNatTensorLitBuiltin<D>().getExpr(b).has_value(); },
       standardConstructor(s::NatLiteral{1})},
      {"proposition conjunction", [](const D& b) { return accessBuiltinFunction<D>().getExpr(b).has_value(); },
       fn(PropAnd{})},
      {"a class", [](const D& b) { return accessBuiltinType<D>().getExpr(b).has_value(); }, cls(IsTensorType{})},
      {"AtVector's accessor on another function",
       [](const D& b) { return functionAccessor(s::AtVector{}).getExpr(b).has_value(); },
       standardFunction(s::AtTensor{})},
      {"AtVector's accessor on a proposition function",
       [](const D& b) { return functionAccessor(s::AtVector{}).getExpr(b).has_value(); }, fn(PropNaryProductAt{})},
  };
  for (const Refusal& r : refusals) EXPECT_FALSE(r.recognises(r.builtin)) << r.name;
  // The positive case shows that the two `AtVector` refusals above don't come from an accessor
  // that refuses everything.
  EXPECT_TRUE(functionAccessor(s::AtVector{}).getExpr(standardFunction(s::AtVector{})).has_value());
  EXPECT_EQ(functionAccessor(s::AtVector{}).mkExpr(unit), standardFunction(s::AtVector{}));
}

TEST(DecidabilityAccessTest, OnlyTheStandardQuantifierAndForeachHaveBinders) {
  // The quantifier itself is carried into the binder, so `Forall` here must not come back as
  // `Exists`.
  EXPECT_EQ(getBuiltinBinder(standardFunction(s::QuantifyRatTensor{Quantifier::Forall})),
            std::optional<s::BinderType>(s::QuantifierBinder{Quantifier::Forall}));
  EXPECT_EQ(getBuiltinBinder(standardFunction(s::ForeachVector{})), std::optional<s::BinderType>(s::ForeachBinder{}));
  // The proposition-level quantifiers report no binder, although they too carry a `Quantifier`.
  EXPECT_EQ(getBuiltinBinder(fn(PropQuantifyIndex{Quantifier::Forall})), std::nullopt);
  EXPECT_EQ(getBuiltinBinder(fn(PropQuantifyInList{Quantifier::Exists})), std::nullopt);
}

}  // namespace
}  // namespace quorlan::test::dec
