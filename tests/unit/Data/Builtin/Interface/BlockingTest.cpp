// Blocking status of builtin applications: the standard tables, the stacking rule, the traversal
// of blocking arguments, and the standard vocabulary's dispatch.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Standard/Blocking.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using SV = Value<Builtin>;
using builtin::AlwaysReduces;
using builtin::Blocked;
using builtin::BlockingStatus;
using builtin::DoesNotReduce;
using builtin::InsufficientArgs;
using Positions = std::vector<std::size_t>;

// n neutral arguments, the k-th the bound variable of level k.
Spine<Builtin> neutrals(std::size_t n) {
  // The level of each variable equals its position, so the levels seen by a traversal can be
  // compared directly with blocking positions. Three arguments carry the levels 0, 1 and 2.
  Spine<Builtin> out;
  for (std::size_t k = 0; k < n; ++k) out.push_back(s::explicitArg(SV::VBoundVar(Lv(static_cast<std::int64_t>(k)))));
  return out;
}

SV natLit(std::int64_t n) { return SV::VBuiltin(Builtin{s::BuiltinConstructor{s::NatLiteral{n}}}); }

// Gives statuses a text form, so that a failed comparison prints something readable and positions
// are compared along with the case.
std::string showStatus(const BlockingStatus& st) {
  if (std::holds_alternative<InsufficientArgs>(st)) return "InsufficientArgs";
  if (std::holds_alternative<DoesNotReduce>(st)) return "DoesNotReduce";
  if (std::holds_alternative<AlwaysReduces>(st)) return "AlwaysReduces";
  std::ostringstream out;
  out << "Blocked {";
  // Each position is preceded by a space, so positions 1 and 2 read as Blocked { 1 2 }. The three
  // tests above must come first: std::get throws if another case is held.
  for (std::size_t p : std::get<Blocked>(st).positions) out << ' ' << p;
  out << " }";
  return out.str();
}

// The level of each bound variable the traversal visited, in order.
std::vector<std::int64_t> visited(const Blocked& b, const Spine<Builtin>& spine) {
  std::vector<std::int64_t> levels;
  // The callback returns each value as it came and the rebuilt spine is dropped; only the order of
  // visits matters. A value that is not a bound variable is recorded as -1, which no argument made
  // by neutrals can have as its level.
  traverseBlocked(b, spine, [&levels](const SV& v) {
    levels.push_back(v.asVBoundVar() ? v.asVBoundVar()->level.unLv : -1);
    return v;
  });
  return levels;
}

struct Row {
  Builtin builtin;
  BlockingStatus status;  // with the minimum spine
};

// Builds a row for a builtin blocked on given positions. They must be non-empty and ascending,
// because the test below takes the last one as the largest.
Row fixed(Builtin b, Positions ps) { return {std::move(b), Blocked{std::move(ps)}}; }

