#pragma once
// The standard vocabulary's evaluation interface: how each builtin reduces (its evaluation
// scheme), which builtins are overloaded type-class operations, and the rewriting of the casts
// over expressions. The blocking status is in Blocking.hpp, the tensor primitives in
// Primitives.hpp.
//
// Schemes by group: constructors, types, type classes, their operations and the natural-in-domain
// constraint never reduce; a derived function unfolds its standard-library definition; a cast or
// a function computes on its argument record. A cast computes only on literals: a natural literal
// becomes an index or rational literal, a vector of a known size with exactly that many elements
// becomes a list; otherwise the same cast is rebuilt from its record (operand explicit, relevant,
// without provenance).

#include <optional>

#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Builtin/Standard/Blocking.hpp"
#include "Data/Builtin/Standard/Printable.hpp"

namespace quorlan {

template <>
struct NormalisableBuiltinTraits<Builtin> {
  static builtin::EvalScheme<Builtin> evalScheme(const Builtin& b);
  static bool isTypeClassOp(const Builtin& b);
  // For a cast, its rewriting over expressions: arguments that do not fit the cast's record give
  // the builtin (at the given provenance) applied to them unchanged. Nothing for other builtins.
  static std::optional<CastFn<Builtin>> isCast(const Provenance& p, const Builtin& b);
};

}  // namespace quorlan
