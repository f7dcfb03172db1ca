// The polarity vocabulary: equality and hashing that ignore provenance, the debug and printed forms,
// the conversion for printing, the access interfaces, evaluation and blocking, and the typing-rule
// builders.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Type/Polarity/Instances.hpp"
#include "Data/Builtin/Polarity/Builders.hpp"
#include "Data/Builtin/Polarity/Typable.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using B = PolarityBuiltin;
using E = Expr<B>;
using V = Value<B>;

// A range of one character in the named file. Line and column can both be chosen, so a test can
// give each link of a chain its own position.
Provenance at(std::int32_t line, std::int32_t column) {
  return s::mkProvenance({line, column}, {line, column + 1}, s::mkOrigin({}, "spec.qlx"));
}

const PolarityProvenance chainA = quantifierProvenance(at(1, 1));
// Three links, where chainA has one. They differ in length, kind of link and positions, so a
// comparison that looked at any of these would tell the chains apart.
const PolarityProvenance chainB = negateProvenance(at(2, 5), lhsImpliesProvenance(at(3, 2), quantifierProvenance(at(4, 9))));
const s::FunctionPosition input0{s::FunctionInput{"f", 0}};
const s::FunctionPosition outputF{s::FunctionOutput{"f"}};

// This helper and the next three wrap a value in one of the four groups of the vocabulary:
// polarities, relations, standard functions and standard constructors.
B pol(Polarity p) { return B{std::move(p)}; }
B rel(PolarityRelation r) { return B{std::move(r)}; }
B fun(s::BuiltinFunction f) { return B{PolarityFunction{std::move(f)}}; }
B con(s::BuiltinConstructor c) { return B{PolarityConstructor{std::move(c)}}; }

