#pragma once
// The last stage of compiling one Boolean property value: every alternative left after elimination
// becomes a numbered, complete verifier query, written to the output folder or printed.

#include <string>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Supply.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// Zero-coefficient terms are dropped; relations left without terms are decided by their constant:
// a true one drops out, a false one decides the whole conjunction false, and nothing left decides
// it true.
MaybeTrivial<std::vector<TensorAssertion>> dropConstantRelations(const std::vector<TensorAssertion>& conjunction);
// The same, taking the conjunction over and moving its assertions into the result.
MaybeTrivial<std::vector<TensorAssertion>> dropConstantRelations(std::vector<TensorAssertion>&& conjunction);

// "(<address>, <n>)" on one line when it fits 80 columns; otherwise "( <address>" and ", <n> )" on
// two lines.
std::string prettyQueryAddressTuple(const QueryAddress& address);

// The partitions in ascending trace order, each in disjunctive normal form, each conjunction a
// potential query. Numbers come from the supply, one per query that is not decided on the way.
// Each query is written (or printed) as it is compiled; the result lists their metadata in order,
// or is decided when any query is trivially true or all are trivially false.
MaybeTrivial<DisjunctAll<QueryMetaData>> compilePartitionsToQueries(Logger& logger, StdIO& console, Supply& supply,
                                                                    const GlobalCtx& ctx,
                                                                    const PropertyMetaData& property,
                                                                    const Partitions& partitions);

// What the plan keeps of a compiled query: only what the reconstruction of the user's variables
// reads (`keepWhatReconstructionReads`). Queries that hold the same store and steps, through the
// same handles, share the result.
void keepWhatThePlanNeeds(QueryMetaData& query);

}  // namespace quorlan
