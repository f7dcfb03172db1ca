#pragma once
// Blocking status of builtin applications: which arguments an application must know before it can
// reduce. The normaliser's stuck test and the type checker's forcing of solved metas read it.
//
// Positions are 0-based indices into the application's whole spine, implicit and instance
// arguments included.
//
// (The type checker's own `BlockingStatus`, the metas a constraint waits for, is a different type;
// this one lives in namespace `quorlan::builtin`.)

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

namespace builtin {

// The application lacks arguments it needs; it cannot reduce yet.
struct InsufficientArgs {
  friend bool operator==(const InsufficientArgs&, const InsufficientArgs&) = default;
};
// The builtin never reduces by evaluation.
struct DoesNotReduce {
  friend bool operator==(const DoesNotReduce&, const DoesNotReduce&) = default;
};
// Every blocking position is within the spine; the application reduces once the arguments there
// are values the rule can use. `traverseBlocked` visits exactly those arguments.
struct Blocked {
  std::vector<std::size_t> positions;  // ascending
  friend bool operator==(const Blocked&, const Blocked&) = default;
};
// The application reduces whatever its arguments are.
struct AlwaysReduces {
  friend bool operator==(const AlwaysReduces&, const AlwaysReduces&) = default;
};

using BlockingStatus = std::variant<InsufficientArgs, DoesNotReduce, Blocked, AlwaysReduces>;

}  // namespace builtin

// Walks the spine, whose first element is at position `start`, and applies `action` (value to
// value) to each argument whose position is the next of `positions` (ascending), from left to
// right, once each; every argument keeps its provenance, visibility and relevance. A position
// below `start` or out of order is never matched, and every later argument is then kept; positions
// beyond the spine are ignored. A throw from `action` stops the walk.
template <class E, class F>
ArgList<E> traverseArgsAtIndices(const std::vector<std::size_t>& positions, std::size_t start,
                                 const ArgList<E>& spine, F&& action) {
  ArgList<E> out;
  out.reserve(spine.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < spine.size(); ++i) {
    const Arg<E>& a = spine[i];
    if (next < positions.size() && start + i == positions[next]) {
      ++next;
      out.push_back(Arg<E>{a.provenance, a.visibility, a.relevance, action(a.expr)});
    } else {
      out.push_back(a);
    }
  }
  return out;
}

// The traversal a `Blocked` status carries, run over the application's spine.
template <class E, class F>
ArgList<E> traverseBlocked(const builtin::Blocked& blocked, const ArgList<E>& spine, F&& action) {
  return traverseArgsAtIndices(blocked.positions, 0, spine, std::forward<F>(action));
}

// `Blocked` on the positions when the largest one lies within the spine, else `InsufficientArgs`.
// `positions` is non-empty and ascending. Only the spine's length is read.
builtin::BlockingStatus fixedStatusForLength(std::vector<std::size_t> positions, std::size_t spineLength);

template <class E>
builtin::BlockingStatus fixedStatus(std::vector<std::size_t> positions, const ArgList<E>& spine) {
  return fixedStatusForLength(std::move(positions), spine.size());
}

namespace detail {
// The per-builtin rule of the standard tables.
struct BlockingRule {
  enum class Kind : std::uint8_t { Fixed, AlwaysReduces, DoesNotReduce, Stacking };
  Kind kind;
  std::vector<std::size_t> positions;  // for `Fixed`
};
BlockingRule functionBlockingRule(const syntax::BuiltinFunction& f);
BlockingRule derivedFunctionBlockingRule(const syntax::DerivedFunction& d);
BlockingRule castBlockingRule(const syntax::BuiltinCast& c);
builtin::BlockingStatus applyBlockingRule(BlockingRule rule, std::size_t spineLength);
// The stacking rule, given the spine's length and whether its first argument is a natural literal.
builtin::BlockingStatus stackingStatus(std::size_t spineLength, const std::optional<std::int64_t>& first);

// The natural literal a value is, when it is one (a builtin applied to no arguments).
template <Vocabulary B>
  requires BuiltinHasNatLiterals<B>
std::optional<std::int64_t> natLiteralValue(const Value<B>& v) {
  if (const auto* b = v.asVBuiltin())
    if (b->spine.empty()) return accessNatLitBuiltin<B>().getExpr(b->builtin);
  return std::nullopt;
}
}  // namespace detail

// The status of a standard function applied to a spine of values of vocabulary B. Only
// `StackTensor` looks at an argument: the natural literal k at position 0 (the element type in a
// full stacking application, which is therefore always `Blocked` there) makes it `AlwaysReduces`
// with exactly k further arguments and `InsufficientArgs` with any other number.
template <Vocabulary B>
  requires BuiltinHasNatLiterals<B>
builtin::BlockingStatus functionBlockingStatus(const syntax::BuiltinFunction& f, const Spine<B>& spine) {
  detail::BlockingRule rule = detail::functionBlockingRule(f);
  if (rule.kind == detail::BlockingRule::Kind::Stacking) {
    if (spine.empty()) return detail::stackingStatus(0, std::nullopt);
    return detail::stackingStatus(spine.size(), detail::natLiteralValue<B>(spine.front().expr));
  }
  return detail::applyBlockingRule(std::move(rule), spine.size());
}

template <class E>
builtin::BlockingStatus derivedFunctionBlockingStatus(const syntax::DerivedFunction& d, const ArgList<E>& spine) {
  return detail::applyBlockingRule(detail::derivedFunctionBlockingRule(d), spine.size());
}

template <class E>
builtin::BlockingStatus castBlockingStatus(const syntax::BuiltinCast& c, const ArgList<E>& spine) {
  return detail::applyBlockingRule(detail::castBlockingRule(c), spine.size());
}

// ---- A vocabulary's blocking status ---------------------------------------------------------------
// `BuiltinBlockingTraits<B>` supplies
//   static builtin::BlockingStatus blockingStatus(const B&, const Spine<B>&);
// where the spine is the builtin's whole argument spine. It is part of `NormalisableBuiltin`; the
// stuck test needs only this part.

template <class B>
struct BuiltinBlockingTraits {};

template <class B>
concept HasBlockingStatus = Vocabulary<B> && requires(const B& b, const Spine<B>& spine) {
  { BuiltinBlockingTraits<B>::blockingStatus(b, spine) } -> std::same_as<builtin::BlockingStatus>;
};

template <HasBlockingStatus B>
builtin::BlockingStatus blockingStatus(const B& b, const Spine<B>& spine) {
  return BuiltinBlockingTraits<B>::blockingStatus(b, spine);
}

// Whether the value keeps a builtin application from reducing: metas, free and bound variables and
// record accesses always do; universes, lambdas, pi types and records never do; a builtin
// application does when `applicationStuck(builtin, spine)` says so (its arguments are not looked
// at).
template <class B, class ApplicationStuck>
bool valueBlocksWhen(const Value<B>& value, ApplicationStuck&& applicationStuck) {
  switch (value.kind()) {
    case ValueKind::VMeta:
    case ValueKind::VFreeVar:
    case ValueKind::VBoundVar:
    case ValueKind::VRecordAcc:
      return true;
    case ValueKind::VBuiltin: {
      const auto* b = value.asVBuiltin();
      return applicationStuck(b->builtin, b->spine);
    }
    case ValueKind::VUniverse:
    case ValueKind::VLam:
    case ValueKind::VPi:
    case ValueKind::VRecord:
      break;
  }
  return false;
}

}  // namespace quorlan