// Compares pairs with == and by hash, then checks the chains of provenance on their own.
TEST(PolarityVocabulary, EqualityAndHashingIgnoreProvenance) {
  struct Case {
    std::string name;
    B a;
    B b;
    bool equal;
  };
  const Quantifier fa = Quantifier::Forall;
  const Quantifier ex = Quantifier::Exists;
  // Each equal row varies positions or chains or repeats the same value, and each unequal row
  // changes a quantifier, a function position, a domain, an alternative or a group. In
  // MixedSequential both a position and a chain are replaced at once, and the two values still
  // count as equal.
  const std::vector<Case> cases = {
      {"Quantified, one quantifier, other chains", pol(Quantified{fa, chainA}), pol(Quantified{fa, chainB}), true},
      {"Quantified forall and exists", pol(Quantified{fa, chainA}), pol(Quantified{ex, chainA}), false},
      {"any two MixedParallel", pol(MixedParallel{chainA, chainB}), pol(MixedParallel{chainB, chainB}), true},
      {"MixedSequential, one quantifier", pol(MixedSequential{fa, at(1, 1), chainA}),
       pol(MixedSequential{fa, at(7, 7), chainB}), true},
      {"MixedSequential, two quantifiers", pol(MixedSequential{fa, at(1, 1), chainA}),
       pol(MixedSequential{ex, at(1, 1), chainA}), false},
      {"Unquantified and Quantified", pol(Unquantified{}), pol(Quantified{fa, chainA}), false},
      {"MixedParallel and MixedSequential", pol(MixedParallel{chainA, chainA}),
       pol(MixedSequential{fa, at(1, 1), chainA}), false},
      {"QuantifierPolarity at two positions", rel(QuantifierPolarity{at(1, 1), fa}), rel(QuantifierPolarity{at(5, 3), fa}),
       true},
      {"QuantifierPolarity forall and exists", rel(QuantifierPolarity{at(1, 1), fa}),
       rel(QuantifierPolarity{at(1, 1), ex}), false},
      {"AddPolarity at two positions", rel(AddPolarity{at(1, 1), ex}), rel(AddPolarity{at(2, 2), ex}), true},
      {"AddPolarity and QuantifierPolarity", rel(AddPolarity{at(1, 1), ex}), rel(QuantifierPolarity{at(1, 1), ex}),
       false},
      {"FunctionPolarity, one position", rel(FunctionPolarity{input0}), rel(FunctionPolarity{input0}), true},
      {"FunctionPolarity input and output", rel(FunctionPolarity{input0}), rel(FunctionPolarity{outputF}), false},
      {"FunctionPolarity, other input", rel(FunctionPolarity{input0}),
       rel(FunctionPolarity{s::FunctionInput{"f", 1}}), false},
      {"two field-less relations", rel(NegPolarity{}), rel(MaxPolarity{}), false},
      {"a polarity and a relation", pol(Unquantified{}), rel(NegPolarity{}), false},
      {"Add at two domains", fun(s::Add{s::AddDomain::AddNat}), fun(s::Add{s::AddDomain::AddRatTensor}), false},
      {"one constructor", con(s::NatLiteral{3}), con(s::NatLiteral{3}), true},
      {"a constructor and a function", con(s::Nil{}), fun(s::Not{}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // Stricter than a hash has to be: unequal rows must also hash differently. That holds for the
    // samples listed, but a new unequal row could in principle collide without anything being
    // wrong with ==.
    if (c.equal) EXPECT_EQ(BuiltinTraits<B>::hash(c.a), BuiltinTraits<B>::hash(c.b)) << c.name;
    else EXPECT_NE(BuiltinTraits<B>::hash(c.a), BuiltinTraits<B>::hash(c.b)) << c.name;
  }
  // Any two chains are equal, whatever their links, and feed nothing to a hash.
  EXPECT_TRUE(chainA == chainB);
  EXPECT_FALSE(chainA != chainB);
  EXPECT_EQ(hash(chainA), hash(chainB));
  // A hasher that was fed nothing gives the same value, so the chain adds nothing at all. Equality
  // of the two chain hashes alone would also hold if both fed the same constant.
  EXPECT_EQ(hash(chainA), Hasher().value());
}

TEST(PolarityVocabulary, PrintedForms) {
  // Quantified prints its quantifier but not its chain. MixedParallel and MixedSequential print
  // just their names, although MixedSequential has a quantifier as well. The last two rows take
  // their text from the standard printers, so the wrapper must leave no trace.
  const std::vector<std::pair<B, std::string>> cases = {
      {pol(Unquantified{}), "Unquantified"},
      {pol(Quantified{Quantifier::Forall, chainA}), "Quantified forall"},
      {pol(Quantified{Quantifier::Exists, chainB}), "Quantified exists"},
      {pol(MixedParallel{chainA, chainB}), "MixedParallel"},
      {pol(MixedSequential{Quantifier::Exists, at(1, 1), chainA}), "MixedSequential"},
      {rel(NegPolarity{}), "NegPolarity"},
      {rel(QuantifierPolarity{at(1, 1), Quantifier::Exists}), "QuantifierPolarity exists"},
      {rel(AddPolarity{at(1, 1), Quantifier::Forall}), "AddPolarity forall"},
      {rel(ImpliesPolarity{}), "ImpliesPolarity"},
      {rel(IfPolarity{}), "IfPolarity"},
      {rel(MaxPolarity{}), "MaxPolarity"},
      {rel(FunctionPolarity{input0}), "FunctionPolarity(input 0 of f)"},
      {rel(FunctionPolarity{outputF}), "FunctionPolarity(output of f)"},
      {fun(s::Add{s::AddDomain::AddNat}), platform::layoutAsText(s::prettyBuiltinFunction(s::Add{s::AddDomain::AddNat}))},
      {con(s::NatLiteral{3}), platform::layoutAsText(s::prettyBuiltinConstructor(s::NatLiteral{3}))},
  };
  for (const auto& [b, text] : cases) {
    EXPECT_EQ(platform::layoutAsText(PrintableBuiltinTraits<B>::pretty(b)), text);
  }
}

TEST(PolarityVocabulary, ShowForms) {
  // Provenances show as empty text while the separators around them stay. MixedParallel has two
  // such fields and ends in two spaces, and QuantifierPolarity has its position before the
  // quantifier, which gives two spaces in the middle. The number 11 is a precedence: it puts
  // parentheses around a constructor shown with its fields, but not around a bare name such as
  // Unquantified.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {showPolarity(Quantified{Quantifier::Forall, chainA}), "Quantified Forall "},
      {showPolarity(MixedParallel{chainA, chainB}), "MixedParallel  "},
      {showPolarity(MixedSequential{Quantifier::Forall, at(1, 1), chainA}), "MixedSequential Forall  "},
      {showPolarity(Unquantified{}, 11), "Unquantified"},
      {showPolarity(Quantified{Quantifier::Exists, chainA}, 11), "(Quantified Exists )"},
      {showPolarityRelation(QuantifierPolarity{at(1, 1), Quantifier::Forall}), "QuantifierPolarity  Forall"},
      {showPolarityRelation(AddPolarity{at(1, 1), Quantifier::Exists}), "AddPolarity  Exists"},
      {showPolarityRelation(NegPolarity{}, 11), "NegPolarity"},
      {showPolarityRelation(FunctionPolarity{input0}), "FunctionPolarity (FunctionInput \"f\" 0)"},
      {showPolarityBuiltin(pol(Quantified{Quantifier::Forall, chainB})), "Polarity (Quantified Forall )"},
      {showPolarityBuiltin(rel(MaxPolarity{})), "PolarityRelation MaxPolarity"},
      {showPolarityBuiltin(fun(s::Add{s::AddDomain::AddNat})), "PolarityFunction (Add AddNat)"},
      {showPolarityBuiltin(pol(Unquantified{}), 11), "(Polarity Unquantified)"},
      {showPolarityProvenance(chainB), ""},
  };
  for (const auto& [shown, expected] : cases) EXPECT_EQ(shown, expected);
  // The trait has to give the same text as the free function for the whole vocabulary, including
  // the name of the group.
  EXPECT_EQ(BuiltinTraits<B>::show(rel(IfPolarity{}), 0), "PolarityRelation IfPolarity");
}

// Polarities and relations turn into free variables of the standard library, while wrapped
// standard builtins become those builtins again.
TEST(PolarityVocabulary, ConversionForPrinting) {
  const Provenance p = at(3, 4);
  struct Case {
    B builtin;
    Expr<Builtin> expected;
  };
  // The identifier is the whole printed form, with its spaces and parentheses, as in "Quantified
  // exists". It serves display and is not a name that could be written in source.
  const std::vector<Case> cases = {
      {pol(Unquantified{}), Expr<Builtin>::FreeVar(p, s::stdlibIdentifier("Unquantified"))},
      {pol(Quantified{Quantifier::Exists, chainA}), Expr<Builtin>::FreeVar(p, s::stdlibIdentifier("Quantified exists"))},
      {rel(FunctionPolarity{input0}),
       Expr<Builtin>::FreeVar(p, s::stdlibIdentifier("FunctionPolarity(input 0 of f)"))},
      {fun(s::Not{}), Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::Not{}}})},
      {con(s::Nil{}), Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::Nil{}}})},
  };
  for (const Case& c : cases) {
    Expr<Builtin> converted = convertBuiltin<Builtin>(p, c.builtin);
    EXPECT_EQ(converted, c.expected) << showPolarityBuiltin(c.builtin);
    // Checked separately, because equality of expressions does not look at provenance: a converted
    // node with a wrong position would still pass the line above.
    EXPECT_EQ(provenanceOf(converted), p) << showPolarityBuiltin(c.builtin);
  }
}

