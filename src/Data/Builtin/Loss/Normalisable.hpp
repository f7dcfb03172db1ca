#pragma once
// The loss vocabulary's evaluation interface. Types and constructors never reduce; each function
// reduces through the generic rule of its operation, read from its argument record (natural
// addition and multiplication from `Op2Args`, their rational-tensor forms and the other
// arithmetic, powers and reductions from `TensorOp2Args`, negation from `TensorOp1Args`); maps and
// folds are higher-order; a search never reduces. No loss builtin is a type-class operation or a
// cast, and none has a blocking status: the normaliser asks for one only before unfolding a
// derived function, which this vocabulary does not have.

#include <optional>

#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Loss/Access.hpp"
#include "Data/Builtin/Loss/Core.hpp"

namespace quorlan {

template <>
struct BuiltinBlockingTraits<LossBuiltin> {
  // Always the developer error "Blocking arguments not yet implemented for LossBuiltin".
  [[noreturn]] static builtin::BlockingStatus blockingStatus(const LossBuiltin& b, const Spine<LossBuiltin>& spine);
};

template <>
struct NormalisableBuiltinTraits<LossBuiltin> {
  static builtin::EvalScheme<LossBuiltin> evalScheme(const LossBuiltin& b);
  static bool isTypeClassOp(const LossBuiltin&) { return false; }
  static std::optional<CastFn<LossBuiltin>> isCast(const Provenance&, const LossBuiltin&) { return std::nullopt; }
};

static_assert(NormalisableBuiltin<LossBuiltin>);

}  // namespace quorlan
