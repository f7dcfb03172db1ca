// The normaliser, the read-back and the conversion for printing over the linearity vocabulary.
#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/QuoteImpl.hpp"
#include "Compile/Type/Linearity/Instances.hpp"
#include "Data/Builtin/Interface/ConvertImpl.hpp"

namespace quorlan {
QUORLAN_NBE_DECLARE(, LinearityBuiltin)
QUORLAN_QUOTE_DECLARE(, LinearityBuiltin, LinearityBuiltin)
QUORLAN_QUOTE_DECLARE(, LinearityBuiltin, Builtin)
template Expr<Builtin> convertExprBuiltins<LinearityBuiltin, Builtin>(const Expr<LinearityBuiltin>&);
}  // namespace quorlan
