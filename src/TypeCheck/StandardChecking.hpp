#pragma once
// The checking entries of the standard type system: the real checker with the standard instance
// table, as the check, list and compile modes use it.

#include "TypeCheck/FrontEnd.hpp"

namespace quorlan {

const StandardTypeChecking& standardTypeChecking();

}  // namespace quorlan
