// The linearity vocabulary: equality and hashing that ignore proofs, show and printed forms, the
// conversion for printing, the accessors, the binary form, evaluation and the typing builders.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Type/Linearity/Instances.hpp"
#include "Data/Builtin/Linearity/Builders.hpp"
#include "Data/Builtin/Linearity/Core.hpp"
#include "Platform/Doc.hpp"

namespace quorlan::linearity {
namespace {

namespace s = syntax;
using L = LinearityBuiltin;

// The columns are fixed at 1 and 2, so two provenances made here differ by line alone. A test
// picks a line number to mark a position and looks for that number later.
Provenance at(std::int32_t line) { return Provenance{s::Range{{line, 1}, {line, 2}}, nullptr}; }

// Two calls with the same name and line build separate proofs with the same content, so qv("x")
// matches another qv("x") under sameStructure while qv("y") does not. The line defaults to 1 for
// tests where the position does not matter.
LinearityProof qv(const std::string& name, std::int64_t line = 1) { return quantifiedVariableProof(at(line), name); }

// A hasher that records its feeds.
struct RecordingHasher {
  // One entry per feed, in the order of the calls. The leading letter keeps the kinds of feed
  // apart: integer(2) records "i2" and constructor(2) records "c2", so a test sees which operation
  // was used as well as the number.
  std::vector<std::string> steps;
  void integer(std::int64_t i) { steps.push_back("i" + std::to_string(i)); }
  void constructor(std::uint32_t c) { steps.push_back("c" + std::to_string(c)); }
  void text(std::string_view t) { steps.push_back("t" + std::string(t)); }
  void combine(std::uint64_t x) { steps.push_back("x" + std::to_string(x)); }
};
// Checked at compile time, so a change to the hasher concept shows up at the recorder itself.
static_assert(FeedHasher<RecordingHasher>);

// Lays the printed document out as plain text, so that expectations can be ordinary strings. The
// type writer further down uses it too, for the names of builtins.
std::string printed(const L& b) { return platform::layoutAsText(pretty(b)); }

// Runs a table of pairs through == and the hash, then uses sameStructure and a recording hasher to
// show where the proofs are seen and where they are not.
TEST(LinearityVocabulary, EqualityAndHashIgnoreProofsAndProvenances) {
  struct Case {
    std::string name;
    L a;
    L b;
    // The expected result of a == b. It also decides whether the two hashes are compared.
    bool equal;
  };
  // Rows that must be equal vary what has to be ignored: "products elsewhere" changes the line
  // from 1 to 7 and both proofs, but stays a LinearTimesLinear. Rows that must differ keep the
  // rest alike where they can: the two kinds of non-linearity share at(1) and qv("x") and differ
  // in the alternative.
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
    // Equal values must hash equally, or a hash table would lose them. Unequal values may share a
    // hash, so nothing is asserted for them.
    if (c.equal) {
      EXPECT_EQ(BuiltinTraits<L>::hash(c.a), BuiltinTraits<L>::hash(c.b));
    }
  }
  // The structural comparison sees the proofs.
  EXPECT_FALSE(sameStructure(Linearity{Linear{qv("x")}}, Linearity{Linear{qv("y")}}));
  // The positive counterpart: the two proofs are separate objects with the same content. Without
  // it, a comparison that answered false for everything would pass the check above.
  EXPECT_TRUE(sameStructure(Linearity{Linear{qv("x")}}, Linearity{Linear{qv("x")}}));

