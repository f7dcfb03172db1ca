/*
 * Supplies the test verifier's record, whose two function pointers build the command arguments and
 * turn the tool's output into a verdict. Line splitting and assignment parsing are those declared
 * with the Marabou reader, so their errors pass through here unchanged.
 */
#include "Verify/Verifier/Test.hpp"

#include "Platform/Exceptions.hpp"
#include "Verify/Verifier/Marabou.hpp"

namespace quorlan {

QueryResult<QueryVariableAssignment> parseTestVerifierOutput(Logger&, std::string_view output) {
    std::vector<std::string_view> lines = outputLines(output);
    // Must come before the verdict is read, since lines[0] does not exist for an empty output.
    if (lines.empty()) throw VerificationException{VerifierOutputMalformed{platform::text("No output lines")}};
    if (lines[0] == "unsat") return QueryResult<QueryVariableAssignment>::UnSAT();
    if (lines[0] == "timeout") throw VerificationException{VerifierTimedOut{}};
    QueryVariableAssignment witness;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto [name, value] = parseAssignmentLine(lines[i]);
        // A repeated name keeps its last value: "x = 1" then "x = 2" leaves x at 2.
        witness.values.insert_or_assign(std::move(name), std::move(value));
    }
    return QueryResult<QueryVariableAssignment>::SAT(std::move(witness));
}

std::vector<std::string> prepareTestVerifierArgs(const std::vector<MetaNetworkEntry>& metaNetwork,
                                                 const std::string& queryFile) {
    if (metaNetwork.empty()) {
        platform::developerError(platform::text("Should have caught unsupported multiple network applications earlier"));
    }
    return {metaNetwork.front().metaNetworkEntryInfo.networkFilepath, queryFile};
}

const Verifier testVerifier{
    VerifierID::TestVerifier, QueryFormatID::VNNLibQueries, "testVerifier", &prepareTestVerifierArgs,
    &parseTestVerifierOutput, true,
};

}  // namespace quorlan