// Checks both directions of the accessors, and then that getExpr gives nothing for builtins that
// are close to the right one.
TEST(PolarityVocabulary, AccessorsRecogniseExactlyTheirShape) {
  // Round trips.
  EXPECT_EQ(accessBuiltinConstructor<B>().getExpr(accessBuiltinConstructor<B>().mkExpr(s::Cons{})),
            s::BuiltinConstructor{s::Cons{}});
  EXPECT_EQ(accessBuiltinFunction<B>().getExpr(accessBuiltinFunction<B>().mkExpr(s::If{})), s::BuiltinFunction{s::If{}});
  EXPECT_EQ(accessNatLitBuiltin<B>().getExpr(accessNatLitBuiltin<B>().mkExpr(7)), 7);
  // A tensor of two elements, both 4. It serves the round trip here and the refusal by the natural
  // literal accessor further down.
  const s::Tensor<std::int64_t> tensor = s::ConstantTensor(s::TensorShape{2}, std::int64_t{4});
  EXPECT_EQ(accessNatTensorLitBuiltin<B>().getExpr(accessNatTensorLitBuiltin<B>().mkExpr(tensor)), tensor);
  // The table stores addresses, so it depends on these functions returning references to objects
  // that outlive it. Returning an accessor by value would not compile here.
  const std::vector<std::pair<const Accessor<B, Unit>*, B>> payloadFree = {
      {&accessAddNatBuiltin<B>(), fun(s::Add{s::AddDomain::AddNat})},
      {&accessMulNatBuiltin<B>(), fun(s::Mul{s::MulDomain::MulNat})},
      {&accessNilBuiltin<B>(), con(s::Nil{})},
      {&accessConsBuiltin<B>(), con(s::Cons{})},
      {&accessMapListBuiltin<B>(), fun(s::MapList{})},
      {&accessFoldListBuiltin<B>(), fun(s::FoldList{})},
      {&accessIterateBuiltin<B>(), fun(s::Iterate{})},
  };
  for (const auto& [accessor, builtin] : payloadFree) {
    // With no payload to carry, the builtin is built from unit, and recognising it gives just yes
    // or no.
    EXPECT_EQ(accessor->mkExpr(unit), builtin) << showPolarityBuiltin(builtin);
    EXPECT_TRUE(accessor->getExpr(builtin)) << showPolarityBuiltin(builtin);
  }
  // Nothing for every other shape.
  EXPECT_FALSE(accessAddNatBuiltin<B>().getExpr(fun(s::Add{s::AddDomain::AddRatTensor})));
  EXPECT_FALSE(accessAddNatBuiltin<B>().getExpr(con(s::NatLiteral{1})));
  EXPECT_FALSE(accessMulNatBuiltin<B>().getExpr(fun(s::Mul{s::MulDomain::MulRatTensor})));
  // A literal that holds a whole tensor of naturals is not a single natural, so no number may come
  // out.
  EXPECT_FALSE(accessNatLitBuiltin<B>().getExpr(con(s::NatTensorLiteral{tensor})));
  EXPECT_FALSE(accessNatLitBuiltin<B>().getExpr(fun(s::Add{s::AddDomain::AddNat})));
  EXPECT_FALSE(accessNatLitBuiltin<B>().getExpr(pol(Unquantified{})));
  EXPECT_FALSE(accessIterateBuiltin<B>().getExpr(fun(s::MapList{})));
  EXPECT_FALSE(accessBuiltinConstructor<B>().getExpr(fun(s::Not{})));
  EXPECT_FALSE(accessBuiltinFunction<B>().getExpr(rel(NegPolarity{})));
  // functionAccessor makes an accessor for the function it is given. It has to accept that
  // function, refuse another one and build the same one again.
  EXPECT_TRUE(functionAccessor(s::Not{}).getExpr(fun(s::Not{})));
  EXPECT_FALSE(functionAccessor(s::Not{}).getExpr(fun(s::And{})));
  EXPECT_EQ(functionAccessor(s::And{}).mkExpr(unit), fun(s::And{}));

  // No builtin is a type-class operation, a coercion, a derived function or a cast.
  for (const B& b : {con(s::Nil{}), fun(s::Add{s::AddDomain::AddNat}), pol(Unquantified{}), rel(MaxPolarity{})}) {
    EXPECT_FALSE(isTypeClassOp(b));
    EXPECT_FALSE(coercionArgs(b));
    EXPECT_FALSE(isDerivedBuiltin(b));
    EXPECT_FALSE(isCast(noProvenance, b));
  }
  EXPECT_FALSE(isConstructor(fun(s::Not{})));
  // Polarities and relations count as constructors just as standard constructors do. Of the four
  // samples, the standard function is the one that does not.
  EXPECT_TRUE(isConstructor(pol(Unquantified{})));
  EXPECT_TRUE(isConstructor(rel(NegPolarity{})));
  EXPECT_TRUE(isConstructor(con(s::Nil{})));
}

