// Converting expressions between vocabularies, and recognising coercions.

#include <gtest/gtest.h>

#include <string>

#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Builtin/Interface/MiniVocabulary.hpp"
#include "Data/Builtin/Interface/Printable.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using SE = Expr<Builtin>;

// Provenances differ only in their line, so a test can give each node its own and recognise it
// after conversion. The origin is built once and shared.
Provenance at(std::int32_t line) {
  static const auto origin = s::mkOrigin({s::User{}}, "convert.qlx");
  return s::mkProvenance({line, 1}, {line, 5}, origin);
}

M mini(Mini b, Provenance p = noProvenance) { return M::Builtin(std::move(p), std::move(b)); }
// The next two helpers make the same user variable in each vocabulary, so an expected result can
// be written as the direct counterpart of its input.
M mvar(const std::string& name) { return M::FreeVar(noProvenance, s::userIdentifier(name)); }
SE svar(const std::string& name) { return SE::FreeVar(noProvenance, s::userIdentifier(name)); }
SE sb(Builtin b) { return SE::Builtin(noProvenance, std::move(b)); }

// The two parts of what doubling converts to: multiplication of naturals, already applied to the
// literal 2.
const Builtin mulNat = s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}};
const Builtin natTwo = s::BuiltinConstructor{s::NatLiteral{2}};

TEST(ConvertExprBuiltins, AnExpressionWithoutBuiltinsIsUnchanged) {
  // Covers a binder with its type, a body, an application, and free and bound variables, so the
  // conversion has to rebuild each of these in the target vocabulary.
  M e = M::Lam(noProvenance,
               ExprBinder<Mini>{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant,
                                M::Universe(noProvenance, UniverseLevel(0))},
               App(mvar("f"), {s::explicitArg(M::BoundVar(noProvenance, Ix(0)))}));
  SE expected = SE::Lam(noProvenance,
                        ExprBinder<Builtin>{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant,
                                            SE::Universe(noProvenance, UniverseLevel(0))},
                        App(svar("f"), {s::explicitArg(SE::BoundVar(noProvenance, Ix(0)))}));
  // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
  // between the template arguments.
  EXPECT_EQ((convertExprBuiltins<Mini, Builtin>(e)), expected);
}

TEST(ConvertExprBuiltins, AConversionToAnApplicationAbsorbsTheArguments) {
  // Double x converts to Mul MulNat 2 x: one flat application.
  M e = App(mini(MiniOp::Double, at(1)), {s::explicitArg(mvar("x"))});
  // The head converts to an application that already holds 2, and x is appended to it. A nested
  // application would have another application as its function, which the checks below exclude.
  SE converted = convertExprBuiltins<Mini, Builtin>(e);
  EXPECT_EQ(converted, App(sb(mulNat), {s::explicitArg(sb(natTwo)), s::explicitArg(svar("x"))}));
  ASSERT_TRUE(converted.asApp());
  EXPECT_TRUE(converted.asApp()->fun.asBuiltin());
  // Equality does not see provenance, as the comparison above passes with a head that has none, so
  // it is checked separately. The new head takes it from the builtin it replaces.
  EXPECT_TRUE(converted.asApp()->fun.asBuiltin()->provenance == at(1));

  // Arguments are converted first, and nested occurrences convert too.
  M nested = App(mini(MiniOp::Add), {s::explicitArg(App(mini(MiniOp::Double), {s::explicitArg(mini(MiniNat{3}))})),
                                     s::explicitArg(mini(MiniNat{4}))});
  SE three = sb(s::BuiltinConstructor{s::NatLiteral{3}});
  SE four = sb(s::BuiltinConstructor{s::NatLiteral{4}});
  // Double 3 plus 4 becomes an addition whose first argument is 2 times 3: the inner doubling
  // absorbs its own argument and the outer application keeps its two.
  EXPECT_EQ((convertExprBuiltins<Mini, Builtin>(nested)),
            App(sb(s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}),
                {s::explicitArg(App(sb(mulNat), {s::explicitArg(sb(natTwo)), s::explicitArg(three)})),
                 s::explicitArg(four)}));
}

TEST(ConvertExprBuiltins, ABareBuiltinConvertsToExactlyItsConversion) {
  // With no arguments to absorb, the result stays a partial application of multiplication to 2.
  SE bare = convertExprBuiltins<Mini, Builtin>(mini(MiniOp::Double, at(2)));
  EXPECT_EQ(bare, App(sb(mulNat), {s::explicitArg(sb(natTwo))}));
  SE lit = convertExprBuiltins<Mini, Builtin>(mini(MiniNat{7}, at(3)));
  ASSERT_TRUE(lit.asBuiltin());
  // A builtin that converts to a single builtin also keeps its place in the source.
  EXPECT_TRUE(lit.asBuiltin()->provenance == at(3));
  EXPECT_EQ(lit.asBuiltin()->builtin, Builtin{s::BuiltinConstructor{s::NatLiteral{7}}});
}

