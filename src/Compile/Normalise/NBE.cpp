// The evaluator's developer errors that do not depend on the vocabulary.

#include "Compile/Normalise/NBE.hpp"

#include "Platform/Exceptions.hpp"

namespace quorlan::detail {

void malformedTypeClassOp(const std::string& shownBuiltin) {
  platform::developerError(platform::text("Malformed type class operation: " + shownBuiltin));
}

}  // namespace quorlan::detail
