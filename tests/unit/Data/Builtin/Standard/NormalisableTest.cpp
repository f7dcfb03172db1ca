// The standard vocabulary's evaluation interface: the scheme and blocking status of every builtin
// group and function, that each function's scheme runs its own rule, the recognition of overloaded
// operations, and the casts over values (through their schemes) and over expressions (`isCast`).

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <type_traits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "Data/Builtin/Interface/EvalFixtures.hpp"
#include "Data/Builtin/Standard/BlockingSummary.hpp"
#include "Data/Builtin/Standard/Core.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::evaltest {
namespace {

using test::bv;
using test::E;
using test::EArg;
using test::prov;
using Scheme = builtin::EvalScheme<Builtin>;

// ---- The evaluation table ----------------------------------------------------------------------

enum class Kind { Simple, NonSimple, Derived, None };

// Tests the three reducing alternatives in turn and lets whatever is left count as None, so a None
// row says only that the scheme is neither simple, non-simple nor derived.
Kind kindOf(const Scheme& scheme) {
  if (std::holds_alternative<builtin::Simple<Builtin>>(scheme)) return Kind::Simple;
  if (std::holds_alternative<builtin::NonSimple<Builtin>>(scheme)) return Kind::NonSimple;
  if (std::holds_alternative<builtin::Derived>(scheme)) return Kind::Derived;
  return Kind::None;
}

// The blocking column: fixed positions, or a status whatever the arguments.
struct Blocking {
  // Zero-based argument positions in ascending order. The order matters because the last entry is
  // taken as the highest position when the spine lengths to test are worked out. An empty list
  // means that `otherwise` decides.
  std::vector<std::size_t> positions;
  // Read only when `positions` is empty, so the value that `at` leaves here by default has no
  // effect on its rows.
  builtin::BlockingStatus otherwise = builtin::DoesNotReduce{};
};
Blocking at(std::vector<std::size_t> positions) { return Blocking{std::move(positions)}; }
const Blocking always{{}, builtin::AlwaysReduces{}};
const Blocking never{{}, builtin::DoesNotReduce{}};

// One expectation: the builtin, the kind of scheme it must have, and the blocking status its
// spines must give.
struct Row {
  Builtin builtin;
  Kind kind;
  Blocking blocking;
};

// Builds n copies of one explicit bound variable. No argument is a literal, so a status computed
// from such a spine depends on how many arguments there are and not on what they hold.
Spine<Builtin> spineOf(std::size_t n) {
  return Spine<Builtin>(n, s::explicitArg(V::VBoundVar(Lv(0))));
}

// Both the status test and the summary test walk this table, so a row added here is checked by
// both. Stacking is left out because it has no fixed positions to write down, and each of those
// tests handles it separately.
std::vector<Row> evaluationTable() {
  using F = s::BuiltinFunction;
  using Op = s::ComparisonOp;
  const Kind S = Kind::Simple;
  const Kind N = Kind::NonSimple;
  // A row with `at({3, 4})`, such as AtTensor, says that five arguments are blocked on positions 3
  // and 4, while four are too few. Rows of kind None all carry `never`, but the reverse need not
  // be assumed: the kind and the blocking column are checked independently.
  return {
      {Builtin{s::BuiltinConstructor{s::NatLiteral{3}}}, Kind::None, never},
      {Builtin{s::BuiltinConstructor{s::Cons{}}}, Kind::None, never},
      {Builtin{s::BuiltinType{s::NatType{}}}, Kind::None, never},
      {Builtin{s::TypeClass{s::HasAdd{}}}, Kind::None, never},
      {Builtin{s::TypeClassOp{s::AddTC{}}}, Kind::None, never},
      {Builtin{s::TypeClassOp{s::FromNatTC{}}}, Kind::None, never},
      {Builtin{s::NatInDomainConstraint{}}, Kind::None, never},
      {Builtin{s::DerivedFunction{s::TypeAnn{}}}, Kind::Derived, always},
      {Builtin{s::DerivedFunction{s::QuantifyIndex{s::Quantifier::Exists}}}, Kind::Derived, at({0})},
      {Builtin{s::DerivedFunction{s::QuantifyInList{s::Quantifier::Forall}}}, Kind::Derived, at({2})},
      {Builtin{s::DerivedFunction{s::CompareRatTensorReduced{Op::Lt}}}, Kind::Derived, at({1, 2})},
      {Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToNat}}}, S, always},
      {Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToIndex}}}, S, at({1})},
      {Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}}}, S, at({0})},
      {Builtin{s::BuiltinCast{s::FromRat{}}}, S, always},
      {Builtin{s::BuiltinCast{s::FromVectorToList{}}}, S, at({1})},
      {Builtin{F{s::Not{}}}, S, at({1})},
      {Builtin{F{s::And{}}}, S, at({1, 2})},
      {Builtin{F{s::Or{}}}, S, at({1, 2})},
      {Builtin{F{s::Implies{}}}, S, always},
      {Builtin{F{s::QuantifyRatTensor{s::Quantifier::Exists}}}, Kind::None, never},
      {Builtin{F{s::If{}}}, S, at({1})},
      {Builtin{F{s::CompareIndex{Op::Ne}}}, S, at({2, 3})},
      {Builtin{F{s::CompareNat{Op::Le}}}, S, at({0, 1})},
      {Builtin{F{s::CompareRatTensorPointwise{Op::Gt}}}, S, at({1, 2})},
      {Builtin{F{s::ReduceAndTensor{}}}, S, at({1})},
      {Builtin{F{s::ReduceOrTensor{}}}, S, at({1})},
      {Builtin{F{s::Add{s::AddDomain::AddNat}}}, S, at({0, 1})},
      {Builtin{F{s::Add{s::AddDomain::AddRatTensor}}}, S, at({1, 2})},
      {Builtin{F{s::Mul{s::MulDomain::MulNat}}}, S, at({0, 1})},
      {Builtin{F{s::Mul{s::MulDomain::MulRatTensor}}}, S, at({1, 2})},
      {Builtin{F{s::Neg{}}}, S, at({1})},
      {Builtin{F{s::Sub{}}}, S, at({1, 2})},
      {Builtin{F{s::Div{}}}, S, at({1, 2})},
      {Builtin{F{s::Min{}}}, S, at({1, 2})},
      {Builtin{F{s::Max{}}}, S, at({1, 2})},
      {Builtin{F{s::PowRat{}}}, S, at({0, 1})},
      {Builtin{F{s::ReduceAddRatTensor{}}}, S, at({1})},
      {Builtin{F{s::ReduceMulRatTensor{}}}, S, at({1})},
      {Builtin{F{s::ReduceMinRatTensor{}}}, S, at({1})},
      {Builtin{F{s::ReduceMaxRatTensor{}}}, S, at({1})},
      {Builtin{F{s::AtTensor{}}}, S, at({3, 4})},
      {Builtin{F{s::ConstTensor{}}}, S, at({0, 1})},
      {Builtin{F{s::Iterate{}}}, N, at({2})},
      {Builtin{F{s::ForeachTensor{}}}, N, at({1})},
      {Builtin{F{s::AtVector{}}}, S, at({2, 3})},
      {Builtin{F{s::ForeachVector{}}}, N, at({1})},
      {Builtin{F{s::FoldList{}}}, N, at({4})},
      {Builtin{F{s::MapList{}}}, N, at({3})},
  };
}

