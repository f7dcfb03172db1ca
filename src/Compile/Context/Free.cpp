/*
 * Ends `getDeclaredRecordFields` when the declaration it found is not a record, raising a
 * developer error with the caller's trail and location.
 */
#include "Compile/Context/Free.hpp"

namespace quorlan::detail {

void notARecord(const Identifier& id, const CallTrail& trail, std::source_location location) {
  syntax::developerError(trail,
                         platform::text("'") + syntax::prettyIdentifier(id) +
                             platform::text("' is unexpectedly not a record"),
                         location);
}

}  // namespace quorlan::detail
