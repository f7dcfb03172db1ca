// The readers of verifier output: Marabou's, the test verifier's and the assignment lines they share.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Overloaded.hpp"
#include "Verify/Verifier/Marabou.hpp"
#include "Verify/Verifier/Test.hpp"

namespace quorlan {
namespace {

using testing_support::RecordingLogger;

// What a reader made of an output, as a comparable text: "UnSAT", "SAT {x0: 3/2, ...}",
// "Timeout", "Malformed: <detail>" or "Invalid number '<text>'".
using Parser = QueryResult<QueryVariableAssignment> (*)(Logger&, std::string_view);

// Turns normal results and both exception types into one string, so a table can mix successes and
// failures. Values are printed as exact fractions in lowest terms, so 1.5 shows as 3/2 and 3 as
// plain 3.
std::string outcome(Parser parse, const std::string& output, Logger& logger) {
    try {
        QueryResult<QueryVariableAssignment> result = parse(logger, output);
        if (!result.sat) return "UnSAT";
        // The readers always give a witness with SAT.
        if (!result.witness) return "SAT without witness";
        const QueryVariableAssignment* witness = &*result.witness;
        std::string shown = "SAT {";
        for (const auto& [name, value] : witness->values) {
            // "SAT {" is 5 characters long, so a longer string means an assignment has already
            // been written and a separator is due.
            if (shown.size() > 5) shown += ", ";
            shown += name + ": " + value.get_str();
        }
        return shown + "}";
    } catch (const VerificationException& e) {
        // The generic lambda takes the error kinds without an overload of their own and marks them
        // as unexpected, so no table entry can match them by accident.
        return std::visit(platform::Overloaded{
                              [](const VerifierOutputMalformed& m) { return "Malformed: " + platform::layoutAsText(m.detail); },
                              [](const VerifierTimedOut&) { return std::string("Timeout"); },
                              [&](const auto&) { return "unexpected " + show(e.error); },
                          },
                          e.error);
    } catch (const InvalidVerifierNumber& e) {
        // A bad number is thrown as its own exception type, outside VerificationError, so its text
        // is used directly.
        return e.what();
    }
}

struct Case {
    std::string output;
    std::string expected;
};

const std::string noAnswer = "Malformed: Cannot find 'sat', 'unsat' or 'timeout'";
const std::string noMarkers = "Malformed: Could not find strings 'Input assignment:' and 'Output:'";

TEST(MarabouOutput, Table) {
    // The first line that is exactly an answer word decides: a Timeout before sat wins, and
    // markers before sat are ignored. After sat both markers must be present, and text ahead of
    // them is skipped. Empty lines between assignments are skipped too, but any other line needs
    // exactly one '='. A repeated variable keeps its last value. An empty name is accepted, while
    // an empty value is an invalid number.
    std::vector<Case> cases = {
        {"sat", noMarkers},
        {"sat\n", noMarkers},
        {"unsat\nwhatever = = =\njunk", "UnSAT"},
        {"Timeout\nsat\nInput assignment:\nOutput:\n", "Timeout"},
        {"sat\nInput assignment:\nx0 = 1.5\n  x1  =  -0.25  \n\nOutput:\ny0 = 3\n", "SAT {x0: 3/2, x1: -1/4, y0: 3}"},
        {"noise\nInput assignment:\nOutput:\nsat\nInput assignment:\nx0 = 1\nOutput:\n", "SAT {x0: 1}"},
        {"sat\nignored text\nInput assignment:\nOutput:\ny0 = 2", "SAT {y0: 2}"},
        {"sat\nInput assignment:\nOutput:\ny0 = 1\ny0 = 2\n", "SAT {y0: 2}"},
        {"sat\nInput assignment:\nOutput:\ny0 = 1\nNumber of splits: 3\n",
         "Malformed: Could not split assignment line 'Number of splits: 3' on '=' sign"},
        {"sat\nInput assignment:\nx0 = 1 = 2\nOutput:\n", "Malformed: Could not split assignment line 'x0 = 1 = 2' on '=' sign"},
        {"sat\nOutput:\ny0 = 1\nInput assignment:\n",
         "Malformed: Could not split assignment line 'Input assignment:' on '=' sign"},
        {"sat\nInput assignment:\nOutput:\n= 2\n", "SAT {: 2}"},
        {"sat\nInput assignment:\nOutput:\nx0 =\n", "Invalid number ''"},
        {"sat\nInput assignment:\nOutput:\nx0 = 1.2.3\n", "Invalid number '1.2.3'"},
        {"sat\nInput assignment:\nOutput:\nTimeout\n", "Malformed: Could not split assignment line 'Timeout' on '=' sign"},
    };
    // Answer words are matched whole and case-sensitively, so a leading blank or a trailing
    // carriage return already prevents a match. Lowercase "timeout" is no answer here, although
    // the test verifier's reader accepts it.
    for (const char* bad : {"SAT", "Sat", " sat", "sat\r", "timeout", ""}) cases.push_back({bad, noAnswer});
    for (const Case& c : cases) {
        RecordingLogger logger(LoggingLevel::MinDetail);
        EXPECT_EQ(outcome(&parseMarabouOutput, c.output, logger), c.expected) << c.output;
    }
}

// Marabou 2.0.0's own output (statistics cut short): progress and statistics lines before the
// answer, tab-indented assignments, an empty line after each block.
TEST(MarabouOutput, RealVerifierForms) {
    // The preamble holds a near miss on purpose: "Engine::solve: sat assignment found" contains
    // the word sat but is not a line consisting of it, so the reader must go on to the real
    // answer.
    const std::string before =
        "Network: net.onnx\nProperty: q.txt\n\n"
        "Engine::processInputQuery: Input query (before preprocessing): 3 equations, 7 variables\n\n"
        "Input bounds:\n\tx0: [ -1.0000,   1.0000] \n\n"
        "Engine::solve: sat assignment found\n\n10:00:38 Statistics update:\n"
        "\t--- Time Statistics ---\n\tTotal time elapsed: 3 milli (00:00:00)\n"
        "\tNumber of leaves to delegate: 0\n";
    // Trailing zeros leave no trace in the exact values: 0.500000 becomes 1/2 and -1.000000
    // becomes -1.
    const std::vector<Case> cases = {
        {before + "sat\nInput assignment:\n\tx0 = 0.500000\n\tx1 = -1.000000\n\nOutput:\n\ty0 = 1.500000\n\n",
         "SAT {x0: 1/2, x1: -1, y0: 3/2}"},
        {before + "unsat\n", "UnSAT"},
        {before + "Timeout\n", "Timeout"},
    };
    for (const Case& c : cases) {
        RecordingLogger logger(LoggingLevel::MinDetail);
        EXPECT_EQ(outcome(&parseMarabouOutput, c.output, logger), c.expected) << c.output;
    }
}

TEST(MarabouOutput, MissingAnswerLogsTheWholeOutputAtMinDetail) {
    // The output is logged as a single message with its line breaks intact, not line by line. At
    // NoDetail nothing is recorded.
    RecordingLogger logger(LoggingLevel::MinDetail);
    EXPECT_EQ(outcome(&parseMarabouOutput, "SAT\nx = 1", logger), noAnswer);
    EXPECT_EQ(logger.messages, std::vector<std::string>{"SAT\nx = 1"});
    RecordingLogger quiet(LoggingLevel::NoDetail);
    outcome(&parseMarabouOutput, "SAT", quiet);
    EXPECT_TRUE(quiet.messages.empty());
}

TEST(TestVerifierOutput, Table) {
    // Only the first line is looked at for the answer: "unsat" and lowercase "timeout" are
    // recognised, and anything else counts as SAT, even "Timeout" or an empty line. That is why ""
    // has no lines and is malformed, while "\n" gives an empty witness. All lines after a SAT
    // answer must be assignments, and unlike in Marabou's reader an empty one is an error. The
    // huge exponent 1e400000 is rejected as a number instead of being expanded.
    std::vector<Case> cases = {
        {"", "Malformed: No output lines"},
        {"\n", "SAT {}"},
        {"unsat\nnot an assignment", "UnSAT"},
        {"timeout\n", "Timeout"},
        {"Timeout\nx0 = 1\n", "SAT {x0: 1}"},
        {"sat\nx0 = 1\n\ny0 = 2\n", "Malformed: Could not split assignment line '' on '=' sign"},
        {"anything\nx0 = 1.5\ny0 = -2\n", "SAT {x0: 3/2, y0: -2}"},
        {"sat\nunsat\n", "Malformed: Could not split assignment line 'unsat' on '=' sign"},
        {"sat\nx = 1e400000\n", "Invalid number '1e400000'"},
    };
    for (const Case& c : cases) {
        RecordingLogger logger;
        EXPECT_EQ(outcome(&parseTestVerifierOutput, c.output, logger), c.expected) << c.output;
        // This reader logs nothing, even for malformed output.
        EXPECT_TRUE(logger.messages.empty());
    }
}

TEST(AssignmentLine, TrimsUnicodeBlanksAndQuotesTheLineUntrimmed) {
    // The bytes C2 A0 are a no-break space and E2 80 83 an em space, so trimming has to recognise
    // multibyte blanks on both sides of the name and the value, as well as the tab and the
    // carriage return. The literal is split before "1.5" because the digit 1 would otherwise be
    // read as part of the \x83 escape.
    auto [name, value] = parseAssignmentLine("\xC2\xA0\tx0\xE2\x80\x83= \xE2\x80\x83" "1.5\r");
    EXPECT_EQ(name, "x0");
    EXPECT_EQ(value, mpq_class(3, 2));
    // A name that merely contains a non-space multibyte character keeps it.
    EXPECT_EQ(parseAssignmentLine(" größe = 2 ").first, "größe");
    try {
        parseAssignmentLine("x0 1.5");
        // Reached only if the line is accepted; without this the test would pass when nothing is
        // thrown.
        ADD_FAILURE();
    } catch (const VerificationException& e) {
        EXPECT_EQ(show(e.error), "VerifierOutputMalformed Could not split assignment line 'x0 1.5' on '=' sign");
    }
}

}  // namespace
}  // namespace quorlan
