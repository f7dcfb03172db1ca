#pragma once
// The decidability vocabulary's typing interface: types from the decidability typing table, at
// the occurrence's provenance; every builtin may use dependent metas; the standard constructors
// and derived functions are the rigid heads; the class of the boolean-tensor literal field is the
// system's cast constraint.

#include "Data/Builtin/Decidability/Printable.hpp"
#include "Data/Builtin/Interface/Typable.hpp"

namespace quorlan {

template <>
struct TypableBuiltinTraits<DecidabilityBuiltin> {
  static Expr<DecidabilityBuiltin> typeBuiltin(const DeclTypeLookup<DecidabilityBuiltin>& decls, const Provenance& p,
                                               const DecidabilityBuiltin& b);
  static constexpr bool useDependentMetas = true;
  static bool isConstructor(const DecidabilityBuiltin& b) { return b.index() == 2 || b.index() == 3; }
  static bool isCastConstraint(const DecidabilityBuiltin& b);
};

static_assert(TypableBuiltin<DecidabilityBuiltin>);

}  // namespace quorlan
