#pragma once
// The standard vocabulary's blocking status as a summary (see Interface/BlockingSummary.hpp): the
// same tables as Blocking.hpp's status.

#include "Data/Builtin/Interface/BlockingSummary.hpp"
#include "Data/Builtin/Standard/Blocking.hpp"

namespace quorlan {

template <>
struct BuiltinBlockingSummaryTraits<Builtin> {
  static builtin::BlockingSummary blockingSummary(const Builtin& b, const Spine<Builtin>& spine);
};

}  // namespace quorlan