TEST(StandardEvaluation, SchemeAndBlockingOfEveryGroupAndFunction) {
  for (const Row& row : evaluationTable()) {
    SCOPED_TRACE(s::showBuiltin(row.builtin));
    Scheme scheme = evalScheme(row.builtin);
    EXPECT_EQ(kindOf(scheme), row.kind);
    // A derived builtin carries the name of the declaration it unfolds to, so the name is checked
    // along with the kind. Only rows holding a DerivedFunction may get here, since `std::get`
    // throws for another alternative.
    if (const auto* d = std::get_if<builtin::Derived>(&scheme)) {
      EXPECT_EQ(d->identifier, s::identifierOf(std::get<s::DerivedFunction>(row.builtin)));
    }

    const std::vector<std::size_t>& p = row.blocking.positions;
    // A status that does not depend on the arguments must be the same for no arguments and for
    // three.
    if (p.empty()) {
      EXPECT_EQ(blockingStatus(row.builtin, spineOf(0)), row.blocking.otherwise);
      EXPECT_EQ(blockingStatus(row.builtin, spineOf(3)), row.blocking.otherwise);
    } else {
      // The shortest spine that reaches the last position is one longer than that position. For
      // And, with positions 1 and 2, three arguments give Blocked{1, 2} and two give
      // InsufficientArgs.
      EXPECT_EQ(blockingStatus(row.builtin, spineOf(p.back() + 1)), builtin::BlockingStatus{builtin::Blocked{p}});
      EXPECT_EQ(blockingStatus(row.builtin, spineOf(p.back())), builtin::BlockingStatus{builtin::InsufficientArgs{}});
    }
  }
  // Stacking has no fixed positions; it needs at least its count.
  const Builtin stack{s::BuiltinFunction{s::StackTensor{}}};
  EXPECT_EQ(kindOf(evalScheme(stack)), Kind::Simple);
  // With an empty spine even the count is absent, so stacking cannot say which arguments it waits
  // for.
  EXPECT_EQ(blockingStatus(stack, spineOf(0)), builtin::BlockingStatus{builtin::InsufficientArgs{}});
}

