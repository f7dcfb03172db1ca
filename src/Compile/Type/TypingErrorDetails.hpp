#pragma once
// A provisional explanation of typing errors until their messages exist: the error's kind, at the
// error's provenance.

#include "Compile/Type/TypingError.hpp"

namespace quorlan::typecheck {

template <Vocabulary B>
UserError typingErrorDetails(const TypingError<B>& e) {
  return UserError{typingErrorProvenance<B>(e), platform::text(std::string("typing error: ") + typingErrorKindName<B>(e)), std::nullopt};
}

}  // namespace quorlan::typecheck