// Compile-time checks that the vocabulary meets the four concepts used by generic code. A missing
// operation then fails on this line.
static_assert(Vocabulary<B> && PrintableBuiltin<B> && NormalisableBuiltin<B> && TypableBuiltin<B>);
static_assert(!useDependentMetas<B>());

// ---- Evaluation and blocking ------------------------------------------------------------------------

TEST(PolarityVocabulary, OnlyIterateEvaluates) {
  // Apart from Iterate, the samples include functions that compute elsewhere, such as natural
  // addition, and they still have no evaluation rule in this vocabulary.
  for (const B& b : {fun(s::Add{s::AddDomain::AddNat}), fun(s::Not{}), fun(s::MapList{}), con(s::NatLiteral{1}),
                     pol(Unquantified{}), rel(NegPolarity{})})
    EXPECT_TRUE(std::holds_alternative<builtin::None>(evalScheme(b))) << showPolarityBuiltin(b);
  EXPECT_TRUE(std::holds_alternative<builtin::NonSimple<B>>(evalScheme(fun(s::Iterate{}))));

  // Iterate {Type0} (λ f . λ e . f 7) n start: the start for n = 0, 7 for n = 1, neutral for an unknown n.
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  const E type0 = E::Universe(noProvenance, UniverseLevel(0));
  // Both lambdas take explicit, relevant binders. Their declared type is a plain universe even for
  // f, because evaluation does not check types.
  auto binder = [&](const std::string& name) {
    return ExprBinder<B>{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, type0};
  };
  const E seven = E::Builtin(noProvenance, con(s::NatLiteral{7}));
  // Inside both lambdas e has index 0 and f has index 1, so the body applies f to 7 and ignores e.
  // Because the start value is dropped, the result shows whether the step ran.
  const E step = E::Lam(noProvenance, binder("f"),
                        E::Lam(noProvenance, binder("e"),
                               E::UnsafeApp(E::BoundVar(noProvenance, Ix(1)), {s::explicitArg(seven)})));
  const E start = E::Builtin(noProvenance, pol(Unquantified{}));
  // The argument order matters: the type, the step, the count and then the start value. The
  // application is built without any check, so a wrong order would not be noticed here.
  auto iterate = [&](const E& times) {
    return E::UnsafeApp(E::Builtin(noProvenance, fun(s::Iterate{})),
                        {ExprArg<B>{noProvenance, s::Implicit(true), s::Relevant, type0}, s::explicitArg(step),
                         s::explicitArg(times), s::explicitArg(start)});
  };
  // Both environments are empty, so the terms must not refer to outside variables.
  auto run = [&](const E& e) { return eval<B>(logger, FreeEnv<B>(), BoundEnv<B>(), e); };
  // Accepts just a builtin without arguments. A stuck iterate keeps its arguments in the spine and
  // gives nullopt, so it cannot be taken for a finished result.
  auto builtinOf = [](const V& v) -> std::optional<B> {
    if (const auto* b = v.asVBuiltin(); b && b->spine.empty()) return b->builtin;
    return std::nullopt;
  };
  EXPECT_EQ(builtinOf(run(iterate(E::Builtin(noProvenance, con(s::NatLiteral{0}))))), pol(Unquantified{}));
  // One round applies the step once: f applied to 7 gives 7, and the start value Unquantified no
  // longer appears.
  EXPECT_EQ(builtinOf(run(iterate(E::Builtin(noProvenance, con(s::NatLiteral{1}))))), con(s::NatLiteral{7}));
  // An unsolved meta stands for the count. Evaluation cannot decide how many rounds to run, so the
  // result must still have Iterate at its head.
  V neutral = run(iterate(E::Meta(noProvenance, MetaID(3))));
  ASSERT_TRUE(neutral.asVBuiltin());
  EXPECT_EQ(neutral.asVBuiltin()->builtin, fun(s::Iterate{}));
}