// The summary the stuck test reads (built without allocating) says what the status says, for every
// group and function at every spine length around its positions, stacking included.
TEST(StandardEvaluation, BlockingSummaryAgreesWithStatus) {
  // Compares two representations of the same answer: the kind must match the variant's
  // alternative, and for a blocked builtin the positions must match as well, in the same order.
  auto agree = [](const builtin::BlockingSummary& summary, const builtin::BlockingStatus& status) {
    using K = builtin::BlockingSummary::Kind;
    switch (summary.kind) {
      case K::InsufficientArgs:
        return std::holds_alternative<builtin::InsufficientArgs>(status);
      case K::DoesNotReduce:
        return std::holds_alternative<builtin::DoesNotReduce>(status);
      case K::AlwaysReduces:
        return std::holds_alternative<builtin::AlwaysReduces>(status);
      case K::Blocked: {
        // Null when the status holds another alternative. The return below tests this before it
        // reads the positions, so a mismatch gives false.
        const auto* blocked = std::get_if<builtin::Blocked>(&status);
        std::span<const std::size_t> at = summary.blockedAt();
        // `std::span` has no equality operator, so the positions are copied into a vector to be
        // compared with those of the status.
        return blocked != nullptr && std::vector<std::size_t>(at.begin(), at.end()) == blocked->positions;
      }
    }
    // Reached only if the kind is none of the enumerators above. It counts as disagreement.
    return false;
  };
  std::vector<Builtin> builtins;
  for (const Row& row : evaluationTable()) builtins.push_back(row.builtin);
  // Its spines here begin with a variable, so this covers stacking with an unknown count; the loop
  // at the end of the test covers a known one.
  builtins.push_back(Builtin{s::BuiltinFunction{s::StackTensor{}}});
  for (const Builtin& b : builtins) {
    SCOPED_TRACE(s::showBuiltin(b));
    // The highest fixed position in the table is 4, which needs five arguments. Lengths 0 to 6
    // therefore fall below, on and above the threshold of every row.
    for (std::size_t length = 0; length <= 6; ++length) {
      const Spine<Builtin> spine = spineOf(length);
      EXPECT_TRUE(agree(BuiltinBlockingSummaryTraits<Builtin>::blockingSummary(b, spine), blockingStatus(b, spine)))
          << "with " << length << " arguments";
    }
  }
  // A stack whose count is known: it reduces with exactly that many elements.
  const Builtin stack{s::BuiltinFunction{s::StackTensor{}}};
  // Starts at one because the count is written into the first argument, and `front()` on an empty
  // spine is undefined.
  for (std::size_t length = 1; length <= 4; ++length) {
    Spine<Builtin> spine = spineOf(length);
    // The count becomes the literal 2 while the other arguments stay variables. The lengths then
    // run from the count alone to three arguments after it, so they pass through too few, exactly
    // two and too many.
    spine.front().expr = INatLiteral<Value<Builtin>>(2);
    EXPECT_TRUE(agree(BuiltinBlockingSummaryTraits<Builtin>::blockingSummary(stack, spine), blockingStatus(stack, spine)))
        << "with " << length << " arguments";
  }
}

