#pragma once
// How the polarity vocabulary behaves under the normaliser: only `Iterate` evaluates (unfolding over
// a natural literal count); every other builtin, every other standard function included, never
// reduces. A standard function blocks as the standard tables say; constructors, polarities and
// relations never reduce. No builtin is a type-class operation or a cast.

#include <optional>

#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/BlockingSummary.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Polarity/Access.hpp"
#include "Data/Builtin/Polarity/Printable.hpp"

namespace quorlan {

template <>
struct BuiltinBlockingTraits<PolarityBuiltin> {
  static builtin::BlockingStatus blockingStatus(const PolarityBuiltin& b, const Spine<PolarityBuiltin>& spine);
};

template <>
struct BuiltinBlockingSummaryTraits<PolarityBuiltin> {
  static builtin::BlockingSummary blockingSummary(const PolarityBuiltin& b, const Spine<PolarityBuiltin>& spine);
};

template <>
struct NormalisableBuiltinTraits<PolarityBuiltin> {
  static builtin::EvalScheme<PolarityBuiltin> evalScheme(const PolarityBuiltin& b);
  static bool isTypeClassOp(const PolarityBuiltin&) { return false; }
  static std::optional<CastFn<PolarityBuiltin>> isCast(const Provenance&, const PolarityBuiltin&) {
    return std::nullopt;
  }
};

static_assert(NormalisableBuiltin<PolarityBuiltin>);

}  // namespace quorlan
