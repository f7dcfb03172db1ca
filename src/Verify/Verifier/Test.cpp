#include "Verify/Verifier/Test.hpp"

#include "Verify/Verifier/Marabou.hpp"

namespace quorlan {

std::optional<QueryVariableAssignment> parseTestVerifierOutput(Logger&, std::string_view output) {
    std::vector<std::string_view> lines = outputLines(output);
    if (lines.empty()) throw VerificationException{VerifierOutputMalformed{platform::text("No output lines")}};
    if (lines[0] == "unsat") return std::nullopt;
    if (lines[0] == "timeout") throw VerificationException{VerifierTimedOut{}};
    QueryVariableAssignment witness;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto [name, value] = parseAssignmentLine(lines[i]);
        witness.values.insert_or_assign(std::move(name), std::move(value));
    }
    return witness;
}

}  // namespace quorlan
