#pragma once
// The polarity vocabulary as the type checker sees it: each builtin's type comes from the polarity
// typing table; metas never depend on bound variables; every builtin but a standard function is a
// constructor-like head; no constraint is a cast constraint.

#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Builtin/Polarity/Normalisable.hpp"

namespace quorlan {

// The type of a builtin in the polarity system, every node at the given provenance.
Expr<PolarityBuiltin> typePolarityBuiltin(const Provenance& p, const PolarityBuiltin& b);

// False for `PolarityFunction`, true for `PolarityConstructor`, `Polarity` and `PolarityRelation`.
bool isPolarityBuiltinConstructor(const PolarityBuiltin& b);

template <>
struct TypableBuiltinTraits<PolarityBuiltin> {
  static Expr<PolarityBuiltin> typeBuiltin(const DeclTypeLookup<PolarityBuiltin>&, const Provenance& p,
                                           const PolarityBuiltin& b) {
    return typePolarityBuiltin(p, b);
  }
  static constexpr bool useDependentMetas = false;
  static bool isConstructor(const PolarityBuiltin& b) { return isPolarityBuiltinConstructor(b); }
  static bool isCastConstraint(const PolarityBuiltin&) { return false; }
};

static_assert(TypableBuiltin<PolarityBuiltin>);

}  // namespace quorlan
