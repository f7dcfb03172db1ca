#pragma once
// Bidirectional checking and the solvers over the standard vocabulary, compiled once in
// Solvers.cpp.

#include "Compile/Type/Solvers.hpp"
#include "Compile/Type/Standard/Instances.hpp"

QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::Builtin)