TEST(PolarityVocabulary, BlockingFollowsTheStandardFunctions) {
  // Arguments for a stack of two elements: the implicit count 2 and then two explicit elements.
  const Spine<B> stacked = {s::implicit1(V::VBuiltin(con(s::NatLiteral{2}))),
                            s::explicitArg(V::VBuiltin(pol(Unquantified{}))),
                            s::explicitArg(V::VBuiltin(pol(Unquantified{})))};
  EXPECT_EQ(blockingStatus(fun(s::StackTensor{}), stacked), builtin::BlockingStatus{builtin::AlwaysReduces{}});
  // The same arguments under another head give the opposite answer, so the head decides first.
  // Polarities, relations and constructors do not reduce, with or without arguments.
  EXPECT_EQ(blockingStatus(pol(Unquantified{}), stacked), builtin::BlockingStatus{builtin::DoesNotReduce{}});
  EXPECT_EQ(blockingStatus(rel(NegPolarity{}), {}), builtin::BlockingStatus{builtin::DoesNotReduce{}});
  EXPECT_EQ(blockingStatus(con(s::Cons{}), {}), builtin::BlockingStatus{builtin::DoesNotReduce{}});
}

// ---- Builders -------------------------------------------------------------------------------------

using namespace quorlan::polarity;

