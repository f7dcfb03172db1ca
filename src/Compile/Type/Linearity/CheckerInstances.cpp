/*
 * Emits the single compiled copy of the linearity checker.
 */
#include "Compile/Type/Linearity/Instances.hpp"
// The empty first argument drops `extern`, which turns the declarations just included into
// definitions.
QUORLAN_TYPECHECK_DECLARE(, quorlan::LinearityBuiltin)
