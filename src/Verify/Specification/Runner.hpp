#pragma once
// The verification runner: it reads a compiled verification folder back, checks the recorded
// resources, runs the verifier on the queries of every property position one process at a time,
// stopping as soon as a position is decided, and reports each outcome (result file, result line,
// witness files, error report with a reproducer) and each property's summary.

#include <gmpxx.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"
#include "Platform/ProgressBar.hpp"
#include "Syntax/Tensor.hpp"
#include "Verify/Specification.hpp"
#include "Verify/Specification/RunnerSupport.hpp"
#include "Verify/Specification/Status.hpp"
#include "Verify/Specification/VerifierSettings.hpp"

namespace quorlan {

class Logger;
class StdIO;

// Verifies every property position recorded in the folder's cache index, in index order. An
// unreadable or undecodable index or plan, altered or missing resources, a verifier that cannot be
// started and a number in a verifier's answer that cannot be read end the run with failure. A
// failed verifier run is reported and the run goes on with the next position. Falsified, errored
// and timed-out positions still return normally.
void verifySpecification(StdIO& console, Logger& logger, const VerifierSettings& settings,
                         const std::filesystem::path& folder);

// ---- Evaluation of one position ------------------------------------------------------------------

// What the evaluation of one position reads, and its run counter: the verifier runs of the
// position that ended without error.
struct EvaluationEnv {
    StdIO& console;
    Logger& logger;
    const VerifierSettings& settings;
    const std::filesystem::path& folder;
    platform::ProgressBar& bar;
    std::int64_t runs = 0;
};

// A failed verifier run: the query and why. Thrown by the evaluation; it ends the position.
struct QueryFailure {
    QueryMetaData query;
    VerificationError error;
};

// The negation flag of the deciding query set and that set's answer, its witness in the user's
// own variables.
using QueryOutcome = std::pair<bool, QueryResult<UserVariableAssignment>>;

// Evaluates the structure with early stopping: a disjunction stops at its first true child, a
// conjunction at its first false one, a query set at its first SAT answer; otherwise the last
// child decides. Throws QueryFailure for the first failed run.
QueryOutcome verifyQueryExpr(EvaluationEnv& env, const BooleanExpr<QuerySet<QueryMetaData>>& expr);

// ---- Reporting ---------------------------------------------------------------------------------------

// The one count a position adds to its property's statistics.
MultiPropertyStats propertyStatsContribution(const PropertyStatus& status);

// The file name of a witness variable: the name between double quotes, with a backslash before
// '"' and '\', named escapes for control characters, and the decimal code of any non-ASCII
// character; '/' is written \47 so that no name leaves the witness folder.
std::string witnessFileName(std::string_view name);

// The IDX bytes of a witness value: 64-bit floats (type 0x0E), each the nearest double of its
// exact value. Dimensions an IDX file cannot hold raise platform::IdxEncodeError before any
// element is built.
std::vector<std::uint8_t> witnessFileContents(const syntax::Tensor<mpq_class>& value);

// An argument as it can be pasted into a shell: unchanged when it holds only characters of
// [A-Za-z0-9_./=:,@%+-] (and is not empty), otherwise between single quotes.
std::string shellWord(std::string_view argument);

// Writes the result file, prints the result line, writes and prints a witness, reports a failed
// run on standard error with a reproducer when one helps; returns the position's contribution.
MultiPropertyStats reportPropertyStatus(StdIO& console, const VerifierSettings& settings,
                                        const std::filesystem::path& folder, const PropertyAddress& address,
                                        const PropertyStatus& status, std::mt19937_64& random);

// Copies the failing query and its networks into a new folder under the home folder's
// "reproducers" and returns the notice that says where it is and how to run it.
platform::Doc createReproducer(const VerifierSettings& settings, const std::filesystem::path& folder,
                               const QueryMetaData& query, std::mt19937_64& random);

// The property's counts, when it has two or more positions.
void printSummary(StdIO& console, const std::string& name, const MultiPropertyStats& stats);

}  // namespace quorlan
