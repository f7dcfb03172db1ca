// The explanation of typing errors raised while checking in the polarity vocabulary.

#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Polarity/Instances.hpp"

namespace quorlan {

template UserError typecheck::typingErrorDetails<PolarityBuiltin>(const typecheck::TypingError<PolarityBuiltin>&);

}  // namespace quorlan
