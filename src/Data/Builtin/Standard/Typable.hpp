#pragma once
// The standard vocabulary's typing interface. Its type system is the plain one: every builtin may
// use dependent metas; constructors, types, classes and the natural-in-domain constraint are
// rigid heads; the classes of the literal casts and of tensor types are cast constraints, which
// the checker solves first.

#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Builtin/Standard/Printable.hpp"
#include "Data/Builtin/Standard/Typing.hpp"

namespace quorlan {

template <>
struct TypableBuiltinTraits<Builtin> {
  static Expr<Builtin> typeBuiltin(const DeclTypeLookup<Builtin>& decls, const Provenance& p, const Builtin& b) {
    return typeStandardBuiltin(decls, p, b);
  }
  // Typed at the empty provenance, every builtin but a literal or a derived function gives one
  // expression shared by every call.
  static constexpr bool sharesUnlocatedTypes = true;
  static constexpr bool useDependentMetas = true;
  // True for constructors, types, type classes and the natural-in-domain constraint.
  static bool isConstructor(const Builtin& b);
  // True for `TypeClass` `IsTensorType`, `HasNatLits`, `HasRatLits` and `HasVecLits`.
  static bool isCastConstraint(const Builtin& b);
};

}  // namespace quorlan
