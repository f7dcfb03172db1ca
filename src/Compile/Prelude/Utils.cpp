/*
 * Raises the developer error that getBinderName falls through to, so it must not return.
 */
#include "Compile/Prelude/Utils.hpp"

#include "Platform/Exceptions.hpp"

namespace quorlan::detail {

void binderWithoutName() {
  platform::developerError(platform::text("Binder unexpectedly does not appear to have a name"));
}

}  // namespace quorlan::detail
