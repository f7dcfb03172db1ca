#pragma once
// The checker's operations, the normaliser and the read-back over the linearity vocabulary,
// compiled once (CheckerInstances.cpp, Normalise.cpp). Every file that uses the linearity checker
// includes this, so none compiles its own copy.
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Type/Instances.hpp"
#include "Compile/Type/Linearity/System.hpp"

namespace quorlan {
QUORLAN_NBE_DECLARE(extern, LinearityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, LinearityBuiltin, LinearityBuiltin)
QUORLAN_QUOTE_DECLARE(extern, LinearityBuiltin, Builtin)
}  // namespace quorlan

QUORLAN_TYPECHECK_DECLARE(extern, quorlan::LinearityBuiltin)
