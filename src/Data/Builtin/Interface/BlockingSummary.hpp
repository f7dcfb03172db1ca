#pragma once
// The blocking status of a builtin application in a form built without allocating, for the
// normaliser's stuck test: it asks it for every application of a derived function and for each
// blocking argument of one, and `builtin::Blocked` carries its positions in a vector.
//
// A vocabulary that supplies `BuiltinBlockingSummaryTraits<B>` with
//   static builtin::BlockingSummary blockingSummary(const B&, const Spine<B>&);
// (the same status as `blockingStatus`) has its stuck test run on it.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "Data/Builtin/Interface/Blocking.hpp"

namespace quorlan {

namespace builtin {

// The kind of the status, and for `Blocked` its positions (ascending). The standard tables block on
// at most two positions.
struct BlockingSummary {
  enum class Kind : std::uint8_t { InsufficientArgs, DoesNotReduce, Blocked, AlwaysReduces };
  static constexpr std::size_t maxPositions = 2;
  Kind kind = Kind::InsufficientArgs;
  std::uint8_t count = 0;
  std::array<std::size_t, maxPositions> positions{};

  std::span<const std::size_t> blockedAt() const { return {positions.data(), count}; }
};

}  // namespace builtin

namespace detail {
// The standard tables' rule of a builtin with its positions held in place (the tables themselves,
// from which `functionBlockingRule` and the others are read too).
struct CompactBlockingRule {
  BlockingRule::Kind kind;
  std::uint8_t count = 0;
  std::array<std::size_t, builtin::BlockingSummary::maxPositions> positions{};
};
CompactBlockingRule compactFunctionBlockingRule(const syntax::BuiltinFunction& f);
CompactBlockingRule compactDerivedFunctionBlockingRule(const syntax::DerivedFunction& d);
CompactBlockingRule compactCastBlockingRule(const syntax::BuiltinCast& c);
builtin::BlockingSummary summariseBlockingRule(const CompactBlockingRule& rule, std::size_t spineLength);
// The stacking rule, given the spine's length and whether its first argument is a natural literal.
builtin::BlockingSummary stackingSummary(std::size_t spineLength, const std::optional<std::int64_t>& first);
}  // namespace detail

// `functionBlockingStatus`, `derivedFunctionBlockingStatus` and `castBlockingStatus` as summaries.
template <Vocabulary B>
  requires BuiltinHasNatLiterals<B>
builtin::BlockingSummary functionBlockingSummary(const syntax::BuiltinFunction& f, const Spine<B>& spine) {
  detail::CompactBlockingRule rule = detail::compactFunctionBlockingRule(f);
  if (rule.kind == detail::BlockingRule::Kind::Stacking) {
    if (spine.empty()) return detail::stackingSummary(0, std::nullopt);
    return detail::stackingSummary(spine.size(), detail::natLiteralValue<B>(spine.front().expr));
  }
  return detail::summariseBlockingRule(rule, spine.size());
}

template <class E>
builtin::BlockingSummary derivedFunctionBlockingSummary(const syntax::DerivedFunction& d, const ArgList<E>& spine) {
  return detail::summariseBlockingRule(detail::compactDerivedFunctionBlockingRule(d), spine.size());
}

template <class E>
builtin::BlockingSummary castBlockingSummary(const syntax::BuiltinCast& c, const ArgList<E>& spine) {
  return detail::summariseBlockingRule(detail::compactCastBlockingRule(c), spine.size());
}

template <class B>
struct BuiltinBlockingSummaryTraits {};

template <class B>
concept HasBlockingSummary = HasBlockingStatus<B> && requires(const B& b, const Spine<B>& spine) {
  { BuiltinBlockingSummaryTraits<B>::blockingSummary(b, spine) } -> std::same_as<builtin::BlockingSummary>;
};

// `valueBlocks` and `isBlocked` (Eval.hpp) read on the summaries: the same answers, no allocation.
template <HasBlockingSummary B>
bool valueBlocksBySummary(const Value<B>& value) {
  return valueBlocksWhen(value, [](const B& b, const Spine<B>& spine) {
    using Kind = builtin::BlockingSummary::Kind;
    Kind kind = BuiltinBlockingSummaryTraits<B>::blockingSummary(b, spine).kind;
    return kind == Kind::InsufficientArgs || kind == Kind::Blocked;
  });
}

template <HasBlockingSummary B>
bool isBlockedBySummary(const B& b, const Spine<B>& spine) {
  using Kind = builtin::BlockingSummary::Kind;
  builtin::BlockingSummary summary = BuiltinBlockingSummaryTraits<B>::blockingSummary(b, spine);
  if (summary.kind == Kind::InsufficientArgs) return true;
  if (summary.kind != Kind::Blocked) return false;
  for (std::size_t position : summary.blockedAt()) {
    if (position >= spine.size()) break;
    if (valueBlocksBySummary(spine[position].expr)) return true;
  }
  return false;
}

}  // namespace quorlan
