/*
 * Extends call trails and reports a De Bruijn index that its bound context does not reach. The
 * report does no range check itself: calling it always raises the error.
 */
#include "Data/BoundCtx.hpp"

#include <utility>

#include "Syntax/Error.hpp"

namespace quorlan {

platform::CallTrail addCallToTrail(platform::CallTrail trail, std::string operation, std::source_location location) {
  trail.insert(trail.begin(), platform::CallSite{std::move(operation), location});
  return trail;
}

void outOfBoundsError(const platform::Doc& where, std::size_t ctxLength, Ix ix, platform::CallTrail trail,
                      std::source_location location) {
  // A context of length 2 has indices 0 and 1, so 2 is the first out of range.
  platform::Doc message = platform::text("Internal scoping error during ") + where +
                          platform::text(": the bound context of length '" + std::to_string(ctxLength) +
                                         "' is smaller than the found DB index ") +
                          pretty(ix);
  syntax::developerError(std::move(trail), message, location);
}

}  // namespace quorlan
