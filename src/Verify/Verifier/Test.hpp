#pragma once

// The test verifier, which the tests run in place of a real one: its record, the arguments of a
// run and the reader of its standard output.

#include <string>
#include <string_view>
#include <vector>

#include "Prelude/Logging/Class.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// The first line decides: "unsat" gives nothing, "timeout" raises VerifierTimedOut, anything else
// means satisfiable and every following line, empty ones included, is an assignment line. An
// output without lines raises VerifierOutputMalformed "No output lines". Logs nothing.
QueryResult<QueryVariableAssignment> parseTestVerifierOutput(Logger& logger, std::string_view output);

// The network file of the meta-network's first entry, then the query file: the tool takes one
// network file, which may hold every network the query applies. No entry at all is a developer
// error.
std::vector<std::string> prepareTestVerifierArgs(const std::vector<MetaNetworkEntry>& metaNetwork,
                                                 const std::string& queryFile);

// Reads VNNLib queries, runs "testVerifier", takes several network applications.
extern const Verifier testVerifier;

}  // namespace quorlan