// Expected statuses, one row per builtin. Stacking has no row, because its status depends on the
// value of an argument and not just on how many there are; it has a test of its own.
std::vector<Row> table() {
  using F = s::BuiltinFunction;
  using D = s::DerivedFunction;
  using C = s::BuiltinCast;
  return {
      fixed(F{s::Not{}}, {1}),
      fixed(F{s::And{}}, {1, 2}),
      fixed(F{s::Or{}}, {1, 2}),
      {F{s::Implies{}}, AlwaysReduces{}},
      {F{s::QuantifyRatTensor{Quantifier::Exists}}, DoesNotReduce{}},
      fixed(F{s::If{}}, {1}),
      fixed(F{s::CompareIndex{ComparisonOp::Lt}}, {2, 3}),
      fixed(F{s::CompareNat{ComparisonOp::Eq}}, {0, 1}),
      fixed(F{s::CompareRatTensorPointwise{ComparisonOp::Ge}}, {1, 2}),
      fixed(F{s::ReduceAndTensor{}}, {1}),
      fixed(F{s::ReduceOrTensor{}}, {1}),
      fixed(F{s::Add{s::AddDomain::AddNat}}, {0, 1}),
      fixed(F{s::Add{s::AddDomain::AddRatTensor}}, {1, 2}),
      fixed(F{s::Mul{s::MulDomain::MulNat}}, {0, 1}),
      fixed(F{s::Mul{s::MulDomain::MulRatTensor}}, {1, 2}),
      fixed(F{s::Neg{}}, {1}),
      fixed(F{s::Sub{}}, {1, 2}),
      fixed(F{s::Div{}}, {1, 2}),
      fixed(F{s::Min{}}, {1, 2}),
      fixed(F{s::Max{}}, {1, 2}),
      fixed(F{s::PowRat{}}, {0, 1}),
      fixed(F{s::ReduceAddRatTensor{}}, {1}),
      fixed(F{s::ReduceMulRatTensor{}}, {1}),
      fixed(F{s::ReduceMinRatTensor{}}, {1}),
      fixed(F{s::ReduceMaxRatTensor{}}, {1}),
      fixed(F{s::AtTensor{}}, {3, 4}),
      fixed(F{s::ConstTensor{}}, {0, 1}),
      fixed(F{s::Iterate{}}, {2}),
      fixed(F{s::ForeachTensor{}}, {1}),
      fixed(F{s::AtVector{}}, {2, 3}),
      fixed(F{s::ForeachVector{}}, {1}),
      fixed(F{s::FoldList{}}, {4}),
      fixed(F{s::MapList{}}, {3}),
      {D{s::TypeAnn{}}, AlwaysReduces{}},
      fixed(D{s::QuantifyIndex{Quantifier::Forall}}, {0}),
      fixed(D{s::QuantifyInList{Quantifier::Exists}}, {2}),
      fixed(D{s::CompareRatTensorReduced{ComparisonOp::Le}}, {1, 2}),
      {C{s::FromNat{s::FromNatDomain::FromNatToNat}}, AlwaysReduces{}},
      fixed(C{s::FromNat{s::FromNatDomain::FromNatToIndex}}, {1}),
      fixed(C{s::FromNat{s::FromNatDomain::FromNatToRat}}, {0}),
      {C{s::FromRat{}}, AlwaysReduces{}},
      fixed(C{s::FromVectorToList{}}, {1}),
  };
}

TEST(BlockingStatus, StandardTablesWithTheMinimumSpineAndOneArgumentFewer) {
  for (const Row& row : table()) {
    const std::string name = s::showBuiltin(row.builtin);
    if (const auto* b = std::get_if<Blocked>(&row.status)) {
      // The smallest spine that reaches the last position. Conjunction blocks on 1 and 2 and so
      // needs 3 arguments; folding a list blocks on 4 and needs 5.
      std::size_t minimum = b->positions.back() + 1;
      Spine<Builtin> spine = neutrals(minimum);
      BlockingStatus st = blockingStatus(row.builtin, spine);
      EXPECT_EQ(showStatus(st), showStatus(row.status)) << name;
      // A plain condition and not an assertion, so that a wrong status in one row is reported
      // above and the loop still goes on to the others.
      if (const auto* got = std::get_if<Blocked>(&st)) {
        // Levels are signed and positions unsigned, so the positions are copied into the type that
        // the traversal records.
        std::vector<std::int64_t> expected(b->positions.begin(), b->positions.end());
        EXPECT_EQ(visited(*got, spine), expected) << name;
      }
      // The minimum is at least 1, so the subtraction cannot wrap. For negation, blocked on
      // position 1, this tries a single argument.
      EXPECT_EQ(showStatus(blockingStatus(row.builtin, neutrals(minimum - 1))), "InsufficientArgs") << name;
    } else {
      // Whatever the spine, empty included.
      EXPECT_EQ(showStatus(blockingStatus(row.builtin, {})), showStatus(row.status)) << name;
      // A constant status must hold for a long spine just as for an empty one.
      EXPECT_EQ(showStatus(blockingStatus(row.builtin, neutrals(6))), showStatus(row.status)) << name;
    }
  }
}

TEST(BlockingStatus, EveryTableListsItsPositionsInAscendingOrder) {
  // Twelve arguments exceed the largest minimum in the table, which is 5, so no row with positions
  // drops out as insufficient.
  Spine<Builtin> spine = neutrals(12);
  for (const Row& row : table()) {
    BlockingStatus st = blockingStatus(row.builtin, spine);
    if (const auto* b = std::get_if<Blocked>(&st)) {
      // Starting at 1 gives each position a predecessor; a table with one position passes
      // trivially. The strict comparison also rules out duplicates. The order matters because the
      // traversal moves through the spine once and never goes back for an earlier position.
      for (std::size_t i = 1; i < b->positions.size(); ++i) {
        EXPECT_LT(b->positions[i - 1], b->positions[i]) << s::showBuiltin(row.builtin);
      }
    }
  }
}

