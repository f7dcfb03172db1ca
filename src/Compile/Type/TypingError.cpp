/*
 * Lays out a rejection's document on first read and keeps it, so later reads do not compute it
 * again.
 */
#include "Compile/Type/TypingError.hpp"

#include "Syntax/Error.hpp"

namespace quorlan::typecheck {

const Doc& RejectionReason::doc() const {
  if (!doc_ && error_) doc_ = std::make_shared<const Doc>(error_->typingErrorDetails().problem);
  // Reached with doc_ still null only when the reason holds no error either, since make_shared
  // never returns null.
  if (!doc_) syntax::developerError(platform::text("Unexpected error type when extracting error for instances"));
  return *doc_;
}

}  // namespace quorlan::typecheck