// Turns a DSL term into an expression. The provenance is the position given to the nodes built on
// the way, and the level is the number of binders already in scope.
E run(const PolExpr& d, const Provenance& p, std::int64_t level = 0) { return d.unDSL(p, Lv(level)); }

TEST(PolarityBuilders, PolarityBindersAreImplicitUniverseBinders) {
  const Provenance p = at(2, 3);
  std::vector<E> seen;
  // The checks run at two starting depths, because the indices in the result must not depend on
  // how many binders lie outside.
  for (std::int64_t level : {0, 5}) {
    // The callback uses p1 twice and p2 once. This uneven pattern would expose variables that were
    // swapped or counted wrongly.
    E pair = run(forAllPolarityPairs([](const PolExpr& p1, const PolExpr& p2) { return maxPolarity(p1, p2, p1); }),
                 p, level);
    const auto* outer = pair.asPi();
    ASSERT_TRUE(outer);
    const auto* inner = outer->result.asPi();
    ASSERT_TRUE(inner);
    for (const auto* pi : {outer, inner}) {
      EXPECT_TRUE(s::isImplicit(pi->binder.visibility));
      // The binder counts as written by hand, not as one added during elaboration.
      EXPECT_FALSE(pi->binder.visibility.inserted);
      EXPECT_EQ(pi->binder.relevance, s::Relevant);
      // Expression equality ignores provenance, so noProvenance will do on the expected side. The
      // binder's own position is checked separately below.
      EXPECT_EQ(pi->binder.type, E::Universe(noProvenance, UniverseLevel(0)));
      EXPECT_TRUE(pi->binder.displayForm.foldable);
      EXPECT_EQ(pi->binder.provenance, p);
    }
    EXPECT_EQ(s::nameOf(outer->binder.displayForm), std::optional<s::Name>("p1"));
    EXPECT_EQ(s::nameOf(inner->binder.displayForm), std::optional<s::Name>("p2"));
    // The body receives the outer variable first.
    auto bound = [&](std::int64_t ix) { return E::BoundVar(noProvenance, Ix(ix)); };
    auto relation = [&](PolarityRelation r) { return E::Builtin(noProvenance, B{std::move(r)}); };
    // The outer variable p1 has index 1 and the inner p2 has index 0, so the arguments p1, p2, p1
    // read 1, 0, 1.
    EXPECT_EQ(inner->result, E::UnsafeApp(relation(MaxPolarity{}),
                                          {s::explicitArg(bound(1)), s::explicitArg(bound(0)), s::explicitArg(bound(1))}));
  }

  E triple = run(forAllPolarityTriples([](const PolExpr& a, const PolExpr&, const PolExpr& c) {
                   return dsl::arrow<B>(a, c);
                 }),
                 p);
  std::vector<std::string> names;
  const E* t = &triple;
  while (const auto* pi = t->asPi()) {
    // The arrow in the body is a function type too, so the loop passes through it as well. Its
    // binder has no name and is skipped, which leaves the three names of the triple.
    if (auto n = s::nameOf(pi->binder.displayForm)) names.push_back(*n);
    t = &pi->result;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"p1", "p2", "p3"}));
  E single = run(forAllPolarities([](const PolExpr& x) { return x; }), p);
  ASSERT_TRUE(single.asPi());
  EXPECT_EQ(s::nameOf(single.asPi()->binder.displayForm), std::optional<s::Name>("p"));
}

