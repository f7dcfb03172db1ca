#pragma once

// Reading the test verifier's standard output.

#include <optional>
#include <string_view>

#include "Prelude/Logging/Class.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {

// The first line decides: "unsat" gives nothing, "timeout" raises VerifierTimedOut, anything else
// means satisfiable and every following line, empty ones included, is an assignment line. An
// output without lines raises VerifierOutputMalformed "No output lines". Logs nothing.
std::optional<QueryVariableAssignment> parseTestVerifierOutput(Logger& logger, std::string_view output);

}  // namespace quorlan
