/*
 * Chooses the blocking rule for a builtin applied to a spine by testing which alternative of the
 * variant it holds. Casts, functions and derived functions go to their own helpers together with
 * the spine, and whatever is left is reported as not reducing. Status and summary take the same
 * three branches, so a change to one dispatch needs the same change in the other.
 */
#include "Data/Builtin/Standard/Blocking.hpp"

#include "Data/Builtin/Standard/BlockingSummary.hpp"

namespace quorlan {

builtin::BlockingStatus BuiltinBlockingTraits<Builtin>::blockingStatus(const Builtin& b,
                                                                       const Spine<Builtin>& spine) {
  if (const auto* c = std::get_if<syntax::BuiltinCast>(&b)) return castBlockingStatus(*c, spine);
  if (const auto* f = std::get_if<syntax::BuiltinFunction>(&b)) return functionBlockingStatus<Builtin>(*f, spine);
  if (const auto* d = std::get_if<syntax::DerivedFunction>(&b)) return derivedFunctionBlockingStatus(*d, spine);
  return builtin::DoesNotReduce{};
}

builtin::BlockingSummary BuiltinBlockingSummaryTraits<Builtin>::blockingSummary(const Builtin& b,
                                                                                const Spine<Builtin>& spine) {
  if (const auto* c = std::get_if<syntax::BuiltinCast>(&b)) return castBlockingSummary(*c, spine);
  if (const auto* f = std::get_if<syntax::BuiltinFunction>(&b)) return functionBlockingSummary<Builtin>(*f, spine);
  if (const auto* d = std::get_if<syntax::DerivedFunction>(&b)) return derivedFunctionBlockingSummary(*d, spine);
  return builtin::BlockingSummary{builtin::BlockingSummary::Kind::DoesNotReduce};
}

// Checks at compile time that the specialisations satisfy the interface concepts.
static_assert(HasBlockingStatus<Builtin>);
static_assert(HasBlockingSummary<Builtin>);

}  // namespace quorlan
