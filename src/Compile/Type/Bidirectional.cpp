/*
 * Stops with a developer error when insertion would invent an explicit argument.
 */
#include "Compile/Type/Bidirectional.hpp"

namespace quorlan::typecheck {

void instantiatingArgForExplicitBinder() {
  platform::developerError(platform::text("Should not be instantiating Arg for explicit Binder"));
}

}  // namespace quorlan::typecheck
