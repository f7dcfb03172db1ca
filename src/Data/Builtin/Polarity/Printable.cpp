/*
 * Translates a single polarity builtin into an expression over the standard vocabulary, giving the
 * result the caller's provenance, and instantiates the conversion of whole expressions.
 */
#include "Data/Builtin/Polarity/Printable.hpp"

#include "Data/Builtin/Interface/ConvertImpl.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

Expr<Builtin> ConvertableBuiltinTraits<PolarityBuiltin, Builtin>::convertBuiltin(const Provenance& p,
                                                                               const PolarityBuiltin& b) {
  return std::visit(
      platform::Overloaded{
          [&](const PolarityConstructor& c) { return Expr<Builtin>::Builtin(p, Builtin{c.constructor}); },
          [&](const PolarityFunction& f) { return Expr<Builtin>::Builtin(p, Builtin{f.function}); },
          [&](const Polarity& pol) { return cheatConvertBuiltin<Builtin>(p, prettyPolarity(pol)); },
          [&](const PolarityRelation& r) { return cheatConvertBuiltin<Builtin>(p, prettyPolarityRelation(r)); }},
      b);
}

// Pairs with the `extern template` in the header: files that include it do not instantiate this
// conversion themselves and link to this copy.
template Expr<Builtin> convertExprBuiltins<PolarityBuiltin, Builtin>(const Expr<PolarityBuiltin>&);

}  // namespace quorlan
