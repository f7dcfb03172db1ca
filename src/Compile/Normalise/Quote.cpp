// Read-back for the standard vocabulary, and its developer error.

#include "Compile/Normalise/QuoteImpl.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace quote_detail {

void misSizedEnvironment(std::size_t length, Ix ix) {
  platform::developerError(platform::text("Mis-sized environment " + std::to_string(length) +
                                          " when quoting variable ") +
                           pretty(ix));
}

}  // namespace quote_detail

QUORLAN_QUOTE_DECLARE(, Builtin, Builtin)

}  // namespace quorlan
