/*
 * Builds the command line for Marabou and reads its standard output back into a query result. The
 * output is cut into lines, the first verdict line decides between UnSAT, a time-out and SAT, and
 * for SAT the assignment lines after the two markers become the witness. Unusable output raises
 * VerificationException, but a value that is not a number raises InvalidVerifierNumber. The record
 * at the end ties these functions to the verifier's identifier and query format.
 */
#include "Verify/Verifier/Marabou.hpp"

#include <cstdint>

#include "Platform/Exceptions.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/Failure.hpp"
#include "Prelude/Number.hpp"

namespace quorlan {

// The lines are views into the output, so its buffer must outlive them. Empty lines in the middle
// are kept, and a final line feed adds no extra one.
std::vector<std::string_view> outputLines(std::string_view output) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string_view::npos) end = output.size();
        lines.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

namespace {

// ASCII blanks and the Unicode space separators.
bool isSpace(std::uint32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `at` and its length; an ill-formed byte counts as one non-space.
std::pair<std::uint32_t, std::size_t> decodeAt(std::string_view s, std::size_t at) {
    std::size_t length = platform::utf8CharLength(s, at);
    // A length of 1 keeps the loops in trim moving past a byte that starts no valid character.
    if (length == 0) return {0xFFFD, 1};
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + i])); };
    switch (length) {
        case 1: return {byte(0), 1};
        // The bytes C2 A0 give (2 << 6) | 0x20 = 0xA0, the no-break space, which isSpace accepts.
        case 2: return {((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F), 2};
        case 3: return {((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F), 3};
        default:
            return {((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F),
                    4};
    }
}

std::string_view trim(std::string_view s) {
    std::size_t start = 0;
    while (start < s.size()) {
        auto [c, length] = decodeAt(s, start);
        if (!isSpace(c)) break;
        start += length;
    }
    // Scan forward to find where the trailing run of spaces begins.
    std::size_t end = start, at = start;
    while (at < s.size()) {
        auto [c, length] = decodeAt(s, at);
        at += length;
        // The end moves only past non-spaces, so inner blanks stay: " a b " has start 1 and end 4,
        // giving "a b". Text made only of blanks gives an empty view.
        if (!isSpace(c)) end = at;
    }
    return s.substr(start, end - start);
}

platform::Doc quotedLine(std::string_view line) {
    std::string quoted = "'";
    quoted += line;
    quoted += '\'';
    return platform::text(quoted);
}

[[noreturn]] void malformed(platform::Doc detail) {
    throw VerificationException{VerifierOutputMalformed{std::move(detail)}};
}

}  // namespace

std::pair<std::string, mpq_class> parseAssignmentLine(std::string_view line) {
    std::size_t eq = line.find('=');
    // Exactly one '=' is required; a second would leave the split between name and value
    // ambiguous.
    if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos) {
        malformed(platform::text("Could not split assignment line") + platform::space() +
                  quotedLine(line) + platform::space() + platform::text("on '=' sign"));
    }
    std::string name(trim(line.substr(0, eq)));
    std::string valueText(trim(line.substr(eq + 1)));
    try {
        return {std::move(name), readFloatAsRational(valueText)};
    } catch (const UnrecoverableError&) {
        // The rethrown error carries the trimmed text that failed. It is not a
        // VerificationException, so handlers for that type do not catch it.
        throw InvalidVerifierNumber(valueText);
    }
}

QueryResult<QueryVariableAssignment> parseMarabouOutput(Logger& logger, std::string_view output) {
    std::vector<std::string_view> lines = outputLines(output);
    std::size_t result = 0;
    // Whole lines are compared, with case, so "unsat" is not taken for "sat" and words inside a
    // longer log line do not count.
    while (result < lines.size() && lines[result] != "sat" && lines[result] != "unsat" && lines[result] != "Timeout") {
        ++result;
    }
    if (result == lines.size()) {
        logDebugM(logger, LoggingLevel::MinDetail, [&] { return platform::text(output); });
        malformed(platform::text("Cannot find 'sat', 'unsat' or 'timeout'"));
    }
    if (lines[result] == "Timeout") throw VerificationException{VerifierTimedOut{}};
    if (lines[result] == "unsat") return QueryResult<QueryVariableAssignment>::UnSAT();

    std::vector<std::string_view> rest;
    for (std::size_t i = result + 1; i < lines.size(); ++i) {
        // An empty line has no '=', so parseAssignmentLine would reject it; such lines are dropped
        // first.
        if (!lines[i].empty()) rest.push_back(lines[i]);
    }
    std::size_t inputMarker = rest.size(), outputMarker = rest.size();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // The value rest.size() means not found yet, so the first occurrence of each marker is the
        // one kept.
        if (inputMarker == rest.size() && rest[i] == "Input assignment:") inputMarker = i;
        if (outputMarker == rest.size() && rest[i] == "Output:") outputMarker = i;
    }
    if (inputMarker == rest.size() || outputMarker == rest.size()) {
        malformed(platform::text("Could not find strings 'Input assignment:' and 'Output:'"));
    }

    QueryVariableAssignment witness;
    auto read = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            auto [name, value] = parseAssignmentLine(rest[i]);
            // When a name occurs twice, the later line wins, and output lines are read after input
            // lines.
            witness.values.insert_or_assign(std::move(name), std::move(value));
        }
    };
    // If "Output:" comes first, this read is skipped, and the next one fails on the "Input
    // assignment:" line, which has no '='.
    if (inputMarker < outputMarker) read(inputMarker + 1, outputMarker);
    read(outputMarker + 1, rest.size());
    return QueryResult<QueryVariableAssignment>::SAT(std::move(witness));
}

std::vector<std::string> prepareArgs(const std::vector<MetaNetworkEntry>& metaNetwork, const std::string& queryFile) {
    // Exactly one entry is needed, as only the front network's file is passed on; this matches the
    // record's false for multiple applications.
    if (metaNetwork.size() != 1) {
        platform::developerError(platform::text("Should have caught unsupported multiple network applications earlier"));
    }
    return {metaNetwork.front().metaNetworkEntryInfo.networkFilepath, queryFile};
}

const Verifier marabouVerifier{
    VerifierID::Marabou, QueryFormatID::MarabouQueries, "Marabou", &prepareArgs, &parseMarabouOutput, false,
};

}  // namespace quorlan