// Each function's scheme runs that function's rule: one computation per function whose rule could
// be confused with another's.
TEST(StandardEvaluation, EachFunctionRunsItsOwnRule) {
  using F = s::BuiltinFunction;
  using Op = s::ComparisonOp;
  // `d0` is the empty shape and goes with single values; `d2` is one dimension of size two and
  // goes with the two-element tensors.
  const VArg d0 = dims({});
  const VArg d2 = dims({2});
  // The operands differ so that their order shows: 1/2 - 1/3 is 1/6 where the swapped order would
  // give -1/6, and 1/2 divided by 1/3 is 3/2 where the swapped order would give 2/3.
  const V half = rat(mpq_class(1, 2));
  const V third = rat(mpq_class(1, 3));
  // A builtin, a full spine for it, and the value its rule must compute from that spine.
  struct Sample {
    Builtin builtin;
    Spine<Builtin> spine;
    V expected;
  };
  // Reductions take the shape, a starting value and the tensor: 0 + 2 + 3 = 5, 1 * 2 * 3 = 6,
  // min(10, 2, 3) = 2 and max(0, 2, 3) = 3. The starting values 10 and 0 lie outside the elements,
  // so the minimum and maximum must come from the tensor. Indices count from zero, so index 1 of
  // {2, 3} is 3 and of {7, 8} is 8. The If sample has a false condition and so picks its last
  // argument.
  const std::vector<Sample> samples{
      {F{s::Not{}}, {d0, ex(boolean(true))}, boolean(false)},
      {F{s::And{}}, {d0, ex(boolean(true)), ex(boolean(false))}, boolean(false)},
      {F{s::Or{}}, {d0, ex(boolean(true)), ex(boolean(false))}, boolean(true)},
      {F{s::Implies{}}, {d0, ex(boolean(true)), ex(boolean(false))}, boolean(false)},
      {F{s::If{}}, {im(natType()), ex(boolean(false)), ex(nat(1)), ex(nat(2))}, nat(2)},
      {F{s::CompareIndex{Op::Lt}}, {im(nat(3)), im(nat(3)), ex(idx(1)), ex(idx(2))}, boolean(true)},
      {F{s::CompareNat{Op::Ge}}, {ex(nat(2)), ex(nat(3))}, boolean(false)},
      {F{s::CompareRatTensorPointwise{Op::Gt}}, {d0, ex(half), ex(third)}, boolean(true)},
      {F{s::ReduceAndTensor{}}, {d2, ex(boolean(true)), ex(bools({2}, {true, false}))}, boolean(false)},
      {F{s::ReduceOrTensor{}}, {d2, ex(boolean(false)), ex(bools({2}, {true, false}))}, boolean(true)},
      {F{s::Add{s::AddDomain::AddNat}}, {ex(nat(2)), ex(nat(3))}, nat(5)},
      {F{s::Add{s::AddDomain::AddRatTensor}}, {d0, ex(half), ex(third)}, rat(mpq_class(5, 6))},
      {F{s::Mul{s::MulDomain::MulNat}}, {ex(nat(2)), ex(nat(3))}, nat(6)},
      {F{s::Mul{s::MulDomain::MulRatTensor}}, {d0, ex(half), ex(third)}, rat(mpq_class(1, 6))},
      {F{s::Neg{}}, {d0, ex(half)}, rat(mpq_class(-1, 2))},
      {F{s::Sub{}}, {d0, ex(half), ex(third)}, rat(mpq_class(1, 6))},
      {F{s::Div{}}, {d0, ex(half), ex(third)}, rat(mpq_class(3, 2))},
      {F{s::Min{}}, {d0, ex(half), ex(third)}, third},
      {F{s::Max{}}, {d0, ex(half), ex(third)}, half},
      {F{s::PowRat{}}, {d0, ex(half), ex(nat(2))}, rat(mpq_class(1, 4))},
      {F{s::ReduceAddRatTensor{}}, {d2, ex(rat(0)), ex(rats({2}, {2, 3}))}, rat(5)},
      {F{s::ReduceMulRatTensor{}}, {d2, ex(rat(1)), ex(rats({2}, {2, 3}))}, rat(6)},
      {F{s::ReduceMinRatTensor{}}, {d2, ex(rat(10)), ex(rats({2}, {2, 3}))}, rat(2)},
      {F{s::ReduceMaxRatTensor{}}, {d2, ex(rat(0)), ex(rats({2}, {2, 3}))}, rat(3)},
      {F{s::AtTensor{}}, {im(ratType()), im(nat(2)), im(dimsValue({})), ex(rats({2}, {2, 3})), ex(idx(1))}, rat(3)},
      {F{s::ConstTensor{}}, {im(ratType()), ex(half), ex(dimsValue({}))}, half},
      {F{s::AtVector{}},
       {im(natType()), im(nat(2)), ex(IVecLiteral<V>(VecLitArgs<V>{im(natType()), nat(2), {nat(7), nat(8)}})),
        ex(idx(1))},
       nat(8)},
  };
  SilentLoggerT logger;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(s::showBuiltin(sample.builtin));
    Scheme scheme = evalScheme(sample.builtin);
    // Every sample must have a simple scheme, since the next step takes `run` from that
    // alternative. Functions whose scheme is non-simple cannot be added to this list.
    ASSERT_TRUE(std::holds_alternative<builtin::Simple<Builtin>>(scheme));
    std::optional<V> out = std::get<builtin::Simple<Builtin>>(scheme).run(logger, sample.spine);
    // An empty result means that the spine did not fit the rule. It must stop the test here,
    // before the value is read.
    ASSERT_TRUE(out);
    EXPECT_VALUE_EQ(*out, sample.expected);
  }
}

