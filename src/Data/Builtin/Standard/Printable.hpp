#pragma once
// The standard vocabulary's printing interface: a builtin prints as the syntax library prints it;
// the derived functions are shown by the name of their standard-library definition; the literal
// casts and the overloaded literal operations are coercions, shown as the literal the user wrote.

#include <optional>

#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Builtin/Standard/Access.hpp"

namespace quorlan {

template <>
struct PrintableBuiltinTraits<Builtin> {
  static platform::Doc pretty(const Builtin& b);
  // Present for the natural and rational casts and literal operations (showing the last argument)
  // and for the vector-literal operation (showing the operation applied to all its arguments).
  static std::optional<CoercionArgs<Builtin>> coercionArgs(const Builtin& b);
  // The identifier of a `DerivedFunction`'s definition; nothing for any other builtin.
  static std::optional<Identifier> isDerivedBuiltin(const Builtin& b);
};

}  // namespace quorlan
