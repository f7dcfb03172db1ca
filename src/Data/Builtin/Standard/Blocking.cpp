#include "Data/Builtin/Standard/Blocking.hpp"

namespace quorlan {

builtin::BlockingStatus BuiltinBlockingTraits<Builtin>::blockingStatus(const Builtin& b,
                                                                       const Spine<Builtin>& spine) {
  if (const auto* c = std::get_if<syntax::BuiltinCast>(&b)) return castBlockingStatus(*c, spine);
  if (const auto* f = std::get_if<syntax::BuiltinFunction>(&b)) return functionBlockingStatus<Builtin>(*f, spine);
  if (const auto* d = std::get_if<syntax::DerivedFunction>(&b)) return derivedFunctionBlockingStatus(*d, spine);
  return builtin::DoesNotReduce{};
}

static_assert(HasBlockingStatus<Builtin>);

}  // namespace quorlan