  // Recording the feeds shows what goes into a hash, which a finished hash value could not.
  RecordingHasher h;
  hashInto(h, qv("x"));
  // A proof on its own feeds nothing, which is why two Linear values with different proofs can
  // hash alike.
  EXPECT_TRUE(h.steps.empty());
  // The same recorder goes on being used, so the comparison with the full list also covers the
  // earlier call.
  hashInto(h, NonLinearityProof{PowLinearBase{at(1), qv("x")}});
  // The single feed is the constructor number 2. Neither the position at(1) nor the inner proof of
  // "x" adds a step.
  EXPECT_EQ(h.steps, std::vector<std::string>{"c2"});
}

// Two textual forms are fixed here: the printed form, which is short and leaves the proofs out,
// and the show form, which spells out constructors and their fields.
TEST(LinearityVocabulary, PrintedAndShowForms) {
  struct Case {
    L builtin;
    std::string printedForm;
  };
  // The text in brackets depends on the kind of non-linearity and not on its proofs: the names x
  // and y given to the product appear nowhere in "NonLinear[ X*X ]". The last row takes its
  // expected text from the standard printer, so a wrapped standard function has to print just as
  // it does without the wrapper.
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

  // The trailing space belongs to the expected text. A provenance shows as nothing, but the
  // separator in front of it stays.
  EXPECT_EQ(show(LinearityRelation{MulLinearity{at(1)}}), "MulLinearity ");
  // The two spaces after LinearTimesLinear have the same cause: one separator before the empty
  // provenance and one after it. The proofs do appear here, with their names in quotes, unlike in
  // the printed form.
  EXPECT_EQ(show(Linearity{NonLinear{LinearTimesLinear{at(1), qv("x"), qv("y")}}}),
            "NonLinear (LinearTimesLinear  (QuantifiedVariableProvenance  \"x\") (QuantifiedVariableProvenance  \"y\"))");
  EXPECT_EQ(show(LinearityRelation{FunctionLinearity{s::FunctionInput{"f", 0}}}), "FunctionLinearity (FunctionInput \"f\" 0)");
  EXPECT_EQ(show(LinearityRelation{QuantifierLinearity{Quantifier::Forall}}), "QuantifierLinearity Forall");
  // Wrapped in L, the text starts with the name of the wrapper, followed by the standard
  // function's own show form in parentheses.
  EXPECT_EQ(show(L(LinearityFunction{s::Add{s::AddDomain::AddNat}})), "LinearityFunction (Add AddNat)");
}

// The conversion takes one of two routes. A linearity has no builtin of its own in the standard
// vocabulary and becomes a free variable named after its printed form, while a wrapped standard
// function becomes that standard builtin again.
TEST(LinearityVocabulary, ConvertsForPrinting) {
  Expr<Builtin> constant = ConvertableBuiltinTraits<L, Builtin>::convertBuiltin(at(3), L(Linearity{Constant{}}));
  // A fatal check, because the next two lines dereference the same pointer.
  ASSERT_NE(constant.asFreeVar(), nullptr);
  EXPECT_EQ(constant.asFreeVar()->identifier, s::stdlibIdentifier("Constant"));
  // The position passed to the conversion has to arrive on the new node.
  EXPECT_EQ(constant.asFreeVar()->provenance, at(3));
  Expr<Builtin> add =
      ConvertableBuiltinTraits<L, Builtin>::convertBuiltin(at(3), L(LinearityFunction{s::Add{s::AddDomain::AddNat}}));
  ASSERT_NE(add.asBuiltin(), nullptr);
  EXPECT_EQ(add.asBuiltin()->builtin, Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}});
}

// An accessor works in two directions: mkExpr builds the builtin from a payload, and getExpr
// returns the payload or nothing when the builtin has another shape. The checks cover round trips
// first, then near misses.
TEST(LinearityVocabulary, Accessors) {
  for (const s::BuiltinFunction& f : {s::BuiltinFunction{s::MapList{}}, s::BuiltinFunction{s::Iterate{}}})
    EXPECT_EQ(accessBuiltinFunction<L>().getExpr(accessBuiltinFunction<L>().mkExpr(f)), f);
  EXPECT_EQ(accessNatLitBuiltin<L>().getExpr(accessNatLitBuiltin<L>().mkExpr(4)), 4);
  // The domain counts: addition over rational tensors is the same alternative as natural addition
  // with another field value, and must still be refused.
  EXPECT_FALSE(accessAddNatBuiltin<L>().getExpr(L(LinearityFunction{s::Add{s::AddDomain::AddRatTensor}})));
  EXPECT_TRUE(accessAddNatBuiltin<L>().getExpr(L(LinearityFunction{s::Add{s::AddDomain::AddNat}})));
  EXPECT_FALSE(accessAddNatBuiltin<L>().getExpr(L(LinearityConstructor{s::NatLiteral{1}})));
  // A tensor literal of naturals is a different constructor from a single natural literal, so it
  // is not read as a number.
  EXPECT_FALSE(accessNatLitBuiltin<L>().getExpr(L(LinearityConstructor{s::NatTensorLiteral{}})));
  EXPECT_TRUE(accessConsBuiltin<L>().getExpr(L(LinearityConstructor{s::Cons{}})));
  EXPECT_TRUE(accessIterateBuiltin<L>().getExpr(L(LinearityFunction{s::Iterate{}})));
  // One sample from each of the four groups: a linearity, a relation, a function and a
  // constructor. All four give the negative answer to the questions about type classes, casts,
  // coercions and derived builtins.
  for (const L& b : {L(Linearity{Constant{}}), L(LinearityRelation{MaxLinearity{}}), L(LinearityFunction{s::Mul{}}),
                     L(LinearityConstructor{s::Nil{}})}) {
    EXPECT_FALSE(NormalisableBuiltinTraits<L>::isTypeClassOp(b));
    EXPECT_FALSE(NormalisableBuiltinTraits<L>::isCast(at(1), b));
    EXPECT_FALSE(PrintableBuiltinTraits<L>::coercionArgs(b));
    EXPECT_FALSE(PrintableBuiltinTraits<L>::isDerivedBuiltin(b));
  }
}