TEST(BlockingStatus, OnlyFunctionsDerivedFunctionsAndCastsReduce) {
  const std::vector<Builtin> inert{
      s::BuiltinConstructor{s::NatLiteral{2}},      s::BuiltinConstructor{s::Cons{}},
      s::BuiltinType{s::TensorType{}},              s::TypeClass{s::HasAdd{}},
      s::TypeClassOp{s::AddTC{}},                   s::NatInDomainConstraint{},
  };
  // Both an empty spine and one of five arguments are tried, to show that the count plays no part
  // for these builtins.
  for (const Builtin& b : inert) {
    EXPECT_EQ(showStatus(blockingStatus(b, {})), "DoesNotReduce") << s::showBuiltin(b);
    EXPECT_EQ(showStatus(blockingStatus(b, neutrals(5))), "DoesNotReduce") << s::showBuiltin(b);
  }
}

TEST(BlockingStatus, AndWaitsForBothOperands) {
  const Builtin andB = s::BuiltinFunction{s::And{}};
  // The operands sit at positions 1 and 2, so two arguments cover position 0 and the first operand
  // only.
  EXPECT_EQ(showStatus(blockingStatus(andB, neutrals(2))), "InsufficientArgs");
  Spine<Builtin> spine = neutrals(3);
  BlockingStatus st = blockingStatus(andB, spine);
  ASSERT_TRUE(std::holds_alternative<Blocked>(st));
  EXPECT_EQ(visited(std::get<Blocked>(st), spine), (std::vector<std::int64_t>{1, 2}));
}

TEST(BlockingStatus, StackingReadsTheArgumentAtPositionZero) {
  const s::BuiltinFunction stack = s::StackTensor{};
  // Calls the function-level rule directly, so the short spines below can put the literal at
  // position 0.
  auto status = [&](Spine<Builtin> spine) { return showStatus(functionBlockingStatus<Builtin>(stack, spine)); };
  // Builds a spine of one literal followed by the given number of neutral arguments, so its length
  // is one more than that number.
  auto withLiteral = [](std::int64_t k, std::size_t rest) {
    Spine<Builtin> spine{s::explicitArg(natLit(k))};
    for (auto& a : neutrals(rest)) spine.push_back(a);
    return spine;
  };
  EXPECT_EQ(status({}), "InsufficientArgs");
  // A literal of 2 asks for exactly two further arguments. One is too few, and three are refused
  // as well, so this is an equality and not a lower bound.
  EXPECT_EQ(status(withLiteral(2, 2)), "AlwaysReduces");
  EXPECT_EQ(status(withLiteral(2, 1)), "InsufficientArgs");
  EXPECT_EQ(status(withLiteral(2, 3)), "InsufficientArgs");
  // Zero needs no further arguments, so the literal alone is enough. A negative literal matches no
  // count at all.
  EXPECT_EQ(status(withLiteral(0, 0)), "AlwaysReduces");
  EXPECT_EQ(status(withLiteral(-1, 0)), "InsufficientArgs");
  // Without a literal at position 0 the required count is unknown, so the application waits for
  // that argument.
  EXPECT_EQ(status(neutrals(3)), "Blocked { 0 }");

  // A full stacking application: element type, first dimension, remaining dimensions, elements.
  Spine<Builtin> full{s::implicit1(SV::VBuiltin(Builtin{s::BuiltinType{s::RatType{}}})), s::implicit1(natLit(2)),
                      s::implicit1(SV::VBoundVar(Lv(7))), s::explicitArg(SV::VBoundVar(Lv(8))),
                      s::explicitArg(SV::VBoundVar(Lv(9)))};
  BlockingStatus st = blockingStatus(Builtin{stack}, full);
  ASSERT_TRUE(std::holds_alternative<Blocked>(st));
  int visits = 0;
  Spine<Builtin> rebuilt = traverseBlocked(std::get<Blocked>(st), full, [&visits](const SV& v) {
    ++visits;
    EXPECT_NE(v.asVBuiltin(), nullptr);  // the rational type
    return SV::VBoundVar(Lv(42));
  });
  EXPECT_EQ(visits, 1);
  EXPECT_EQ(rebuilt[0].expr.asVBoundVar()->level.unLv, 42);
  // Tests for the identical node, which is stricter than equality: an argument that is not
  // blocking is passed on and not rebuilt.
  EXPECT_TRUE(rebuilt[1].expr.sameNode(full[1].expr));
}

