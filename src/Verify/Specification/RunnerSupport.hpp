#pragma once
// What the verification runner counts and prints besides the verifiers' answers: the statistics
// of a property's positions, the fixed texts of its output, and a few small utilities.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quorlan {

// The numbers of a property's positions that were verified, falsified, timed out or stopped by an
// error.
struct MultiPropertyStats {
    std::int64_t numberVerified = 0;
    std::int64_t numberFalsified = 0;
    std::int64_t numberTimedOut = 0;
    std::int64_t numberErrored = 0;

    friend bool operator==(const MultiPropertyStats&, const MultiPropertyStats&) = default;
};

// Field by field, the sum; the default record (all zero) is the identity.
MultiPropertyStats operator+(const MultiPropertyStats& a, const MultiPropertyStats& b);
// The sum of all; all zero for an empty list.
MultiPropertyStats sumStats(const std::vector<MultiPropertyStats>& stats);

// ---- Texts ------------------------------------------------------------------------------------------
// Documents are made from these with platform::text; a "\n" inside becomes a hard line break.

namespace runner_text {
// On standard output, followed by a line break, before the first property.
inline constexpr std::string_view verifyingProperties = "Verifying properties:";
// The per-property output.
inline constexpr std::string_view verifyingProperty = "Verifying property";
inline constexpr std::string_view trivial = "(trivial)";
// The result line.
inline constexpr std::string_view resultPrefix = "    result: ";
inline constexpr std::string_view provedNo = "proved no";
inline constexpr std::string_view foundA = "found a";
inline constexpr std::string_view foundNo = "found no";
inline constexpr std::string_view witness = "witness";
inline constexpr std::string_view counterexample = "counterexample";
inline constexpr std::string_view exists = "exists";  // printed after a space
inline constexpr std::string_view timedOut = "timed out";
inline constexpr std::string_view errored = "errored";
inline constexpr std::string_view dash = "-";
// Debug messages.
inline constexpr std::string_view verifyingQuery = "Verifying query";
inline constexpr std::string_view runningCommand = "Running verification command: ";
inline constexpr std::string_view commandStatus = "Command status:";
inline constexpr std::string_view commandStdout = "Command stdout:";
inline constexpr std::string_view commandStderr = "Command stderr:";
inline constexpr std::string_view queryUnSat = "Query is UnSAT\n";
inline constexpr std::string_view querySatWithWitness = "Query is SAT (witness provided)\n";
inline constexpr std::string_view querySatWithoutWitness = "Query is SAT (no witness)\n";
// Reports of plan files and resources.
inline constexpr std::string_view unableToReadPlan = "Unable to read the verification plan from file";
inline constexpr std::string_view unableToDecodePlan = "Unabled to decode verification plan from file";
inline constexpr std::string_view error = "error:";
inline constexpr std::string_view resourceError = "Resource error:";
// The notice of a written reproducer.
inline constexpr std::string_view reproducerCreated = "A reproducer has been created at:";
inline constexpr std::string_view reproducerRun = "which can be run using:";
inline constexpr std::string_view reproducerError = "\nError: ";
// The layout of the summary.
inline constexpr std::string_view slash = "/";
inline constexpr std::string_view colon = ":";
inline constexpr std::string_view indentation = "  ";
// The progress bar's label and count.
inline constexpr std::string_view progressLabelStart = "  ";
inline constexpr std::string_view progressIndexSeparator = "!";
inline constexpr std::string_view progressQueries = " queries";
inline constexpr std::string_view empty = "";
}  // namespace runner_text

// ---- Utilities --------------------------------------------------------------------------------------

// The number of characters (code points) of a UTF-8 text.
std::int64_t codePointLength(std::string_view text);

// The length of the pair's first component, in characters; the summary's column width is the
// greatest of them plus one.
template <class T>
std::int64_t firstComponentLength(const std::pair<std::string, T>& pair) {
    return codePointLength(pair.first);
}

// The greatest element; an empty list throws UnrecoverableError.
std::int64_t maximumOf(const std::vector<std::int64_t>& values);

// The integer in decimal.
std::string decimalText(std::int64_t value);

// "<done>/<total> queries".
std::string progressCount(std::int64_t done, std::int64_t total);

// A new generator for the caller, seeded from the system's random device; no state is shared.
std::mt19937_64 freshRandomGenerator();

// The sum of the counts; 0 for none.
std::int64_t integerSum(const std::vector<std::int64_t>& counts);

// The result of the file read, or the input/output error it raised; other failures pass on.
template <class Read>
auto catchIOError(Read&& read) -> std::variant<std::invoke_result_t<Read&>, std::filesystem::filesystem_error> {
    using Result = std::variant<std::invoke_result_t<Read&>, std::filesystem::filesystem_error>;
    try {
        return Result(std::in_place_index<0>, read());
    } catch (const std::filesystem::filesystem_error& error) {
        return Result(std::in_place_index<1>, error);
    }
}

}  // namespace quorlan
