#pragma once
// How the polarity vocabulary prints: through its conversion to the standard vocabulary. A standard
// constructor or function becomes that standard builtin; a polarity or a relation becomes the free
// variable of the standard library named by its printed text ("Unquantified", "Quantified forall",
// "FunctionPolarity(input 0 of f)"), which exists for printing only. No polarity builtin is a
// coercion or a derived function.

#include <optional>

#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan {

template <>
struct ConvertableBuiltinTraits<PolarityBuiltin, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const PolarityBuiltin& b);
};

template <>
struct PrintableBuiltinTraits<PolarityBuiltin> {
  static platform::Doc pretty(const PolarityBuiltin& b) { return prettyPolarityBuiltin(b); }
  static std::optional<CoercionArgs<PolarityBuiltin>> coercionArgs(const PolarityBuiltin&) { return std::nullopt; }
  static std::optional<Identifier> isDerivedBuiltin(const PolarityBuiltin&) { return std::nullopt; }
};

static_assert(PrintableBuiltin<PolarityBuiltin>);

extern template Expr<Builtin> convertExprBuiltins<PolarityBuiltin, Builtin>(const Expr<PolarityBuiltin>&);

}  // namespace quorlan
