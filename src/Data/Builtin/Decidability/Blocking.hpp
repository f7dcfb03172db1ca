#pragma once
// The decidability vocabulary's blocking status: only the standard `Iterate` reduces by
// evaluation in this system (with the standard rule for it); every other builtin, `FoldList`
// included, is reported as never reducing.

#include "Data/Builtin/Decidability/Access.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"

namespace quorlan {

template <>
struct BuiltinBlockingTraits<DecidabilityBuiltin> {
  static builtin::BlockingStatus blockingStatus(const DecidabilityBuiltin& b, const Spine<DecidabilityBuiltin>& spine);
};

static_assert(HasBlockingStatus<DecidabilityBuiltin>);

}  // namespace quorlan
