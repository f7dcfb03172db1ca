#include "Syntax/Record.hpp"

#include <stdexcept>

namespace quorlan::syntax::detail {

void missingRecordField(const std::string& field, const std::vector<std::string>& present) {
  std::string msg = "record field " + field + " not found among fields [";
  for (std::size_t i = 0; i < present.size(); ++i) msg += (i ? ", " : "") + present[i];
  throw std::logic_error(msg + "]");
}

}  // namespace quorlan::syntax::detail
