/*
 * Passes `Iterate` and its spine to the standard blocking rule; for any other builtin the spine is
 * not examined.
 */
#include "Data/Builtin/Decidability/Blocking.hpp"

namespace quorlan {

builtin::BlockingStatus BuiltinBlockingTraits<DecidabilityBuiltin>::blockingStatus(
    const DecidabilityBuiltin& b, const Spine<DecidabilityBuiltin>& spine) {
  if (accessIterateBuiltin<DecidabilityBuiltin>().getExpr(b))
    return functionBlockingStatus<DecidabilityBuiltin>(syntax::Iterate{}, spine);
  return builtin::DoesNotReduce{};
}

}  // namespace quorlan
