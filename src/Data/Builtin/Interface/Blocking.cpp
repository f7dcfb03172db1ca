/*
 * Works out from the length of a builtin application's spine, and for stacking also from a leading
 * natural literal, whether it reduces, lacks arguments or waits on certain positions. Three tables
 * give each builtin a compact rule, and the vector form is expanded from them, so both forms share
 * one source. A rule then goes with the spine length to `applyBlockingRule` for a status or to
 * `summariseBlockingRule` for a summary. The two routes must agree, so a change to one belongs in
 * the other too.
 */
#include "Data/Builtin/Interface/Blocking.hpp"

#include "Data/Builtin/Interface/BlockingSummary.hpp"

#include <algorithm>
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace s = syntax;
using Rule = detail::BlockingRule;
using Compact = detail::CompactBlockingRule;
using Kind = detail::BlockingRule::Kind;

// Takes the maximum instead of the last entry, so the order of the positions does not matter here.
// With {1, 2}, a spine of 3 gives `Blocked` (2 < 3) and a spine of 2 gives `InsufficientArgs`. An
// empty list also gives `InsufficientArgs`.
builtin::BlockingStatus fixedStatusForLength(std::vector<std::size_t> positions, std::size_t spineLength) {
  std::size_t largest = positions.empty() ? 0 : *std::max_element(positions.begin(), positions.end());
  if (!positions.empty() && largest < spineLength) return builtin::Blocked{std::move(positions)};
  return builtin::InsufficientArgs{};
}

