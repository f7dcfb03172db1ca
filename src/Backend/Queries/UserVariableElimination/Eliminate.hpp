#pragma once
// Turning one boolean property value into verifier queries. The and/or structure above the
// quantifiers is kept; every maximal quantified (or quantifier-free) part becomes one query set,
// whose user variables are eliminated from the inside out. A universal part is compiled as the
// search for a counterexample: its body is negated and its set is marked negated.

#include "Backend/Queries/UserVariableElimination/Assertion.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Supply.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// What the compilation of one property position runs with. The supply numbers the queries of all
// the position's query sets.
struct PositionContext {
  ElimContext elim;
  StdIO& console;
  Supply& supply;
};

// The position's plan structure: decided outright, or a boolean structure of query sets.
PlanStructure eliminateUserVariables(const PositionContext& c, const StdValue& value);

// The partitions of a quantifier-free comparison, or of the body below an existential quantifier,
// in the query set's state (exposed for the tests of the elimination order).
MaybeTrivialPartitions compileBody(const ElimContext& c, QuerySetState& state, const StdValue& value);

}  // namespace quorlan
