#pragma once
// The normaliser, the read-back and the checker's operations over the polarity vocabulary, each
// compiled once (Normalise.cpp, CheckerInstances.cpp, TypingError.cpp). Every file that uses the
// polarity checker includes this, so none compiles its own copy.

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Instances.hpp"
#include "Compile/Type/Polarity/System.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Polarity/Typable.hpp"

namespace quorlan {

QUORLAN_NBE_DECLARE(extern, PolarityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, PolarityBuiltin, PolarityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, PolarityBuiltin, Builtin)

extern template UserError typecheck::typingErrorDetails<PolarityBuiltin>(const typecheck::TypingError<PolarityBuiltin>&);

}  // namespace quorlan

QUORLAN_TYPECHECK_DECLARE(extern, quorlan::PolarityBuiltin)
