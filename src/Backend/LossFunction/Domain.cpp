/*
 * Recognises two nested lambdas in a value and supplies the shared zero for search bounds.
 */
#include "Backend/LossFunction/Domain.hpp"

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan {

// The inner lambda is not evaluated, so the returned body still has to be read under env extended
// with both arguments.
std::optional<VLam2> matchVLam2(const Value<Builtin>& v) {
  const auto* lam = v.asVLam();
  if (!lam) return std::nullopt;
  const auto* inner = lam->closure.body.asLam();
  if (!inner) return std::nullopt;
  return VLam2{lam->binder, lam->closure.env, inner->binder, inner->body};
}

const Value<Builtin>& fakeBound() {
  static const Value<Builtin> zero = IRatLiteral<Value<Builtin>>(mpq_class(0));
  return zero;
}

}  // namespace quorlan