// A spine the caller gives up (`runOwned`) gives what the same spine read as a copy (`run`) gives:
// the same value, with the same provenances in a neutral application's spine (the element of a
// variable's tensor is built in place from the spine given up). A spine that fits no record gives
// nothing and is left as it was.
TEST(StandardEvaluation, ASpineGivenUpGivesWhatItsCopyGives) {
  using F = s::BuiltinFunction;
  const V x = V::VBoundVar(Lv(0));
  // The arguments that matter carry different provenances, 3, 4 and 5, so a result that swaps or
  // drops one is noticed when the spines are compared.
  const VArg located{prov(3, 2), s::Explicit, s::Relevant, x};
  const VArg locatedIndex{prov(4), s::Implicit(true), s::Irrelevant, idx(1)};
  const VArg type{prov(5), s::implicitArgVisibility, s::Relevant, ratType()};
  const V half = rat(mpq_class(1, 2));
  // There is no expected value: what `run` gives for the same spine is the reference.
  struct Sample {
    std::string name;
    Builtin builtin;
    Spine<Builtin> spine;
  };
  // The samples cover a variable, a literal and an application as the tensor being read, and a
  // variable as the index. Two do not fit their rule: AtTensor with four arguments where it takes
  // five, and And with four where it takes three.
  const std::vector<Sample> samples{
      {"element of a variable", F{s::AtTensor{}}, {type, im(nat(2)), im(dimsValue({})), located, locatedIndex}},
      {"element of a literal", F{s::AtTensor{}}, {type, im(nat(2)), im(dimsValue({})), ex(rats({2}, {2, 3})), locatedIndex}},
      {"element at a variable", F{s::AtTensor{}}, {type, im(nat(2)), im(dimsValue({})), ex(rats({2}, {2, 3})), located}},
      {"element of an application", F{s::AtTensor{}},
       {type, im(nat(2)), im(dimsValue({})), ex(app(Builtin{F{s::Neg{}}}, {dims({2}), located})), locatedIndex}},
      {"element read with too few arguments", F{s::AtTensor{}}, {type, im(nat(2)), located, locatedIndex}},
      {"difference with a variable", F{s::Sub{}}, {dims({}), located, ex(half)}},
      {"difference of literals", F{s::Sub{}}, {dims({}), ex(half), ex(half)}},
      {"conjunction with a variable", F{s::And{}}, {dims({}), located, located}},
      {"conjunction with too many arguments", F{s::And{}}, {dims({}), located, located, located}},
  };
  SilentLoggerT logger;
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    const Scheme scheme = evalScheme(sample.builtin);
    ASSERT_TRUE(std::holds_alternative<builtin::Simple<Builtin>>(scheme));
    const auto& simple = std::get<builtin::Simple<Builtin>>(scheme);
    // `runOwned` may be unset, so it is checked before the call.
    ASSERT_TRUE(simple.runOwned);
    // The reference result comes from `run`, which reads the sample without consuming it. The
    // sample's own spine stays intact for the comparisons below.
    std::optional<V> fromCopy = simple.run(logger, sample.spine);
    Spine<Builtin> given = sample.spine;
    std::optional<V> fromGiven = simple.runOwned(logger, std::move(given));
    // Both ways must agree on whether there is a result at all. After this, testing `fromCopy`
    // alone is enough to read either one.
    ASSERT_EQ(fromGiven.has_value(), fromCopy.has_value());
    // By default the two input spines are compared, which is right when there was no result. With
    // a result, the pointers move on to the spines inside the two values.
    const Spine<Builtin>* a = &given;
    const Spine<Builtin>* b = &sample.spine;
    if (fromCopy) {
      EXPECT_VALUE_EQ(*fromGiven, *fromCopy);
      const auto* ga = fromGiven->asVBuiltin();
      const auto* gb = fromCopy->asVBuiltin();
      // Literals count here too: a result such as the difference of two halves must also be a
      // builtin application with a spine of its own.
      ASSERT_TRUE(ga != nullptr && gb != nullptr);
      a = &ga->spine;
      b = &gb->spine;
    } else {
      // Looking at `given` after the move is intended: when the arguments do not fit, the call
      // must not have taken anything out of it.
      EXPECT_EQ(showSpine(given), showSpine(sample.spine));
    }
    // Equal sizes are needed before the loop indexes both spines by the length of one.
    ASSERT_EQ(a->size(), b->size());
    for (std::size_t k = 0; k < a->size(); ++k) EXPECT_TRUE((*a)[k].provenance == (*b)[k].provenance) << k;
  }
}

TEST(StandardEvaluation, DivisionByZeroStaysAnArithmeticError) {
  SilentLoggerT logger;
  const Scheme scheme = evalScheme(Builtin{s::BuiltinFunction{s::Div{}}});
  // A reference into `scheme`, which is why the scheme is kept in a named variable that outlives
  // the calls.
  const auto& run = std::get<builtin::Simple<Builtin>>(scheme).run;
  // Passes for any text other than this one, so the wording of the error is not fixed here. The
  // result is discarded because only the failure matters.
  EXPECT_NE(arithmeticErrorText([&] { (void)run(logger, {dims({}), ex(rat(1)), ex(rat(0))}); }), "no arithmetic error");
}

