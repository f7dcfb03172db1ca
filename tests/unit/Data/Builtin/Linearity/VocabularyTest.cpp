// The linearity vocabulary: equality and hashing that ignore proofs, show and printed forms, the
// conversion for printing, the accessors, the binary form, evaluation and the typing builders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/Linearity/Instances.hpp"
#include "Data/Builtin/Linearity/Builders.hpp"
#include "Data/Builtin/Linearity/Core.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::linearity {
namespace {

namespace s = syntax;
using L = LinearityBuiltin;

Provenance at(std::int64_t line) { return Provenance{s::Range{{line, 1}, {line, 2}}, nullptr}; }

LinearityProof qv(const std::string& name, std::int64_t line = 1) { return quantifiedVariableProof(at(line), name); }

// A hasher that records its feeds.
struct RecordingHasher {
  std::vector<std::string> steps;
  void integer(std::int64_t i) { steps.push_back("i" + std::to_string(i)); }
  void constructor(std::uint32_t c) { steps.push_back("c" + std::to_string(c)); }
  void text(std::string_view t) { steps.push_back("t" + std::string(t)); }
  void combine(std::uint64_t x) { steps.push_back("x" + std::to_string(x)); }
};
static_assert(FeedHasher<RecordingHasher>);

std::string printed(const L& b) { return platform::layoutAsText(pretty(b)); }

TEST(LinearityVocabulary, EqualityAndHashIgnoreProofsAndProvenances) {
  struct Case {
    std::string name;
    L a;
    L b;
    bool equal;
  };
  const std::vector<Case> cases{
      {"linear with two proofs", Linearity{Linear{qv("x")}}, Linearity{Linear{networkOutputProof(at(2), "f")}}, true},
      {"two kinds of non-linearity", Linearity{NonLinear{LinearTimesLinear{at(1), qv("x"), qv("y")}}},
       Linearity{NonLinear{DivideByLinear{at(1), qv("x")}}}, false},
      {"products elsewhere", Linearity{NonLinear{LinearTimesLinear{at(1), qv("x"), qv("y")}}},
       Linearity{NonLinear{LinearTimesLinear{at(7), qv("a", 3), networkOutputProof(at(4), "f")}}}, true},
      {"products at two positions", LinearityRelation{MulLinearity{at(1)}}, LinearityRelation{MulLinearity{at(9)}}, true},
      {"input and output", LinearityRelation{FunctionLinearity{s::FunctionInput{"f", 0}}},
       LinearityRelation{FunctionLinearity{s::FunctionOutput{"f"}}}, false},
      {"forall and exists", LinearityRelation{QuantifierLinearity{Quantifier::Forall}},
       LinearityRelation{QuantifierLinearity{Quantifier::Exists}}, false},
      {"constant and linear", Linearity{Constant{}}, Linearity{Linear{qv("x")}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      EXPECT_EQ(BuiltinTraits<L>::hash(c.a), BuiltinTraits<L>::hash(c.b));
    }
  }
  // The structural comparison sees the proofs.
  EXPECT_FALSE(sameStructure(Linearity{Linear{qv("x")}}, Linearity{Linear{qv("y")}}));
  EXPECT_TRUE(sameStructure(Linearity{Linear{qv("x")}}, Linearity{Linear{qv("x")}}));

  RecordingHasher h;
  hashInto(h, qv("x"));
  EXPECT_TRUE(h.steps.empty());
  hashInto(h, NonLinearityProof{PowLinearBase{at(1), qv("x")}});
  EXPECT_EQ(h.steps, std::vector<std::string>{"c2"});
}

TEST(LinearityVocabulary, PrintedAndShowForms) {
  struct Case {
    L builtin;
    std::string printedForm;
  };
  const std::vector<Case> printedCases{
      {Linearity{Constant{}}, "Constant"},
      {Linearity{Linear{networkOutputProof(at(1), "f")}}, "Linear"},
      {Linearity{NonLinear{LinearTimesLinear{at(1), qv("x"), qv("y")}}}, "NonLinear[ X*X ]"},
      {Linearity{NonLinear{DivideByLinear{at(1), qv("x")}}}, "NonLinear[ ?/X ]"},
      {Linearity{NonLinear{PowLinearBase{at(1), qv("x")}}}, "NonLinear[ X^? ]"},
      {Linearity{NonLinear{PowLinearExponent{at(1), qv("x")}}}, "NonLinear[ ?^X ]"},
      {LinearityRelation{MaxLinearity{}}, "MaxLinearity"},
      {LinearityRelation{MulLinearity{at(1)}}, "MulLinearity"},
      {LinearityRelation{DivLinearity{at(1)}}, "DivLinearity"},
      {LinearityRelation{PowLinearity{at(1)}}, "PowLinearity"},
      {LinearityRelation{FunctionLinearity{s::FunctionInput{"f", 0}}}, "FunctionLinearity[(input 0 of f)]"},
      {LinearityRelation{FunctionLinearity{s::FunctionOutput{"f"}}}, "FunctionLinearity[(output of f)]"},
      {LinearityRelation{QuantifierLinearity{Quantifier::Forall}}, "QuantifierLinearity[forall]"},
      {LinearityFunction{s::Add{s::AddDomain::AddNat}},
       platform::layoutAsText(s::prettyBuiltinFunction(s::Add{s::AddDomain::AddNat}))},
  };
  for (const Case& c : printedCases) EXPECT_EQ(printed(c.builtin), c.printedForm);

  EXPECT_EQ(show(LinearityRelation{MulLinearity{at(1)}}), "MulLinearity ");
  EXPECT_EQ(show(Linearity{NonLinear{LinearTimesLinear{at(1), qv("x"), qv("y")}}}),
            "NonLinear (LinearTimesLinear  (QuantifiedVariableProvenance  \"x\") (QuantifiedVariableProvenance  \"y\"))");
  EXPECT_EQ(show(LinearityRelation{FunctionLinearity{s::FunctionInput{"f", 0}}}), "FunctionLinearity (FunctionInput \"f\" 0)");
  EXPECT_EQ(show(LinearityRelation{QuantifierLinearity{Quantifier::Forall}}), "QuantifierLinearity Forall");
  EXPECT_EQ(show(L(LinearityFunction{s::Add{s::AddDomain::AddNat}})), "LinearityFunction (Add AddNat)");
}

TEST(LinearityVocabulary, ConvertsForPrinting) {
  Expr<Builtin> constant = ConvertableBuiltinTraits<L, Builtin>::convertBuiltin(at(3), L(Linearity{Constant{}}));
  ASSERT_NE(constant.asFreeVar(), nullptr);
  EXPECT_EQ(constant.asFreeVar()->identifier, s::stdlibIdentifier("Constant"));
  EXPECT_EQ(constant.asFreeVar()->provenance, at(3));
  Expr<Builtin> add =
      ConvertableBuiltinTraits<L, Builtin>::convertBuiltin(at(3), L(LinearityFunction{s::Add{s::AddDomain::AddNat}}));
  ASSERT_NE(add.asBuiltin(), nullptr);
  EXPECT_EQ(add.asBuiltin()->builtin, Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}});
}

