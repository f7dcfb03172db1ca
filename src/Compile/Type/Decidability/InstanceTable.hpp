#pragma once
// The decidability system's instance database: for every boolean tensor and vector operation, a
// decidable-boolean and a proposition implementation, chosen by the representation in the head;
// the two representation classes, whose defaults keep booleans decidable; and the classes that
// restrict the types of properties (a single proposition) and networks (rational tensors in and
// out).

#include <vector>

#include "Compile/Type/Core.hpp"
#include "Data/Builtin/Decidability/Core.hpp"

namespace quorlan::decidability {

// The 86 candidates in table order: the validity rows, the tensor representation, the tensor
// operations (the comparisons by operator, then the quantifiers by quantifier), the vector
// representation and the vector operations. Built once.
const std::vector<typecheck::InstanceCandidate<DecidabilityBuiltin>>& decidabilityInstanceCandidates();

// The candidates filed by class, the two defaults and an empty search-depth table. Built on first
// use and shared for the life of the process.
const typecheck::InstanceDatabase<DecidabilityBuiltin>& decidabilityBuiltinInstances();

}  // namespace quorlan::decidability