// Being related to an overloaded operation is not enough: the class HasAdd and the concrete
// function Add are both refused, while the operation AddTC is accepted.
TEST(StandardEvaluation, OnlyOverloadedOperationsAreTypeClassOps) {
  EXPECT_FALSE(isTypeClassOp(Builtin{s::TypeClass{s::HasAdd{}}}));
  EXPECT_FALSE(isTypeClassOp(Builtin{s::BuiltinFunction{s::Add{}}}));
  EXPECT_FALSE(isTypeClassOp(Builtin{s::NatInDomainConstraint{}}));
  const std::vector<s::TypeClassOp> ops{
      s::FromNatTC{}, s::FromRatTC{}, s::VecLiteralTC{}, s::NegTC{},     s::AddTC{},
      s::SubTC{},     s::MulTC{},     s::DivTC{},       s::CompareTC{}, s::AtTC{},
      s::MapTC{},     s::FoldTC{},    s::ForeachTC{},   s::QuantifierTC{}, s::TensorTypeTC{}};
  for (const s::TypeClassOp& op : ops) EXPECT_TRUE(isTypeClassOp(Builtin{op})) << s::showTypeClassOp(op);
}

// ---- Casts over values and over expressions -----------------------------------------------------

const s::BuiltinCast toNat{s::FromNat{s::FromNatDomain::FromNatToNat}};
const s::BuiltinCast toIndex{s::FromNat{s::FromNatDomain::FromNatToIndex}};
const s::BuiltinCast toRat{s::FromNat{s::FromNatDomain::FromNatToRat}};
const s::BuiltinCast fromRat{s::FromRat{}};
const s::BuiltinCast vectorToList{s::FromVectorToList{}};

// One cast application: its arguments, and what it evaluates to; nothing when the cast stays, in
// which case the result must be the same cast of the same arguments.
template <class T>
struct CastCase {
  std::string name;
  s::BuiltinCast cast;
  ArgList<T> args;
  std::optional<T> result;
};

// The same table over values and expressions; `x` is a neutral term of the kind.
template <class T>
std::vector<CastCase<T>> castCases(const T& x) {
  // The flags and provenances are varied on purpose. An implicit, irrelevant argument with its own
  // provenance lets `expectSameCast` tell an argument kept whole from one that was rewritten.
  const Arg<T> size{prov(1), s::Implicit(true), s::Irrelevant, INatLiteral<T>(5)};
  const Arg<T> inDomain{prov(2), s::Instance(true), s::Irrelevant, x};
  const Arg<T> two{prov(3), s::Explicit, s::Relevant, INatLiteral<T>(2)};
  // Has the same provenance and flags as `two`, so the literal and neutral cases differ only in
  // the operand itself.
  const Arg<T> neutral{prov(3), s::Explicit, s::Relevant, x};
  const Arg<T> elemType = s::implicit1(INatType<T>());
  const Arg<T> three{prov(4), s::Implicit(true), s::Irrelevant, INatLiteral<T>(3)};
  const T a = INatLiteral<T>(7);
  const T b = INatLiteral<T>(8);
  const T c = INatLiteral<T>(9);
  // The operand is argument 1 for the index cast, after the size, and argument 0 for the rational
  // cast; vector elements start at argument 2. A vector cast reduces only when its size is a
  // literal equal to the number of elements, so size 3 with two elements, an unknown size and size
  // -1 with none all stay. The casts to natural and from rational hand back their operand even
  // when it is neutral.
  return {
      {"index of a literal", toIndex, {size, two, inDomain}, IIndexLiteral<T>(2)},
      {"index of a neutral", toIndex, {size, neutral, inDomain}, std::nullopt},
      {"rational of a literal", toRat, {two, inDomain}, IRatLiteral<T>(2)},
      {"rational of a neutral", toRat, {neutral, inDomain}, std::nullopt},
      {"natural of a neutral", toNat, {neutral, inDomain}, x},
      {"rational to rational", fromRat, {neutral}, x},
      {"vector of three", vectorToList, {elemType, three, s::explicitArg(a), s::explicitArg(b), s::explicitArg(c)},
       mkListExpr<T>(INatType<T>(), {a, b, c})},
      {"vector of three with two elements", vectorToList,
       {elemType, three, Arg<T>{prov(5), s::Explicit, s::Relevant, a}, Arg<T>{prov(6), s::Explicit, s::Relevant, b}},
       std::nullopt},
      {"vector of unknown size", vectorToList, {elemType, Arg<T>{prov(4), s::Implicit(true), s::Irrelevant, x},
                                                s::explicitArg(a)},
       std::nullopt},
      {"vector of negative size", vectorToList, {elemType, s::implicit1(INatLiteral<T>(-1))}, std::nullopt},
  };
}