TEST(LinearityVocabulary, Accessors) {
  for (const s::BuiltinFunction& f : {s::BuiltinFunction{s::MapList{}}, s::BuiltinFunction{s::Iterate{}}})
    EXPECT_EQ(accessBuiltinFunction<L>().getExpr(accessBuiltinFunction<L>().mkExpr(f)), f);
  EXPECT_EQ(accessNatLitBuiltin<L>().getExpr(accessNatLitBuiltin<L>().mkExpr(4)), 4);
  EXPECT_FALSE(accessAddNatBuiltin<L>().getExpr(L(LinearityFunction{s::Add{s::AddDomain::AddRatTensor}})));
  EXPECT_TRUE(accessAddNatBuiltin<L>().getExpr(L(LinearityFunction{s::Add{s::AddDomain::AddNat}})));
  EXPECT_FALSE(accessAddNatBuiltin<L>().getExpr(L(LinearityConstructor{s::NatLiteral{1}})));
  EXPECT_FALSE(accessNatLitBuiltin<L>().getExpr(L(LinearityConstructor{s::NatTensorLiteral{}})));
  EXPECT_TRUE(accessConsBuiltin<L>().getExpr(L(LinearityConstructor{s::Cons{}})));
  EXPECT_TRUE(accessIterateBuiltin<L>().getExpr(L(LinearityFunction{s::Iterate{}})));
  for (const L& b : {L(Linearity{Constant{}}), L(LinearityRelation{MaxLinearity{}}), L(LinearityFunction{s::Mul{}}),
                     L(LinearityConstructor{s::Nil{}})}) {
    EXPECT_FALSE(NormalisableBuiltinTraits<L>::isTypeClassOp(b));
    EXPECT_FALSE(NormalisableBuiltinTraits<L>::isCast(at(1), b));
    EXPECT_FALSE(PrintableBuiltinTraits<L>::coercionArgs(b));
    EXPECT_FALSE(PrintableBuiltinTraits<L>::isDerivedBuiltin(b));
  }
}

