#pragma once
// Bidirectional checking and the solvers over the polarity vocabulary, compiled once in
// Solvers.cpp.
#include "Compile/Type/Polarity/Instances.hpp"
#include "Compile/Type/Solvers.hpp"
QUORLAN_TYPECHECK_SOLVERS_DECLARE(extern, quorlan::PolarityBuiltin)
