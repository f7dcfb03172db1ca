/*
 * Checks how parseParameterValue turns the text given for parameter "p" into a value of its
 * declared type. parse returns the value for the accepted texts, while failure captures the
 * compile error for the rejected ones; both go through the same site and glued type. The tests
 * cover naturals and indices, then scalar booleans and rationals, and finally the order of the
 * checks: a bad type is reported before the value is looked up.
 */
#include "Compile/ExpandResources/Parameter.hpp"

#include <gtest/gtest.h>

#include "ResourceFixture.hpp"

namespace quorlan::resourcetest {
namespace {

using Params = std::map<std::string, std::string>;

SV parse(const SV& type, const std::string& text, const ResourceExpansionState& state = {}) {
  return parseParameterValue(state, Params{{"p", text}}, site("p"), glued(type));
}

// A nullopt text leaves the map empty and so exercises the lookup failure. It differs from "",
// which is a supplied value that cannot be parsed.
std::optional<CompileError> failure(const SV& type, std::optional<std::string> text,
                                    const ResourceExpansionState& state = {}) {
  Params params;
  if (text) params.emplace("p", *text);
  return compileErrorOf([&] { parseParameterValue(state, params, site("p"), glued(type)); });
}

TEST(ParameterValue, NaturalsAndIndices) {
  // The UTF-8 bytes of a no-break space, which counts as blank around a number just as an ordinary
  // space does.
  const std::string nbsp = "\xC2\xA0";
  for (const std::string& text : std::vector<std::string>{"5", " 5 ", "(5)", "((5))", nbsp + "5" + nbsp}) {
    EXPECT_EQ(matchINatLiteral(parse(natType(), text)), 5) << text;
  }
  EXPECT_EQ(matchINatLiteral(parse(natType(), "0x1F")), 31);
  EXPECT_EQ(matchINatLiteral(parse(natType(), "0o17")), 15);
  EXPECT_EQ(matchINatLiteral(parse(natType(), "9223372036854775807")), INT64_MAX);
  EXPECT_EQ(matchIIndexLiteral(parse(indexType(10), "9")), 9);

  // These read correctly as the integer -5 and fail only on the range of a natural, so the error
  // carries the number rather than the text.
  for (const std::string text : {"-5", "- 5", "(-5)", "( - 5 )"}) {
    auto e = failure(natType(), text);
    ASSERT_TRUE(e && e->as<errors::ParameterValueInvalidNat>()) << text;
    EXPECT_EQ(e->as<errors::ParameterValueInvalidNat>()->value, -5);
  }
  // The last two are well-formed but too large for 64 bits signed: 18446744073709551621 is 2^64 +
  // 5, which would come out as 5 if the reader let it wrap, and 9223372036854775808 is INT64_MAX +
  // 1.
  for (const std::string text : {"+5", "5.0", "1e3", "5 6", "five", "", "-(5)", "0x", "1_000",
                                 "18446744073709551621", "9223372036854775808"}) {
    auto e = failure(natType(), text);
    const auto* u = e ? e->as<errors::ParameterValueUnparsable>() : nullptr;
    ASSERT_TRUE(u) << text;
    // The error quotes the text exactly as supplied, so the user can recognise it.
    EXPECT_EQ(u->value, text);
    EXPECT_EQ(u->expectedType, syntax::BuiltinType{syntax::NatType{}});
    EXPECT_EQ(u->site.identifier, syntax::userIdentifier("p"));
  }
  // An index of size 10 runs from 0 to 9, so 10 is the first value past the end. A negative index
  // gets this same error with the size, not the one for naturals.
  for (auto [text, value] : {std::pair{"10", 10}, std::pair{"-1", -1}}) {
    auto e = failure(indexType(10), text);
    const auto* i = e ? e->as<errors::ParameterValueInvalidIndex>() : nullptr;
    ASSERT_TRUE(i) << text;
    EXPECT_EQ(i->value, value);
    EXPECT_EQ(i->size, 10);
  }
  auto e = failure(indexType(10), "9.0");
  ASSERT_TRUE(e && e->as<errors::ParameterValueUnparsable>());
  EXPECT_EQ(e->as<errors::ParameterValueUnparsable>()->expectedType, syntax::BuiltinType{syntax::IndexType{}});
}

TEST(ParameterValue, BooleansAndRationals) {
  // An empty dimension list makes a tensor type with a single element, the form in which scalar
  // booleans and rationals are accepted here.
  const SV boolScalar = boolTensor(dims(std::vector<std::int64_t>{}));
  const SV ratScalar = ratTensor(dims(std::vector<std::int64_t>{}));
  EXPECT_EQ(matchIBoolLiteral(parse(boolScalar, "True")), true);
  EXPECT_EQ(matchIBoolLiteral(parse(boolScalar, " True ")), true);
  EXPECT_EQ(matchIBoolLiteral(parse(boolScalar, "(False)")), false);
  for (const std::string text : {"true", "TRUE", "1", "True False"}) {
    auto e = failure(boolScalar, text);
    ASSERT_TRUE(e && e->as<errors::ParameterValueUnparsable>()) << text;
    EXPECT_EQ(e->as<errors::ParameterValueUnparsable>()->expectedType, syntax::BuiltinType{syntax::BoolType{}});
  }
  EXPECT_EQ(matchIRatLiteral(parse(ratScalar, "2.5")), mpq_class(5, 2));
  EXPECT_EQ(matchIRatLiteral(parse(ratScalar, "-0.125")), mpq_class(-1, 8));
  EXPECT_EQ(matchIRatLiteral(parse(ratScalar, "1.5E-2")), mpq_class(3, 200));
  // Unlike integers and booleans, a rational allows neither surrounding blanks nor parentheses, so
  // " 2.5" and "(2.5)" fail although " 5 " and "(5)" are good naturals.
  for (const std::string text : {" 2.5", ".5", "(2.5)", "abc", "2.5abc", "1/3", "1e", "1e100001"}) {
    auto e = failure(ratScalar, text);
    ASSERT_TRUE(e && e->as<errors::ParameterValueUnparsable>()) << text;
    EXPECT_EQ(e->as<errors::ParameterValueUnparsable>()->value, text);
    EXPECT_EQ(e->as<errors::ParameterValueUnparsable>()->expectedType, syntax::BuiltinType{syntax::RatType{}});
  }
}

TEST(ParameterValue, TypeIsCheckedBeforeTheValueIsLookedUp) {
  // Only n is noted as inferable. m is left unknown to the state, so the two names lead to
  // different errors.
  ResourceExpansionState state;
  state.noteInferableParameter(noProvenance, syntax::userIdentifier("n"), glued(natType()));

  // Reported with no value given.
  auto inferable = failure(indexType(param("n")), std::nullopt, state);
  ASSERT_TRUE(inferable && inferable->as<errors::ParameterTypeInferableParameterIndex>());
  EXPECT_EQ(inferable->as<errors::ParameterTypeInferableParameterIndex>()->parameter, syntax::userIdentifier("n"));

  const SV addOne = fromNatValue(VNatAdd{Op2Args<SV>{param("m"), nat(1)}});
  for (const SV& size : {param("m"), addOne, SV::VBoundVar(Lv(0))}) {
    // The type is read back at depth 1 because Lv(0) needs one enclosing binder to refer to. The
    // value map is empty, yet the size error must win over ResourceNotProvided.
    auto e = compileErrorOf([&] { parseParameterValue(state, {}, site("p"), glued(indexType(size), 1)); });
    ASSERT_TRUE(e && e->as<errors::ParameterTypeVariableSizeIndex>());
  }

  auto missing = failure(natType(), std::nullopt);
  ASSERT_TRUE(missing && missing->as<errors::ResourceNotProvided>());
  EXPECT_EQ(missing->as<errors::ResourceNotProvided>()->resource, ExternalResource::Parameter);

  // Supplied under another name: not found.
  auto other = compileErrorOf(
      [&] { parseParameterValue({}, Params{{"q", "1"}}, site("p"), glued(natType())); });
  ASSERT_TRUE(other && other->as<errors::ResourceNotProvided>());

  // No value is supplied here either, so getting the developer error and not ResourceNotProvided
  // proves that the type check runs first.
  const std::string invalid = devErrorText(failure(ratTensor(dims(std::vector<std::int64_t>{2})), std::nullopt));
  EXPECT_EQ(invalid.rfind("Invalid parameter type '", 0), 0u) << invalid;
  EXPECT_NE(invalid.find("' should have been caught during type-checking"), std::string::npos) << invalid;
  // The bare rational type is refused even with a readable value; only its scalar tensor form is
  // accepted.
  EXPECT_EQ(devErrorText(failure(ratType(), "1")).rfind("Invalid parameter type '", 0), 0u);
}

}  // namespace
}  // namespace quorlan::resourcetest
