#pragma once

// How a verifier is described to the rest of the system (the `Verifier` record), what its answer
// carries (the raw witness), how one verifier run can fail (the verification errors with their
// debug form), and the messages, with the decision whether a reproducer is worth writing, that the
// user sees for those failures.

#include <gmpxx.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Platform/Doc.hpp"
#include "Prelude/Failure.hpp"
#include "Verify/Core.hpp"
#include "Verify/CoreRecords.hpp"
#include "Verify/QueryFormat/Core.hpp"
#include "Verify/Verifier/VerifierID.hpp"

namespace quorlan {

class Logger;

// The witness of a satisfiable answer: the value of each query variable, keyed by its name as the
// verifier printed it.
struct QueryVariableAssignment {
    std::map<std::string, mpq_class> values;
};

// The ways one verifier run can fail. The query applies several networks (the whole meta-network,
// in order) and the verifier cannot take that.
struct UnsupportedMultipleNetworks {
    std::vector<MetaNetworkEntry> entries;
};
// The process was ended by the signal (a positive number).
struct VerifierTerminatedByOS {
    std::int64_t signal = 0;
};
// The process exited with a failure status; the text it left (its standard error, or its standard
// output when that was empty).
struct VerifierError {
    std::string text;
};
// The standard output could not be read; what was expected.
struct VerifierOutputMalformed {
    platform::Doc detail;
};
// The witness lacks the values of these query variables.
struct VerifierIncompleteWitness {
    std::set<std::string> names;
};
// The verifier reported that it ran out of time.
struct VerifierTimedOut {};

using VerificationError = std::variant<UnsupportedMultipleNetworks, VerifierTerminatedByOS, VerifierError,
                                       VerifierOutputMalformed, VerifierIncompleteWitness, VerifierTimedOut>;

// The channel through which the output parsers raise a verification error; the runner catches it
// for each query.
struct VerificationException {
    VerificationError error;
};

// A value in a verifier's output that is not a number. It ends the run; the runner that knows the
// verifier and the query rewords it, and anywhere else it reads "Invalid number '<text>'".
class InvalidVerifierNumber : public UnrecoverableError {
public:
    explicit InvalidVerifierNumber(std::string text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// One verifier: which it is, the query format it reads, the file name of its executable, the
// arguments of one run (before the user's extra arguments) from the query's meta-network and the
// query file, and the reader of the standard output of a run that exited with success. The reader
// gives UnSAT or SAT with a witness, or raises VerificationException.
struct Verifier {
    VerifierID verifierID;
    QueryFormatID verifierQueryFormatID;
    std::string verifierExecutableName;
    std::vector<std::string> (*prepareArgs)(const std::vector<MetaNetworkEntry>& metaNetwork,
                                            const std::string& queryFile);
    QueryResult<QueryVariableAssignment> (*parseOutput)(Logger& logger, std::string_view output);
    bool supportsMultipleNetworkApplications;
};

// The debug form: the constructor name and its field, as in VerifierTerminatedByOS (-9),
// VerifierError "boom\n" or VerifierIncompleteWitness (fromList ["x","y"]); parenthesised when it
// stands as an argument (precedence 11) and has a field.
std::string show(const VerificationError& error, int precedence = 0);

// A text as a double-quoted string literal: a backslash before '"' and '\\', the named escapes of
// control characters (\n, \NUL, \DEL, ...), and the decimal code of any other non-ASCII character,
// with \& where a following digit (or an H after \SO) would otherwise join the escape.
std::string showStringLiteral(std::string_view text);

struct VerificationErrorAction {
    bool reproducerIsUseful = false;
    platform::Doc verificationErrorMessage;
};

// "<N> was killed with the signal '<s>'."
platform::Doc basicExitFailureMessage(VerifierID verifier, std::int64_t signal);

// The message for the error of a verifier run on the query, and whether a reproducer helps. Of the
// verifier only its identifier is read.
VerificationErrorAction convertVerificationError(const Verifier& verifier, const QueryAddress& address,
                                                 const VerificationError& error);

// Why a verifier without multiple network applications cannot take a query whose meta-network
// applies these networks (their names in meta-network order): the repeated names with their
// counts, or, when no name repeats, every application.
platform::Doc multipleNetworksDetail(const std::vector<std::string>& networkNames);

}  // namespace quorlan