// A cast left in place: the same cast, every argument equal, the natural operand and the vector's
// elements rewritten as explicit relevant arguments without provenance, the whole arguments kept as
// they were.
template <class T>
void expectSameCast(const s::BuiltinCast& cast, const Builtin& head, const ArgList<T>& in, const ArgList<T>& out) {
  EXPECT_EQ(head, Builtin{cast});
  // Must stop the function on a mismatch, since the loop indexes `out` by the size of `in`.
  ASSERT_EQ(out.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    SCOPED_TRACE(i);
    // Only expressions are compared with `==` here; the test over values compares them by their
    // printed form instead. This equality has to overlook provenance, because the same argument
    // may be expected below to have lost its own.
    if constexpr (std::is_same_v<T, E>) {
      EXPECT_EQ(out[i], in[i]);
    }
    // Picks the arguments that the cast rewrites. For a vector cast left with {elemType, three, a,
    // b}, positions 2 and 3 lose provenances 5 and 6, while positions 0 and 1 keep provenance,
    // visibility and relevance.
    const bool natural = (cast == toIndex && i == 1) || (cast == toRat && i == 0) || (cast == vectorToList && i >= 2);
    EXPECT_EQ(out[i].provenance, natural ? noProvenance : in[i].provenance);
    EXPECT_EQ(out[i].visibility, natural ? s::Explicit : in[i].visibility);
    EXPECT_EQ(out[i].relevance, natural ? s::Relevant : in[i].relevance);
  }
}

TEST(StandardCasts, OverValuesThroughTheirSchemes) {
  SilentLoggerT logger;
  for (const CastCase<V>& c : castCases<V>(V::VBoundVar(Lv(0)))) {
    SCOPED_TRACE(c.name);
    Scheme scheme = evalScheme(Builtin{c.cast});
    std::optional<V> out = std::get<builtin::Simple<Builtin>>(scheme).run(logger, c.args);
    // A cast that cannot reduce still gives a value, namely the cast itself. An empty result is
    // kept for arguments that do not fit the cast.
    ASSERT_TRUE(out);
    if (c.result) {
      EXPECT_VALUE_EQ(*out, *c.result);
      continue;
    }
    const auto* app = out->asVBuiltin();
    ASSERT_TRUE(app);
    expectSameCast(c.cast, app->builtin, c.args, app->spine);
    // Completes `expectSameCast`, which checks only the flags and provenances of value arguments
    // and not their contents.
    for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(showValue(app->spine[i].expr), showValue(c.args[i].expr));
  }
}

TEST(StandardCasts, OverExpressionsThroughIsCast) {
  SilentLoggerT logger;
  const Provenance p = prov(20);
  for (const CastCase<E>& c : castCases<E>(bv(0))) {
    SCOPED_TRACE(c.name);
    // `isCast` gives a function for a cast builtin and nothing for any other. The provenance is
    // handed over now, the arguments only when that function is called.
    std::optional<CastFn<Builtin>> f = isCast(p, Builtin{c.cast});
    ASSERT_TRUE(f);
    E out = (*f)(logger, c.args);
    if (c.result) {
      EXPECT_EQ(out, *c.result);
      continue;
    }
    const auto* app = out.asApp();
    ASSERT_TRUE(app);
    ASSERT_TRUE(app->fun.asBuiltin());
    // A cast that read its arguments and stayed is rebuilt without provenance, so `p` does not
    // appear in it. Too few arguments behave differently: there the builtin keeps `p`.
    EXPECT_EQ(app->fun.asBuiltin()->provenance, noProvenance);
    expectSameCast(c.cast, app->fun.asBuiltin()->builtin, c.args, app->args);
  }
}

TEST(StandardCasts, ALeftCastReducesOnceItsOperandIsALiteral) {
  SilentLoggerT logger;
  const Scheme indexScheme = evalScheme(Builtin{toIndex});
  const auto& run = std::get<builtin::Simple<Builtin>>(indexScheme).run;
  // Size 5 with a variable as the operand, so the cast has to stay.
  std::optional<V> stuck = run(logger, {s::implicit1(nat(5)), s::explicitArg(V::VBoundVar(Lv(0))),
                                        s::explicitArg(V::VBoundVar(Lv(1)))});
  ASSERT_TRUE(stuck && stuck->asVBuiltin());
  // Works on a copy of the spine the stuck cast left behind. Replacing argument 1 with the literal
  // 2 and running again must give index 2, which shows that a left cast is still valid input to
  // its own rule.
  Spine<Builtin> spine = stuck->asVBuiltin()->spine;
  spine[1].expr = nat(2);
  std::optional<V> done = run(logger, spine);
  ASSERT_TRUE(done);
  EXPECT_VALUE_EQ(*done, idx(2));

  const Scheme ratScheme = evalScheme(Builtin{toRat});
  const auto& toRational = std::get<builtin::Simple<Builtin>>(ratScheme).run;
  std::optional<V> rational = toRational(logger, {s::explicitArg(nat(2)), s::explicitArg(V::VBoundVar(Lv(1)))});
  ASSERT_TRUE(rational);
  // The cast's result must be readable in two ways: as the plain rational 2, and as a constant
  // tensor of rank 0 holding it. Rules that match tensors can then take it without a further
  // conversion.
  EXPECT_EQ(matchIRatLiteral(*rational), mpq_class(2));
  std::optional<s::Tensor<mpq_class>> tensor = matchIRatTensor(*rational);
  ASSERT_TRUE(tensor);
  EXPECT_TRUE(tensor->isConstant());
  EXPECT_EQ(tensor->rank(), 0u);
}