TEST(ConvertExprBuiltins, TheStandardVocabularyConvertsToItself) {
  SE e = App(sb(s::BuiltinFunction{s::And{}}), {s::explicitArg(svar("a")), s::explicitArg(svar("b"))});
  EXPECT_EQ((convertExprBuiltins<Builtin, Builtin>(e)), e);
}

TEST(ConvertBuiltin, GroupsAndComparisonsIntoTheStandardVocabulary) {
  // A comparison becomes the overloaded type class operation and not a comparison for a particular
  // type.
  SE cmp = convertBuiltin<Builtin>(at(4), s::ComparisonOp::Ge);
  ASSERT_TRUE(cmp.asBuiltin());
  EXPECT_EQ(cmp.asBuiltin()->builtin, Builtin{s::TypeClassOp{s::CompareTC{s::ComparisonOp::Ge}}});
  EXPECT_TRUE(cmp.asBuiltin()->provenance == at(4));
  // Members of the standard groups are only wrapped as builtins; each comes out as the one that
  // went in.
  EXPECT_EQ(convertBuiltin<Builtin>(noProvenance, s::BuiltinFunction{s::Not{}}), sb(s::BuiltinFunction{s::Not{}}));
  EXPECT_EQ(convertBuiltin<Builtin>(noProvenance, s::BuiltinType{s::NatType{}}), sb(s::BuiltinType{s::NatType{}}));
  EXPECT_EQ(convertBuiltin<Builtin>(noProvenance, s::TypeClassOp{s::AddTC{}}), sb(s::TypeClassOp{s::AddTC{}}));
  EXPECT_EQ(convertBuiltin<Builtin>(noProvenance, s::BuiltinConstructor{s::Nil{}}), sb(s::BuiltinConstructor{s::Nil{}}));
  EXPECT_EQ(convertBuiltin<Builtin>(noProvenance, s::DerivedFunction{s::TypeAnn{}}), sb(s::DerivedFunction{s::TypeAnn{}}));
}

TEST(CheatConvertBuiltin, AStandardLibraryNameForThePrintedForm) {
  // The printed form is assembled from two pieces, so the identifier must be made from the joined
  // text, mysteryOp.
  SE e = cheatConvertBuiltin<Builtin>(at(5), platform::text("mystery") + platform::text("Op"));
  ASSERT_TRUE(e.asFreeVar());
  EXPECT_EQ(e.asFreeVar()->identifier, s::stdlibIdentifier("mysteryOp"));
  EXPECT_TRUE(e.asFreeVar()->provenance == at(5));
}

TEST(IsCoercionExpr, OnlyACoercionBuiltinAloneOrAtTheHead) {
  M coerce = mini(MiniOp::Coerce);
  // Reused below as a lambda body and as an argument, to show that a coercion deeper in an
  // expression does not count.
  M applied = App(coerce, {s::explicitArg(mini(MiniNat{1}))});
  EXPECT_TRUE(isCoercionExpr(coerce));
  EXPECT_TRUE(isCoercionExpr(applied));

  struct Case {
    std::string name;
    M e;
  };
  const std::vector<Case> notCoercions{
      {"lambda", M::Lam(noProvenance,
                        ExprBinder<Mini>{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant,
                                         M::Universe(noProvenance, UniverseLevel(0))},
                        applied)},
      {"variable", mvar("c")},
      {"bound variable", M::BoundVar(noProvenance, Ix(0))},
      {"literal", mini(MiniNat{1})},
      {"other builtin applied", App(mini(MiniOp::Add), {s::explicitArg(applied)})},
      {"non-builtin head with a coercion argument", App(mvar("f"), {s::explicitArg(applied)})},
  };
  // The case name goes into the failure message, since the loop would otherwise not tell which
  // expression was wrongly recognised.
  for (const Case& c : notCoercions) EXPECT_FALSE(isCoercionExpr(c.e)) << c.name;

  // For a coercion this holds a function that picks out what to show from the arguments; given a
  // and b it returns b. It is optional, so the assertion must precede the call.
  auto shown = coercionArgs(Mini{MiniOp::Coerce});
  ASSERT_TRUE(shown);
  EXPECT_EQ((*shown)({s::explicitArg(mvar("a")), s::explicitArg(mvar("b"))}), mvar("b"));
  EXPECT_FALSE(isDerivedBuiltin(Mini{MiniOp::Coerce}));
}

}  // namespace
}  // namespace quorlan::test
