// The explanation of the linearity system's typing errors.
#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Linearity/Instances.hpp"
#include "Compile/Type/TypingError.hpp"

namespace quorlan {
template UserError typecheck::typingErrorDetails<LinearityBuiltin>(const typecheck::TypingError<LinearityBuiltin>&);
}  // namespace quorlan