// Values go out through a ByteWriter and come back through a ByteReader. Afterwards the decoder is
// given input it has to refuse.
TEST(LinearityVocabulary, BinaryRoundTripAndStrictDecoding) {
  Linearity nested = NonLinear{LinearTimesLinear{
      at(1), linFunctionProof(at(2), networkOutputProof(at(3), "f"), s::FunctionInput{"g", 1}), qv("y", 4)}};
  platform::ByteWriter w;
  encode(w, nested);
  // The bytes are kept in a variable because the truncated case at the end cuts its input from
  // them.
  platform::Bytes bytes = w.take();
  platform::ByteReader r(bytes);
  // Compared with sameStructure because == ignores proofs: it would accept a decoded value whose
  // proof had been lost or mixed up.
  EXPECT_TRUE(sameStructure(decodeLinearity(r), nested));
  // The decoder must consume exactly what the encoder wrote. Left-over bytes would be read as the
  // start of the next value in a longer stream.
  EXPECT_TRUE(r.atEnd());

  // These relations carry three different payloads: a position, a function position and a
  // quantifier.
  for (const LinearityRelation& rel : {LinearityRelation{PowLinearity{at(5)}},
                                       LinearityRelation{FunctionLinearity{s::FunctionOutput{"h"}}},
                                       LinearityRelation{QuantifierLinearity{Quantifier::Exists}}}) {
    platform::ByteWriter wr;
    encode(wr, rel);
    platform::Bytes relBytes = wr.take();
    platform::ByteReader rr(relBytes);
    EXPECT_TRUE(sameStructure(decodeLinearityRelation(rr), rel));
  }

  // A first byte of 9 is not accepted as a linearity and has to end in a DecodeError.
  platform::Bytes unknown{9};
  platform::ByteReader ru(unknown);
  EXPECT_THROW(decodeLinearity(ru), platform::DecodeError);
  // The first three bytes are a correct beginning of the nested value, so decoding starts well and
  // then runs out of input. That must throw and not return a partial value.
  platform::Bytes truncated(bytes.begin(), bytes.begin() + 3);
  platform::ByteReader rt(truncated);
  EXPECT_THROW(decodeLinearity(rt), platform::DecodeError);
}

