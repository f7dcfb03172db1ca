/*
 * Turns the failures of a verifier run into text, in two forms. The show function gives a debug
 * form with string fields escaped as literals, while convertVerificationError builds the user's
 * message and decides whether a reproducer is worth writing. Both visit the VerificationError
 * variant with one handler for each alternative, so a new kind of error has to be handled in both
 * places. The remaining functions build the escapes, phrases and indented blocks that these two
 * put together.
 */
#include "Verify/Verifier/Core.hpp"

#include <initializer_list>
#include <utility>

#include "Platform/Overloaded.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/Misc.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

using platform::Doc;
using platform::hardline;
using platform::nest;
using platform::space;
using platform::text;

namespace {

// The pieces one after another. (Built by appending: GCC 12 warns wrongly on literal + string.)
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
}

}  // namespace

// The base class is initialised before text_, so the message has already copied the text when it
// is moved into the member.
InvalidVerifierNumber::InvalidVerifierNumber(std::string text)
    : UnrecoverableError(concat({"Invalid number '", text, "'"})), text_(std::move(text)) {}

std::string showStringLiteral(std::string_view input) {
    // The code point is the index, so the order must follow codes 0 to 31: code 10 gives \n and
    // code 27 gives \ESC.
    static const char* const controlNames[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "a",
                                               "b",   "t",   "n",   "v",   "f",   "r",   "SO",  "SI",
                                               "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                               "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    std::vector<std::uint32_t> points = platform::codePoints(input);
    std::string out = "\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        std::uint32_t c = points[i];
        // A byte that is not part of a character stands for the replacement character.
        if (c > 0x10FFFF) c = 0xFFFD;
        // Zero stands for the end of the text; it is neither 'H' nor a digit, so no separator is
        // added after a final escape.
        std::uint32_t next = i + 1 < points.size() ? points[i + 1] : 0;
        if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c < 0x20) {
            out += '\\';
            out += controlNames[c];
            // Without the separator, code 14 followed by 'H' would read as \SOH, which is code 1;
            // the output is \SO\&H instead.
            if (c == 14 && next == 'H') out += "\\&";
        } else if (c == 0x7F) {
            out += "\\DEL";
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '\\';
            out += std::to_string(c);
            // Decimal escapes have no fixed length, so a digit after one would be read as part of
            // it: "é1" becomes \233\&1, not \2331.
            if (next >= '0' && next <= '9') out += "\\&";
        }
    }
    return out + "\"";
}

std::string show(const VerificationError& error, int precedence) {
    auto withField = [precedence](const std::string& name, const std::string& field) {
        std::string shown = concat({name, " ", field});
        // Precedence 11 marks an argument position, where a name with a field needs parentheses.
        // VerifierTimedOut has no field and does not go through this helper, so it stays bare at
        // any precedence.
        return precedence >= 11 ? concat({"(", shown, ")"}) : shown;
    };
    return std::visit(
        platform::Overloaded{
            [&](const UnsupportedMultipleNetworks& e) {
                std::string list = "[";
                for (const MetaNetworkEntry& entry : e.entries) {
                    // The opening bracket already makes the size 1, so a larger size means an
                    // entry came before and a comma is due.
                    if (list.size() > 1) list += ',';
                    list += show(entry);
                }
                list += ']';
                return withField("UnsupportedMultipleNetworks", list);
            },
            [&](const VerifierTerminatedByOS& e) {
                std::string number = std::to_string(e.signal);
                // A negative number gets parentheses of its own, whatever the precedence: -9 gives
                // VerifierTerminatedByOS (-9), while 9 gives VerifierTerminatedByOS 9.
                return withField("VerifierTerminatedByOS", e.signal < 0 ? concat({"(", number, ")"}) : number);
            },
            [&](const VerifierError& e) { return withField("VerifierError", showStringLiteral(e.text)); },
            [&](const VerifierOutputMalformed& e) {
                return withField("VerifierOutputMalformed", platform::layoutAsText(e.detail));
            },
            [&](const VerifierIncompleteWitness& e) {
                std::string list = "[";
                for (const std::string& name : e.names) {
                    if (list.size() > 1) list += ',';
                    list += showStringLiteral(name);
                }
                // The names come from a std::set, so they are listed in sorted order without
                // duplicates. These parentheses belong to the field; withField may add an outer
                // pair.
                return withField("VerifierIncompleteWitness", concat({"(fromList ", list, "])"}));
            },
            [](const VerifierTimedOut&) { return std::string("VerifierTimedOut"); },
        },
        error);
}