TEST(StandardCasts, TheLargestNaturalBecomesAnExactRational) {
  SilentLoggerT logger;
  // This is 2^63 - 1, which needs 63 bits. A double holds 53, so a conversion that passed through
  // one would round it to 2^63 and fail the comparison.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max();
  const Scheme scheme = evalScheme(Builtin{toRat});
  const auto& run = std::get<builtin::Simple<Builtin>>(scheme).run;
  std::optional<V> out = run(logger, {s::explicitArg(nat(big)), s::explicitArg(V::VBoundVar(Lv(0)))});
  ASSERT_TRUE(out);
  // Written as decimal text so that the expected value does not itself depend on converting a
  // 64-bit integer.
  EXPECT_EQ(matchIRatLiteral(*out), mpq_class(mpz_class("9223372036854775807")));
}

TEST(StandardCasts, ArgumentsThatDoNotFitAreLeftAlone) {
  SilentLoggerT logger;
  const Provenance p = prov(30);
  const Builtin index{toIndex};
  // Too few arguments: the builtin at the given provenance applied to the same arguments.
  const std::vector<EArg> one{EArg{prov(31), s::Explicit, s::Relevant, INatLiteral<E>(2)}};
  E out = (*isCast(p, index))(logger, one);
  ASSERT_TRUE(out.asApp());
  EXPECT_EQ(out.asApp()->fun.asBuiltin()->provenance, p);
  EXPECT_EQ(out.asApp()->args, one);
  // Checked separately because equality of arguments does not reveal a lost provenance.
  EXPECT_EQ(out.asApp()->args[0].provenance, prov(31));
  // No arguments at all: the bare builtin.
  E bare = (*isCast(p, index))(logger, {});
  ASSERT_TRUE(bare.asBuiltin());
  EXPECT_EQ(bare.asBuiltin()->provenance, p);
  // Over values the scheme reads nothing, and the normaliser keeps the neutral application.
  const Scheme scheme = evalScheme(index);
  // Here an empty result reports the misfit, whereas the expression side has to return a term and
  // so rebuilds the application.
  EXPECT_FALSE(std::get<builtin::Simple<Builtin>>(scheme).run(logger, {s::explicitArg(nat(2))}));

  // Neither an ordinary function nor the overloaded FromNatTC operation counts as a cast, so there
  // is no function to call.
  EXPECT_FALSE(isCast(p, Builtin{s::BuiltinFunction{s::Add{}}}));
  EXPECT_FALSE(isCast(p, Builtin{s::TypeClassOp{s::FromNatTC{}}}));
}

}  // namespace
}  // namespace quorlan::evaltest

namespace quorlan::evalfasttest {
namespace {

// Derived functions are named from a table built once; every one of them, with every quantifier
// and comparison, unfolds to the declaration its own name gives.
TEST(StandardEvaluation, EveryDerivedFunctionUnfoldsToItsDeclaration) {
  namespace s = syntax;
  // Collects eleven functions: the type annotation, two quantified forms for each of two
  // quantifiers, and one reduced comparison for each of six operators. A new quantifier or
  // operator has to be added to these lists by hand.
  std::vector<s::DerivedFunction> all{s::TypeAnn{}};
  for (s::Quantifier q : {s::Quantifier::Forall, s::Quantifier::Exists}) {
    all.emplace_back(s::QuantifyIndex{q});
    all.emplace_back(s::QuantifyInList{q});
  }
  for (s::ComparisonOp op : {s::ComparisonOp::Le, s::ComparisonOp::Lt, s::ComparisonOp::Ge, s::ComparisonOp::Gt,
                             s::ComparisonOp::Eq, s::ComparisonOp::Ne})
    all.emplace_back(s::CompareRatTensorReduced{op});
  for (const s::DerivedFunction& d : all) {
    builtin::EvalScheme<Builtin> scheme = evalScheme(Builtin{d});
    // Points into `scheme`, which therefore has to be a named variable that lives as long as the
    // checks.
    const auto* derived = std::get_if<builtin::Derived>(&scheme);
    ASSERT_NE(derived, nullptr) << s::showBuiltin(Builtin{d});
    // The expected name is computed from the function itself, so an entry stored under the wrong
    // quantifier or operator would show up as a different identifier.
    EXPECT_EQ(derived->identifier, s::identifierOf(d)) << s::showBuiltin(Builtin{d});
  }
}

}  // namespace
}  // namespace quorlan::evalfasttest
