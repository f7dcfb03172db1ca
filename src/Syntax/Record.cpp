/*
 * Builds the message for a failed record field lookup, listing the present fields in the order
 * given, and raises it as a developer error.
 */
#include "Syntax/Record.hpp"

#include "Syntax/Error.hpp"

namespace quorlan::syntax::detail {

void missingRecordField(const std::string& field, const std::vector<std::string>& present) {
  std::string msg = "record field " + field + " not found among fields [";
  for (std::size_t i = 0; i < present.size(); ++i) msg += (i ? ", " : "") + present[i];
  developerError(platform::text(msg + "]"));
}

}  // namespace quorlan::syntax::detail
