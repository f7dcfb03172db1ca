#include "Data/Builtin/Polarity/Typable.hpp"

#include <variant>

#include "Platform/Exceptions.hpp"

namespace quorlan {

// The typing table comes with the polarity type system; until then nothing type-checks over this
// vocabulary, and asking for a builtin's type says so.
Expr<PolarityBuiltin> typePolarityBuiltin(const Provenance&, const PolarityBuiltin& b) {
  platform::developerError(platform::text("The polarity typing table is not available yet (asked for the type of ") +
                           platform::text(showPolarityBuiltin(b)) + platform::text(")"));
}

bool isPolarityBuiltinConstructor(const PolarityBuiltin& b) { return !std::holds_alternative<PolarityFunction>(b); }

}  // namespace quorlan
