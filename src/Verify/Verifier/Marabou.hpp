#pragma once

// The Marabou verifier: its record, the arguments of a run, and the reader of its standard output,
// with the pieces that the test verifier shares: splitting an output into lines and reading one
// "name = value" line.

#include <gmpxx.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Prelude/Logging/Class.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// The lines of an output, split at each line feed. A final line feed opens no further line, an
// empty output has no lines, and a carriage return stays part of its line.
std::vector<std::string_view> outputLines(std::string_view output);

// A line "name = value": the name and the value with blanks (Unicode spaces included) trimmed
// from both ends, the value read exactly. A line that does not split into exactly two parts at
// "=" raises VerifierOutputMalformed quoting the line as read; a value that is not a number
// throws InvalidVerifierNumber.
std::pair<std::string, mpq_class> parseAssignmentLine(std::string_view line);

// Marabou's answer: the first line that is exactly "sat", "unsat" or "Timeout" decides. "sat"
// gives the witness of the lines between "Input assignment:" and "Output:" and every line after
// "Output:" (empty lines skipped); "unsat" gives nothing. "Timeout" raises VerifierTimedOut; a
// missing answer line logs the whole output at MinDetail and raises VerifierOutputMalformed.
QueryResult<QueryVariableAssignment> parseMarabouOutput(Logger& logger, std::string_view output);

// The network file of the meta-network's single entry, then the query file. Any other number of
// entries is a developer error: the runner rejects several before it asks.
std::vector<std::string> prepareArgs(const std::vector<MetaNetworkEntry>& metaNetwork, const std::string& queryFile);

// Reads Marabou queries, runs "Marabou", takes a single network application.
extern const Verifier marabouVerifier;

}  // namespace quorlan
