#pragma once
// The decidability vocabulary's printing: the printed form of each builtin, its conversion to the
// standard vocabulary (so whole decidability expressions print with the standard printer), and the
// two printing hooks, which no builtin of this vocabulary uses.
//
// The proposition forms of the boolean operations print as the standard printer's document of
// the same operation followed by the modifier letter "ᵖ". A type class, a class operation or a
// function of this system converts to the standard library's free variable named by its printed
// text; nothing looks that name up, it exists for printing only.

#include <optional>

#include "Data/Builtin/Decidability/Core.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

namespace decidability {

// The marker "ᵖ" (U+1D56).
const platform::Doc& propMarkerDoc();

platform::Doc prettyFunction(const DecidabilityBuiltinFunction& f);
platform::Doc prettyTypeClass(const DecidabilityBuiltinTypeClass& c);
platform::Doc prettyTypeClassOp(const DecidabilityBuiltinTypeClassOp& o);
platform::Doc prettyDecBoolTensor(const DecBoolTensor& t);
platform::Doc prettyBuiltin(const DecidabilityBuiltin& b);

}  // namespace decidability

template <>
struct ConvertableBuiltinTraits<DecidabilityBuiltin, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const DecidabilityBuiltin& b);
};

template <>
struct PrintableBuiltinTraits<DecidabilityBuiltin> {
  static platform::Doc pretty(const DecidabilityBuiltin& b) { return decidability::prettyBuiltin(b); }
  static std::optional<CoercionArgs<DecidabilityBuiltin>> coercionArgs(const DecidabilityBuiltin&) {
    return std::nullopt;
  }
  static std::optional<Identifier> isDerivedBuiltin(const DecidabilityBuiltin&) { return std::nullopt; }
};

static_assert(PrintableBuiltin<DecidabilityBuiltin>);

extern template Expr<Builtin> convertExprBuiltins<DecidabilityBuiltin, Builtin>(const Expr<DecidabilityBuiltin>&);

}  // namespace quorlan