namespace {

std::string verifierName(VerifierID verifier) { return show(verifier); }

// "Marabou verifier".
std::string verifierPhrase(VerifierID verifier) { return concat({verifierName(verifier), " verifier"}); }

Doc quoted(const std::string& item) { return text(concat({"'", item, "'"})); }

Doc words(const std::vector<std::string>& pieces) {
    std::vector<Doc> docs;
    for (const std::string& piece : pieces) docs.push_back(text(piece));
    return hsep(docs);
}

// The lines of a text, one under the other; a final line feed opens no further line.
Doc linesBlock(const std::string& content) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        lines.push_back(content.substr(start, end - start));
        // Steps over the line feed. After a last line without one, start ends up past the size and
        // the loop stops. "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a".
        start = end + 1;
    }
    Doc block;
    for (std::size_t i = 0; i < lines.size(); ++i) block += (i > 0 ? hardline() : Doc()) + text(lines[i]);
    return block;
}

// Signals 4 (SIGILL) and 9 (SIGKILL) get a specific explanation. The Linux out-of-memory killer
// sends SIGKILL, but so can other processes, hence the hedged wording.
Doc signalExplanation(VerifierID verifier, std::int64_t signal) {
    switch (signal) {
        case 4:
            return words({"This is an `Illegal Instruction` error and indicates a bug in the",
                          verifierPhrase(verifier), "itself"});
        case 9:
            return words({"This is often (but not always) a result of the", verifierPhrase(verifier),
                          "running out of memory."});
        default:
            return text("Please consult the manual on Unix signals to work out what this means.");
    }
}

}  // namespace

Doc basicExitFailureMessage(VerifierID verifier, std::int64_t signal) {
    return words({verifierName(verifier), "was killed with the signal"}) + space() +
           quoted(std::to_string(signal)) + text(".");
}

Doc multipleNetworksDetail(const std::vector<std::string>& networkNames) {
    std::vector<std::pair<std::string, std::int64_t>> repeated = findDuplicates(networkNames);
    Doc lines;
    if (repeated.empty()) {
        // Each entry brings its own leading line break, which the nest(2) below indents, so the
        // heading needs no break after it.
        for (const std::string& name : networkNames) lines += hardline() + text("the network ") + quoted(name);
        return text("multiple networks. This property involves:") + nest(2, lines);
    }
    // Here the counts matter: for the names f and f the message lists "the network 'f' 2 times".
    for (const auto& [name, count] : repeated) {
        lines += hardline() + text("the network ") + quoted(name) + text(concat({" ", std::to_string(count), " times"}));
    }
    return text("multiple applications of the same network. This property applies:") + nest(2, lines);
}

VerificationErrorAction convertVerificationError(const Verifier& record, const QueryAddress& address,
                                                 const VerificationError& error) {
    VerifierID verifier = record.verifierID;
    return std::visit(
        platform::Overloaded{
            [&](const UnsupportedMultipleNetworks& e) {
                // Names are copied in order with repeats kept, because multipleNetworksDetail
                // tells the two cases apart by those repeats.
                std::vector<std::string> names;
                for (const MetaNetworkEntry& entry : e.entries) names.push_back(entry.metaNetworkEntryName);
                Doc heading = words({"The", verifierPhrase(verifier), "currently doesn't support properties that involve"});
                // The heading stops at "involve" and the detail starts with "multiple", so the two
                // must keep reading as one sentence. No reproducer is offered here, nor for a
                // time-out; the other four errors ask for one.
                return VerificationErrorAction{false, heading + space() + multipleNetworksDetail(names)};
            },
            [&](const VerifierTerminatedByOS& e) {
                return VerificationErrorAction{
                    true, basicExitFailureMessage(verifier, e.signal) + space() + signalExplanation(verifier, e.signal)};
            },
            [&](const VerifierError& e) {
                Doc heading = words({"while verifying query", std::to_string(address.second), "of property"}) + space() +
                              quoted(prettyPropertyAddress(address.first)) + space() +
                              words({"the", verifierPhrase(verifier), "threw the error:"});
                // The first break ends the heading's line and the nested one leaves a blank line.
                // The verifier's text then follows, with the breaks made by linesBlock inside the
                // nest, so all its lines are indented by two.
                return VerificationErrorAction{true, heading + hardline() + nest(2, hardline() + linesBlock(e.text))};
            },
            [&](const VerifierOutputMalformed& e) {
                return VerificationErrorAction{
                    true, text(concat({"Unexpected output from the ", verifierPhrase(verifier), "."})) + space() + e.detail};
            },
            [&](const VerifierIncompleteWitness& e) {
                Doc heading = words({"The witness provided from the", verifierPhrase(verifier), "was incomplete.",
                                     "In particular, values for the following variables were not provided:"});
                Doc names = prettySet([](const std::string& name) { return text(name); }, e.names);
                return VerificationErrorAction{true, heading + lineIndent(names)};
            },
            [](const VerifierTimedOut&) { return VerificationErrorAction{false, text("Verification timed out")}; },
        },
        error);
}

}  // namespace quorlan
