/*
 * Instantiates the value templates for `Builtin` and reports out-of-range environment lookups.
 */
#include "Data/Code/Value.hpp"

#include "Data/Code/ValueImpl.hpp"

namespace quorlan {

namespace detail {
// Must not return: `lookup` would go on to seek a cell length that none has.
void envIndexOutOfRange(Ix ix, std::size_t size) {
  platform::developerError(platform::text("index " + std::to_string(ix.unIx) +
                                          " is outside the environment of " + std::to_string(size) + " entries"));
}
}  // namespace detail

// Counterpart of the header's `extern template` declarations.
QUORLAN_INSTANTIATE_VALUE(Builtin)

}  // namespace quorlan
