#pragma once

// Resource functionalisation: every network, dataset and parameter declaration is removed, and each
// resource becomes a leading explicit parameter of every declaration that needs it, directly or
// through the declarations it refers to; every reference to such a declaration passes them on.

#include "Compile/Scope.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The declarations must be in dependency order, the standard library's included. The others come
// back in order; a function's type and body take the same resources, in the order the resources
// are declared. A reference to an identifier declared nowhere before it is an internal error.
CoreProg functionaliseResources(Logger& logger, const CoreProg& program);

}  // namespace quorlan
