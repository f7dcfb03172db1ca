#pragma once
// The checker's operations over the standard vocabulary, compiled once in CheckerInstances.cpp.
// Every file that uses the standard checker includes this, so none compiles its own copy.

#include "Compile/Type/Instances.hpp"
#include "Compile/Type/Standard/System.hpp"

QUORLAN_TYPECHECK_DECLARE(extern, quorlan::Builtin)