TEST(BlockingStatus, TraversalAtIndices) {
  Spine<Builtin> spine = neutrals(4);
  // One argument gets an unusual visibility and relevance, to show that the traversal replaces the
  // expression and leaves the other fields as they were.
  spine[2].visibility = s::Implicit(false);
  spine[2].relevance = s::Irrelevant;
  std::vector<std::int64_t> seen;
  auto bump = [&seen](const SV& v) {
    // Adding 10 keeps a rewritten argument recognisable: level 2 becomes 12, which no untouched
    // argument has. The log records which arguments were visited and in what order.
    seen.push_back(v.asVBoundVar()->level.unLv);
    return SV::VBoundVar(Lv(v.asVBoundVar()->level.unLv + 10));
  };
  auto levels = [](const Spine<Builtin>& sp) {
    std::vector<std::int64_t> out;
    for (const auto& a : sp) out.push_back(a.expr.asVBoundVar()->level.unLv);
    return out;
  };

  // Counting from 0, positions 0 and 2 turn the levels 0 1 2 3 into 10 1 12 3.
  Spine<Builtin> out = traverseArgsAtIndices(Positions{0, 2}, 0, spine, bump);
  EXPECT_EQ(levels(out), (std::vector<std::int64_t>{10, 1, 12, 3}));
  EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 2}));
  EXPECT_EQ(out[2].visibility, s::Implicit(false));
  EXPECT_EQ(out[2].relevance, s::Irrelevant);
  EXPECT_TRUE(out[1].expr.sameNode(spine[1].expr));

  // The log is shared by all calls, so it must be emptied before checking that the next one visits
  // nothing.
  seen.clear();
  // Position 5 lies beyond the four arguments, which is not an error: the spine comes back as it
  // was.
  EXPECT_EQ(levels(traverseArgsAtIndices(Positions{5}, 0, spine, bump)), (std::vector<std::int64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(seen.empty());

  // Out of order: the later position is never reached, every argument after the first match is kept.
  EXPECT_EQ(levels(traverseArgsAtIndices(Positions{2, 1}, 0, spine, bump)), (std::vector<std::int64_t>{0, 1, 12, 3}));
  // A start other than 0 shifts the positions; a position below the start matches nothing.
  EXPECT_EQ(levels(traverseArgsAtIndices(Positions{3}, 2, spine, bump)), (std::vector<std::int64_t>{0, 11, 2, 3}));
  // With a start of 2 the four arguments count as 2, 3, 4 and 5. Position 1 is never met and stays
  // at the front of the list, so position 3 behind it is not reached either, although the second
  // argument has that number.
  EXPECT_EQ(levels(traverseArgsAtIndices(Positions{1, 3}, 2, spine, bump)), (std::vector<std::int64_t>{0, 1, 2, 3}));
  // An empty spine ends the traversal at once, even with a position still pending.
  EXPECT_TRUE(traverseArgsAtIndices(Positions{0}, 0, Spine<Builtin>{}, bump).empty());
}

TEST(BlockingStatus, FixedStatusCountsTheSpineOnly) {
  // The last position decides: position 2 needs three arguments, so two are insufficient. The same
  // rule makes a single position 0 need one argument.
  EXPECT_EQ(showStatus(fixedStatus(Positions{1, 2}, neutrals(3))), "Blocked { 1 2 }");
  EXPECT_EQ(showStatus(fixedStatus(Positions{1, 2}, neutrals(2))), "InsufficientArgs");
  EXPECT_EQ(showStatus(fixedStatus(Positions{0}, neutrals(0))), "InsufficientArgs");
}

}  // namespace
}  // namespace quorlan::test