namespace detail {

namespace {
// The larger position must come second: `summariseBlockingRule` compares only the last one with
// the spine length.
Compact fixed(std::size_t first, std::size_t second) { return Compact{Kind::Fixed, 2, {first, second}}; }
// The 0 merely fills the unused slot; the count of 1 keeps it from being read as a position.
Compact fixed(std::size_t only) { return Compact{Kind::Fixed, 1, {only, 0}}; }
Compact always() { return Compact{Kind::AlwaysReduces}; }
Compact never() { return Compact{Kind::DoesNotReduce}; }

// The rule with its positions in a vector, as Blocking.hpp gives it.
Rule expanded(const Compact& rule) {
  // Copies only the first `count` entries, so the filler of a one-position rule does not turn into
  // a block on position 0.
  return Rule{rule.kind, std::vector<std::size_t>(rule.positions.begin(), rule.positions.begin() + rule.count)};
}

using platform::Overloaded;
}  // namespace

// Positions count the implicit and instance arguments too, which is why few entries start at 0.
// `FoldList` blocks on 4, for example, so it needs a spine of at least five arguments. The visitor
// has no catch-all case: a new alternative of the variant does not compile until it gets a rule
// here.
Compact compactFunctionBlockingRule(const s::BuiltinFunction& f) {
  return std::visit(
      Overloaded{
          [](const s::Not&) { return fixed(1); },
          [](const s::And&) { return fixed(1, 2); },
          [](const s::Or&) { return fixed(1, 2); },
          [](const s::Implies&) { return always(); },
          [](const s::QuantifyRatTensor&) { return never(); },
          [](const s::If&) { return fixed(1); },
          [](const s::CompareIndex&) { return fixed(2, 3); },
          [](const s::CompareNat&) { return fixed(0, 1); },
          [](const s::CompareRatTensorPointwise&) { return fixed(1, 2); },
          [](const s::ReduceAndTensor&) { return fixed(1); },
          [](const s::ReduceOrTensor&) { return fixed(1); },
          [](const s::Add& a) { return a.domain == s::AddDomain::AddNat ? fixed(0, 1) : fixed(1, 2); },
          [](const s::Mul& m) { return m.domain == s::MulDomain::MulNat ? fixed(0, 1) : fixed(1, 2); },
          [](const s::Neg&) { return fixed(1); },
          [](const s::Sub&) { return fixed(1, 2); },
          [](const s::Div&) { return fixed(1, 2); },
          [](const s::Min&) { return fixed(1, 2); },
          [](const s::Max&) { return fixed(1, 2); },
          [](const s::PowRat&) { return fixed(0, 1); },
          [](const s::ReduceAddRatTensor&) { return fixed(1); },
          [](const s::ReduceMulRatTensor&) { return fixed(1); },
          [](const s::ReduceMinRatTensor&) { return fixed(1); },
          [](const s::ReduceMaxRatTensor&) { return fixed(1); },
          [](const s::AtTensor&) { return fixed(3, 4); },
          [](const s::StackTensor&) { return Compact{Kind::Stacking}; },
          [](const s::ConstTensor&) { return fixed(0, 1); },
          [](const s::Iterate&) { return fixed(2); },
          [](const s::ForeachTensor&) { return fixed(1); },
          [](const s::AtVector&) { return fixed(2, 3); },
          [](const s::ForeachVector&) { return fixed(1); },
          [](const s::FoldList&) { return fixed(4); },
          [](const s::MapList&) { return fixed(3); },
      },
      f);
}

Compact compactDerivedFunctionBlockingRule(const s::DerivedFunction& d) {
  return std::visit(Overloaded{
                        [](const s::TypeAnn&) { return always(); },
                        [](const s::QuantifyIndex&) { return fixed(0); },
                        [](const s::QuantifyInList&) { return fixed(2); },
                        [](const s::CompareRatTensorReduced&) { return fixed(1, 2); },
                    },
                    d);
}

Compact compactCastBlockingRule(const s::BuiltinCast& c) {
  return std::visit(Overloaded{
                        [](const s::FromNat& f) {
                          // The position depends on the target domain, and the conversion to
                          // naturals waits for no argument at all.
                          switch (f.domain) {
                            case s::FromNatDomain::FromNatToNat:
                              return always();
                            case s::FromNatDomain::FromNatToIndex:
                              return fixed(1);
                            case s::FromNatDomain::FromNatToRat:
                              break;
                          }
                          // Reached for `FromNatToRat`, which waits on its first argument;
                          // standing after the switch, it also gives the lambda a return on every
                          // path.
                          return fixed(0);
                        },
                        [](const s::FromRat&) { return always(); },
                        [](const s::FromVectorToList&) { return fixed(1); },
                    },
                    c);
}

Rule functionBlockingRule(const s::BuiltinFunction& f) { return expanded(compactFunctionBlockingRule(f)); }
Rule derivedFunctionBlockingRule(const s::DerivedFunction& d) {
  return expanded(compactDerivedFunctionBlockingRule(d));
}
Rule castBlockingRule(const s::BuiltinCast& c) { return expanded(compactCastBlockingRule(c)); }

// The rule comes by value so that its positions can be moved into the status instead of copied.
builtin::BlockingStatus applyBlockingRule(Rule rule, std::size_t spineLength) {
  switch (rule.kind) {
    case Kind::Fixed:
      return fixedStatusForLength(std::move(rule.positions), spineLength);
    case Kind::AlwaysReduces:
      return builtin::AlwaysReduces{};
    case Kind::DoesNotReduce:
      return builtin::DoesNotReduce{};
    case Kind::Stacking:
      break;
  }
  // The stacking rule needs the arguments; callers handle it before reaching here.
  return builtin::InsufficientArgs{};
}

// The counterpart of `applyBlockingRule` without a vector. A fixed rule with no positions gives
// `InsufficientArgs`, as `fixedStatusForLength` does for an empty list.
builtin::BlockingSummary summariseBlockingRule(const Compact& rule, std::size_t spineLength) {
  using Summary = builtin::BlockingSummary;
  switch (rule.kind) {
    case Kind::Fixed: {
      // The positions are ascending: the last is the largest.
      if (rule.count > 0 && rule.positions[rule.count - 1] < spineLength)
        return Summary{Summary::Kind::Blocked, rule.count, rule.positions};
      return Summary{Summary::Kind::InsufficientArgs};
    }
    case Kind::AlwaysReduces:
      return Summary{Summary::Kind::AlwaysReduces};
    case Kind::DoesNotReduce:
      return Summary{Summary::Kind::DoesNotReduce};
    case Kind::Stacking:
      break;
  }
  // As in `applyBlockingRule`: callers handle the stacking rule before reaching here.
  return Summary{Summary::Kind::InsufficientArgs};
}

// Must give the same answers as `stackingStatus`. With the literal 2 first, a spine of 3 reduces
// (2 == 3 - 1), while spines of 2 or 4 give `InsufficientArgs`; the literal 0 reduces when it
// stands alone.
builtin::BlockingSummary stackingSummary(std::size_t spineLength, const std::optional<std::int64_t>& first) {
  using Summary = builtin::BlockingSummary;
  // Has to come first: with a length of 0, the subtraction below would wrap around to the largest
  // `std::size_t`.
  if (spineLength == 0) return Summary{Summary::Kind::InsufficientArgs};
  // The spine holds at least one argument here, so this yields `Blocked` on position 0.
  if (!first) return summariseBlockingRule(fixed(0), spineLength);
  // The sign is tested before the cast, which would turn a negative literal into a huge unsigned
  // number.
  if (*first >= 0 && static_cast<std::uint64_t>(*first) == spineLength - 1) return Summary{Summary::Kind::AlwaysReduces};
  return Summary{Summary::Kind::InsufficientArgs};
}

builtin::BlockingStatus stackingStatus(std::size_t spineLength, const std::optional<std::int64_t>& first) {
  if (spineLength == 0) return builtin::InsufficientArgs{};
  // Blocks on position 0 alone, since the length is known to be at least 1.
  if (!first) return fixedStatusForLength({0}, spineLength);
  // Exactly k arguments after the literal k.
  if (*first >= 0 && static_cast<std::uint64_t>(*first) == spineLength - 1) return builtin::AlwaysReduces{};
  return builtin::InsufficientArgs{};
}

}  // namespace detail

}  // namespace quorlan
