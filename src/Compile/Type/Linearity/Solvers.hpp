#pragma once
// Bidirectional checking and the solvers over the linearity vocabulary, compiled once in
// Solvers.cpp.
#include "Compile/Type/Linearity/Instances.hpp"
#include "Compile/Type/Solvers.hpp"
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::LinearityBuiltin)
