#pragma once
// The standard vocabulary's instance database: for every type class, the argument types at which an
// instance exists and the builtin that implements the class's operation there; the validity classes
// of declaration types; the default of each ambiguous class; and the instance-search depths.

#include <vector>

#include "Compile/Type/Core.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan::typecheck {

// The 64 candidates in table order: the general rows, then three comparison rows per operator,
// then two quantifier rows per quantifier. Built once.
const std::vector<InstanceCandidate<Builtin>>& standardInstanceCandidates();

// The candidates filed by class with their defaults and the search-depth table
// {`HasVecLits` -> 1}. Built on first use and shared for the life of the process.
const InstanceDatabase<Builtin>& standardBuiltinInstances();

}  // namespace quorlan::typecheck