// evalScheme says how a builtin is evaluated. Here None stands for no evaluation, which an
// arithmetic function such as Add gets just as a plain linearity does; Iterate gets NonSimple.
TEST(LinearityVocabulary, OnlyIterateEvaluates) {
  EXPECT_TRUE(std::holds_alternative<builtin::None>(
      NormalisableBuiltinTraits<L>::evalScheme(L(LinearityFunction{s::Add{s::AddDomain::AddNat}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::None>(NormalisableBuiltinTraits<L>::evalScheme(L(Linearity{Constant{}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::NonSimple<L>>(
      NormalisableBuiltinTraits<L>::evalScheme(L(LinearityFunction{s::Iterate{}}))));
  EXPECT_TRUE(std::holds_alternative<builtin::DoesNotReduce>(
      BuiltinBlockingTraits<L>::blockingStatus(L(LinearityRelation{MaxLinearity{}}), {})));
}

// Builds the types from DSL terms and inspects the resulting trees: binder names and kinds,
// variable indices, and which provenance ends up where.
TEST(LinearityBuilders, TriplesBindThreeImplicitVariables) {
  LinDSL body = forAllLinearityTriples(
      [](const LinDSL& a, const LinDSL& b, const LinDSL& c) { return maxLinearity(a, b, c); });
  // The second argument of unDSL is the number of binders already around the term. Starting at 0
  // or at 5 must give the same indices, because an index counts inwards from the use to its own
  // binder.
  for (std::int64_t level : {0, 5}) {
    Expr<L> e = body.unDSL(at(1), Lv(level));
    std::vector<std::string> names;
    // The pointer walks down inside the tree owned by e, so e has to stay alive and unchanged
    // while t is in use.
    const Expr<L>* t = &e;
    // Peels off one function type per round and stops at the first node of another kind, which
    // should be the relation in the body.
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
    // The outermost binder has the highest index, so the arguments a, b, c appear as 2, 1, 0.
    // Starting at level 5, the binders sit at levels 5, 6 and 7, and a becomes 8 - 1 - 5 = 2
    // again.
    for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(app->args[i].expr.asBoundVar()->ix, Ix(2 - i));
  }
  // linear() is given no position of its own. The expected proof is built with at(4), the
  // provenance passed to unDSL.
  Expr<L> lin = linear().unDSL(at(4), Lv(0));
  const auto* l = std::get_if<Linearity>(&lin.asBuiltin()->builtin.value);
  ASSERT_NE(l, nullptr);
  EXPECT_TRUE(sameStructure(*l, Linearity{Linear{quantifiedVariableProof(at(4), "")}}));
  // The relation carries the given provenance, not the run provenance.
  Expr<L> mul = mulLinearity(at(9), constant(), constant(), constant()).unDSL(at(1), Lv(0));
  // The relation is the head of the application, with the three linearities as its arguments. The
  // pointer reaches into mul, which therefore has to outlive it.
  const auto* r = std::get_if<LinearityRelation>(&mul.asApp()->fun.asBuiltin()->builtin.value);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::get<MulLinearity>(*r).provenance, at(9));
}

// Looks at details of a few types which the written form in the table test below leaves out, such
// as relevance.
TEST(LinearityTypingTable, StructuralSpotChecks) {
  Expr<L> mul = typeLinearityBuiltin(at(6), L(LinearityFunction{s::Mul{s::MulDomain::MulRatTensor}}));
  const Expr<L>* t = &mul;
  // Steps over the three implicit binders for the linearities, which leaves t at the binder for
  // the relation.
  for (int i = 0; i < 3; ++i) t = &t->asPi()->result;
  const auto* relation = t->asPi();
  ASSERT_NE(relation, nullptr);
  // The relation is found by instance search and is irrelevant, unlike the binders for the
  // linearities checked in the builder test.
  EXPECT_EQ(relation->binder.relevance, s::Irrelevant);
  EXPECT_TRUE(s::isInstance(relation->binder.visibility));
  const auto* r = std::get_if<LinearityRelation>(&relation->binder.type.asApp()->fun.asBuiltin()->builtin.value);
  ASSERT_NE(r, nullptr);
  // The provenance given to typeLinearityBuiltin has to reach the relation inside the type.
  EXPECT_EQ(std::get<MulLinearity>(*r).provenance, at(6));

  Expr<L> neg = typeLinearityBuiltin(at(1), L(LinearityFunction{s::Neg{}}));
  EXPECT_EQ(*s::nameOf(neg.asPi()->binder), "l");
  EXPECT_TRUE(s::isExplicit(neg.asPi()->result.asPi()->binder.visibility));

  // A literal is typed by the bare builtin Constant, with no binders around it, and the number 3
  // plays no part.
  EXPECT_EQ(typeLinearityBuiltin(at(1), L(LinearityConstructor{s::NatLiteral{3}})).asBuiltin()->builtin,
            L(Linearity{Constant{}}));
}


// A linearity type written out: implicit binders as "{name : type}", instance binders as
// "{{relation ...}}", explicit binders by their type alone, bound variables by their binder's name.
std::string written(const Expr<L>& e, std::vector<std::string>& names) {
  // Adds parentheses around applications, function types and lambdas, the forms made of several
  // parts, and leaves single names bare. It shares names with the caller, so a recursive call must
  // leave that list as it found it.
  auto bracketed = [&](const Expr<L>& x) {
    std::string w = written(x, names);
    return (x.asApp() || x.asPi() || x.asLam()) ? "(" + w + ")" : w;
  };
  if (e.asUniverse()) return "Type0";
  // An index counts from the innermost binder, which is the last name. With names l1, l2, l3 and
  // index 2 the position is 3 - 1 - 2 = 0, which gives l1. The index must be smaller than the
  // number of names, so written needs a name for each binder around the term.
  if (const auto* b = e.asBoundVar()) return names[names.size() - 1 - static_cast<std::size_t>(b->ix.unIx)];
  if (const auto* b = e.asBuiltin()) {
    std::string text = printed(b->builtin);
    // The printed form hides the position of a MulLinearity, so its line is added as "@6". That
    // lets the expected rows check that the provenance of the call reached the relation.
    if (const auto* r = std::get_if<LinearityRelation>(&b->builtin.value))
      if (const auto* m = std::get_if<MulLinearity>(r)) text += "@" + std::to_string(m->provenance.range.start.posLine);
    return text;
  }
  if (const auto* app = e.asApp()) {
    std::string out = bracketed(app->fun);
    // An argument that is not explicit stands in braces, which already mark its extent, so it goes
    // through written and gets no parentheses of its own.
    for (const auto& a : app->args) out += s::isExplicit(a.visibility) ? " " + bracketed(a.expr) : " {" + written(a.expr, names) + "}";
    return out;
  }
  if (const auto* pi = e.asPi()) {
    // Written before the binder's name is added, because a binder is not in scope in its own type.
    std::string type = written(pi->binder.type, names);
    // A binder without a name still takes a place in the list as "_". Leaving it out would shift
    // the index of each variable that refers to a binder further out.
    std::string name = s::nameOf(pi->binder).value_or("_");
    // Instance is tested before implicit, so an instance binder gets its double braces whatever
    // isImplicit says about it.
    std::string head = s::isInstance(pi->binder.visibility) ? "{{" + type + "}}"
                       : s::isImplicit(pi->binder.visibility) ? "{" + name + " : " + type + "}"
                       : bracketed(pi->binder.type);
    // Added around the result and taken off again afterwards. Two nested binders may share a name,
    // as both do in the map row with "l", and the text then does not tell them apart.
    names.push_back(name);
    std::string rest = written(pi->result, names);
    names.pop_back();
    // The result needs no parentheses because arrows group to the right. A function type in
    // argument position does get them, as in "(Constant -> l) -> l".
    return head + " -> " + rest;
  }
  if (const auto* lam = e.asLam()) {
    std::string name = s::nameOf(lam->binder).value_or("_");
    names.push_back(name);
    std::string body = written(lam->body, names);
    names.pop_back();
    return "\\" + name + " . " + body;
  }
  // The failure is recorded without stopping, and "?" marks the place in the text that is then
  // compared.
  ADD_FAILURE() << "unexpected node in a linearity type";
  return "?";
}

std::string writtenType(const L& b) {
  std::vector<std::string> names;
  return written(typeLinearityBuiltin(at(6), b), names);
}

// Every alternative of a variant, default-constructed.
template <class V, class F>
void forEachAlternative(F&& f) {
  // Expands one call of f per index, in the order in which the variant declares its alternatives.
  // Each alternative must be default-constructible, and f must accept them all, so callers pass a
  // generic lambda.
  [&]<std::size_t... I>(std::index_sequence<I...>) { (f(std::variant_alternative_t<I, V>{}), ...); }(
      std::make_index_sequence<std::variant_size_v<V>>{});
}

// Writes out the type of each standard builtin and compares it with a table of expected texts. The
// count at the end makes sure that none was passed over.
TEST(LinearityTypingTable, EveryStandardConstructorAndFunctionHasItsRow) {
  const std::string constant = "Constant";
  const std::string maxTriple = "{l1 : Type0} -> {l2 : Type0} -> {l3 : Type0} -> {{MaxLinearity l1 l2 l3}} -> l1 -> l2 -> l3";
  // The same shape as maxTriple with another relation in place of MaxLinearity. The relation links
  // the two operand linearities l1 and l2 with the result l3.
  auto relationTriple = [](const std::string& relation) {
    return "{l1 : Type0} -> {l2 : Type0} -> {l3 : Type0} -> {{" + relation + " l1 l2 l3}} -> l1 -> l2 -> l3";
  };
  // A type that depends on the length n. The step takes one element of linearity l, joins it with
  // the linearity e reached so far into l_max, and hands l_max to f for the rest. The start is
  // Constant.
  const std::string vectorLiteral =
      "{n : Constant} -> iterate {Type0} (\\f . \\e . {l : Type0} -> {l_max : Type0} -> {{MaxLinearity e l l_max}} -> "
      "l -> f l_max) n Constant";
  // The result has the linearity of the operand, so no relation is needed.
  const std::string unary = "{l : Type0} -> l -> l";
  const std::string foreach = "{l : Type0} -> (Constant -> l) -> l";
  // The rows, by the standard builtin's printed name (domains and operators do not change a row).
  const std::map<std::string, std::string> rows{
      {"nil", constant},
      {"::", maxTriple},
      {"()", constant},
      {"3", constant},
      {"vector literal", vectorLiteral},
      {"tensor literal", constant},
      {"not", unary},
      {"-", unary},
      {"and", maxTriple},
      {"or", maxTriple},
      {"=>", maxTriple},
      {"comparison", maxTriple},
      {"reduction", maxTriple},
      {"!", maxTriple},
      {"+", maxTriple},
      {"sub", maxTriple},
      {"min", maxTriple},
      {"max", maxTriple},
      {"*", relationTriple("MulLinearity@6")},
      {"/", relationTriple("DivLinearity")},
      {"pow", relationTriple("PowLinearity")},
      {"reduceMul",
       "{l1 : Type0} -> {l2 : Type0} -> {l3 : Type0} -> {l : Type0} -> {{MulLinearity@6 l2 l2 l3}} -> "
       "{{MulLinearity@6 l1 l3 l}} -> l1 -> l2 -> l3"},
      {"quantifier", "{f : Type0} -> {A : Type0} -> {{QuantifierLinearity[forall] f A}} -> f -> A"},
      {"if",
       "{l1 : Type0} -> {l2 : Type0} -> {l3 : Type0} -> {l : Type0} -> {l : Type0} -> {{MaxLinearity l1 l l}} -> "
       "{{MaxLinearity l2 l3 l}} -> l1 -> l2 -> l3 -> l"},
      {"stack", vectorLiteral},
      {"const", "{l : Type0} -> l -> Constant -> l"},
      {"iterate", "((Type0 -> Type0) -> Type0 -> Type0) -> Constant -> Type0"},
      {"foreach", foreach},
      {"fold", "{l1 : Type0} -> {l2 : Type0} -> {l3 : Type0} -> {{MaxLinearity l1 l2 l3}} -> (l1 -> l2 -> l3) -> l1 -> l2 -> l3"},
      {"map", "{l : Type0} -> {l : Type0} -> (l -> l) -> l -> l"},
  };
  // The row each alternative belongs to.
  auto rowOf = [](const auto& member) -> std::string {
    using M = std::decay_t<decltype(member)>;
    // The comparison is by exact type and is resolved at compile time. The order of the branches
    // does not matter, because the types are distinct and the member belongs to one of them at
    // most.
    if constexpr (std::is_same_v<M, s::Nil>) return "nil";
    else if constexpr (std::is_same_v<M, s::Cons>) return "::";
    else if constexpr (std::is_same_v<M, s::UnitLiteral>) return "()";
    else if constexpr (std::is_same_v<M, s::IndexLiteral> || std::is_same_v<M, s::NatLiteral>) return "3";
    else if constexpr (std::is_same_v<M, s::VectorLiteral>) return "vector literal";
    else if constexpr (std::is_same_v<M, s::BoolTensorLiteral> || std::is_same_v<M, s::NatTensorLiteral> ||
                       std::is_same_v<M, s::RatTensorLiteral>) return "tensor literal";
    else if constexpr (std::is_same_v<M, s::Not>) return "not";
    else if constexpr (std::is_same_v<M, s::Neg>) return "-";
    else if constexpr (std::is_same_v<M, s::And>) return "and";
    else if constexpr (std::is_same_v<M, s::Or>) return "or";
    else if constexpr (std::is_same_v<M, s::Implies>) return "=>";
    else if constexpr (std::is_same_v<M, s::CompareIndex> || std::is_same_v<M, s::CompareNat> ||
                       std::is_same_v<M, s::CompareRatTensorPointwise>) return "comparison";
    else if constexpr (std::is_same_v<M, s::ReduceAndTensor> || std::is_same_v<M, s::ReduceOrTensor> ||
                       std::is_same_v<M, s::ReduceAddRatTensor> || std::is_same_v<M, s::ReduceMinRatTensor> ||
                       std::is_same_v<M, s::ReduceMaxRatTensor>) return "reduction";
    else if constexpr (std::is_same_v<M, s::AtTensor> || std::is_same_v<M, s::AtVector>) return "!";
    else if constexpr (std::is_same_v<M, s::Add>) return "+";
    else if constexpr (std::is_same_v<M, s::Sub>) return "sub";
    else if constexpr (std::is_same_v<M, s::Min>) return "min";
    else if constexpr (std::is_same_v<M, s::Max>) return "max";
    else if constexpr (std::is_same_v<M, s::Mul>) return "*";
    else if constexpr (std::is_same_v<M, s::Div>) return "/";
    else if constexpr (std::is_same_v<M, s::PowRat>) return "pow";
    else if constexpr (std::is_same_v<M, s::ReduceMulRatTensor>) return "reduceMul";
    else if constexpr (std::is_same_v<M, s::QuantifyRatTensor>) return "quantifier";
    else if constexpr (std::is_same_v<M, s::If>) return "if";
    else if constexpr (std::is_same_v<M, s::StackTensor>) return "stack";
    else if constexpr (std::is_same_v<M, s::ConstTensor>) return "const";
    else if constexpr (std::is_same_v<M, s::Iterate>) return "iterate";
    else if constexpr (std::is_same_v<M, s::ForeachTensor> || std::is_same_v<M, s::ForeachVector>) return "foreach";
    else if constexpr (std::is_same_v<M, s::FoldList>) return "fold";
    else if constexpr (std::is_same_v<M, s::MapList>) return "map";
    else return "";  // a builtin added without a linearity row
  };
  std::size_t checked = 0;
  // A fatal assertion in a lambda leaves just that call. A builtin without a row is reported, the
  // remaining ones are still checked, and the count falls short by one.
  auto check = [&](const auto& member, const L& builtin) {
    std::string row = rowOf(member);
    SCOPED_TRACE(printed(builtin));
    ASSERT_FALSE(row.empty()) << "no linearity row";
    // The lookup uses at, which throws for a key that is not in the table. A row name misspelt in
    // rowOf therefore shows up as an error and not as an empty expected text.
    EXPECT_EQ(writtenType(builtin), rows.at(row));
    ++checked;
  };
  // The alternatives are default-constructed, and the expected rows reflect that: the quantifier
  // row says "forall".
  forEachAlternative<s::BuiltinConstructor>([&](const auto& c) { check(c, L(LinearityConstructor{c})); });
  forEachAlternative<s::BuiltinFunction>([&](const auto& f) { check(f, L(LinearityFunction{f})); });
  // The count grows just for builtins that had a row, so equality with the two variant sizes means
  // that each alternative was compared.
  EXPECT_EQ(checked, std::variant_size_v<s::BuiltinConstructor> + std::variant_size_v<s::BuiltinFunction>);

  // Values and relations.
  EXPECT_EQ(writtenType(L(Linearity{NonLinear{DivideByLinear{at(1), qv("x")}}})), "Type0");
  EXPECT_EQ(writtenType(L(LinearityRelation{DivLinearity{at(1)}})), "Type0 -> Type0 -> Type0 -> Type0");
  EXPECT_EQ(writtenType(L(LinearityRelation{FunctionLinearity{s::FunctionOutput{"f"}}})), "Type0 -> Type0 -> Type0");
  // The first argument is itself a function between linearities, which is why this relation starts
  // with a parenthesised arrow.
  EXPECT_EQ(writtenType(L(LinearityRelation{QuantifierLinearity{Quantifier::Exists}})),
            "(Type0 -> Type0) -> Type0 -> Type0");
}

}  // namespace
}  // namespace quorlan::linearity
