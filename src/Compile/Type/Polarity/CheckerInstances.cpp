/*
 * Emits the definitions that the header's `extern` use only declares.
 */
#include "Compile/Type/Polarity/Instances.hpp"

QUORLAN_TYPECHECK_DECLARE(, quorlan::PolarityBuiltin)