TEST(LinearityVocabulary, BinaryRoundTripAndStrictDecoding) {
  Linearity nested = NonLinear{LinearTimesLinear{
      at(1), linFunctionProof(at(2), networkOutputProof(at(3), "f"), s::FunctionInput{"g", 1}), qv("y", 4)}};
  platform::ByteWriter w;
  encode(w, nested);
  platform::Bytes bytes = w.take();
  platform::ByteReader r(bytes);
  EXPECT_TRUE(sameStructure(decodeLinearity(r), nested));
  EXPECT_TRUE(r.atEnd());

  for (const LinearityRelation& rel : {LinearityRelation{PowLinearity{at(5)}},
                                       LinearityRelation{FunctionLinearity{s::FunctionOutput{"h"}}},
                                       LinearityRelation{QuantifierLinearity{Quantifier::Exists}}}) {
    platform::ByteWriter wr;
    encode(wr, rel);
    platform::Bytes relBytes = wr.take();
    platform::ByteReader rr(relBytes);
    EXPECT_TRUE(sameStructure(decodeLinearityRelation(rr), rel));
  }

  platform::Bytes unknown{9};
  platform::ByteReader ru(unknown);
  EXPECT_THROW(decodeLinearity(ru), platform::DecodeError);
  platform::Bytes truncated(bytes.begin(), bytes.begin() + 3);
  platform::ByteReader rt(truncated);
  EXPECT_THROW(decodeLinearity(rt), platform::DecodeError);
}

TEST(LinearityVocabulary, OnlyIterateEvaluates) {
  EXPECT_TRUE(std::holds_alternative<builtin::None>(
      NormalisableBuiltinTraits<L>::evalScheme(L(LinearityFunction{s::Add{s::AddDomain::AddNat}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::None>(NormalisableBuiltinTraits<L>::evalScheme(L(Linearity{Constant{}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::NonSimple<L>>(
      NormalisableBuiltinTraits<L>::evalScheme(L(LinearityFunction{s::Iterate{}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::DoesNotReduce>(
      BuiltinBlockingTraits<L>::blockingStatus(L(LinearityRelation{MaxLinearity{}}), {})));
}

TEST(LinearityBuilders, TriplesBindThreeImplicitVariables) {
  LinDSL body = forAllLinearityTriples(
      [](const LinDSL& a, const LinDSL& b, const LinDSL& c) { return maxLinearity(a, b, c); });
  for (std::int64_t level : {0, 5}) {
    Expr<L> e = body.unDSL(at(1), Lv(level));
    std::vector<std::string> names;
    const Expr<L>* t = &e;
    while (const auto* pi = t->asPi()) {
      names.push_back(*s::nameOf(pi->binder));
      EXPECT_FALSE(s::isExplicit(pi->binder.visibility));
      EXPECT_EQ(pi->binder.relevance, s::Relevant);
      t = &pi->result;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"l1", "l2", "l3"}));
    const auto* app = t->asApp();
    ASSERT_NE(app, nullptr);
    ASSERT_EQ(app->args.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(app->args[i].expr.asBoundVar()->ix, Ix(2 - i));
  }
  Expr<L> lin = linear().unDSL(at(4), Lv(0));
  const auto* l = std::get_if<Linearity>(&lin.asBuiltin()->builtin.value);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(sameStructure(*l, Linearity{Linear{quantifiedVariableProof(at(4), "")}}));
  // The relation carries the given provenance, not the run provenance.
  Expr<L> mul = mulLinearity(at(9), constant(), constant(), constant()).unDSL(at(1), Lv(0));
  const auto* r = std::get_if<LinearityRelation>(&mul.asApp()->fun.asBuiltin()->builtin.value);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::get<MulLinearity>(*r).provenance, at(9));
}

TEST(LinearityTypingTable, StructuralSpotChecks) {
  Expr<L> mul = typeLinearityBuiltin(at(6), L(LinearityFunction{s::Mul{s::MulDomain::MulRatTensor}}));
  const Expr<L>* t = &mul;
  for (int i = 0; i < 3; ++i) t = &t->asPi()->result;
  const auto* relation = t->asPi();
  ASSERT_NE(relation, nullptr);
  EXPECT_EQ(relation->binder.relevance, s::Irrelevant);
  EXPECT_TRUE(s::isInstance(relation->binder.visibility));
  const auto* r = std::get_if<LinearityRelation>(&relation->binder.type.asApp()->fun.asBuiltin()->builtin.value);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::get<MulLinearity>(*r).provenance, at(6));

  Expr<L> neg = typeLinearityBuiltin(at(1), L(LinearityFunction{s::Neg{}}));
  EXPECT_EQ(*s::nameOf(neg.asPi()->binder), "l");
  EXPECT_TRUE(s::isExplicit(neg.asPi()->result.asPi()->binder.visibility));

  EXPECT_EQ(typeLinearityBuiltin(at(1), L(LinearityConstructor{s::NatLiteral{3}})).asBuiltin()->builtin,
            L(Linearity{Constant{}}));
}

}  // namespace
}  // namespace quorlan::linearity
