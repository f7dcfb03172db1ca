#pragma once
// The standard vocabulary's blocking status: casts, functions and derived functions by their
// tables; every other builtin (types, constructors and literals, type classes and their
// operations, the domain constraint) never reduces by evaluation.

#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Standard/Access.hpp"

namespace quorlan {

template <>
struct BuiltinBlockingTraits<Builtin> {
  static builtin::BlockingStatus blockingStatus(const Builtin& b, const Spine<Builtin>& spine);
};

}  // namespace quorlan