TEST(PolarityBuilders, RelationsApplyTheirArgumentsInOrder) {
  const Provenance p = at(6, 1);
  // Differs from the position of the run in both line and column, so a mix-up of the two would be
  // visible.
  const Provenance written = at(9, 9);
  // Plain numbers stand in for polarities. The builders do not check types, and distinct numbers
  // make the order of the arguments visible. The second lambda builds the same literal as an
  // expected argument.
  auto lit = [](std::int64_t n) { return dsl::builtin<B>(con(s::NatLiteral{n})); };
  auto litE = [](std::int64_t n) { return s::explicitArg(E::Builtin(noProvenance, con(s::NatLiteral{n}))); };
  auto relation = [](PolarityRelation r) { return E::Builtin(noProvenance, B{std::move(r)}); };

  E ifRel = run(ifPolarity(lit(1), lit(2), lit(3), lit(4)), p);
  EXPECT_EQ(ifRel, E::UnsafeApp(relation(IfPolarity{}), {litE(1), litE(2), litE(3), litE(4)}));
  // Visibility and relevance are checked directly on each argument of the built application.
  for (const auto& a : ifRel.asApp()->args) {
    EXPECT_TRUE(s::isExplicit(a.visibility));
    EXPECT_EQ(a.relevance, s::Relevant);
  }
  EXPECT_EQ(provenanceOf(ifRel.asApp()->fun), p);
  EXPECT_EQ(run(negPolarity(lit(1), lit(2)), p), E::UnsafeApp(relation(NegPolarity{}), {litE(1), litE(2)}));
  EXPECT_EQ(run(impliesPolarity(lit(1), lit(2), lit(3)), p),
            E::UnsafeApp(relation(ImpliesPolarity{}), {litE(1), litE(2), litE(3)}));

  // The quantifier relation carries the position it is given, not the run's.
  E quantifier = run(quantifierPolarity(written, Quantifier::Exists, lit(1), lit(2)), p);
  const auto* head = quantifier.asApp()->fun.asBuiltin();
  ASSERT_TRUE(head);
  // The outer get throws if the head belongs to another group, while the inner get_if gives null
  // for another relation, which the assertion reports.
  const auto* q = std::get_if<QuantifierPolarity>(&std::get<PolarityRelation>(head->builtin));
  ASSERT_TRUE(q);
  EXPECT_EQ(q->provenance, written);
  EXPECT_EQ(q->quantifier, Quantifier::Exists);
  // Two positions exist side by side: the relation stores the one it was given, and the node
  // around it has the one from the run.
  EXPECT_EQ(head->provenance, p);

  // A starting level of 3 has no effect, since a constant contains no variables.
  E u = run(unquantified(), p, 3);
  EXPECT_EQ(u, E::Builtin(noProvenance, pol(Unquantified{})));
  // The equality above does not see the position, so it gets its own check.
  EXPECT_EQ(provenanceOf(u), p);
  EXPECT_EQ(run(tPol(), p), E::Universe(noProvenance, UniverseLevel(0)));
}

}  // namespace
}  // namespace quorlan::test
