/*
 * Pins the user-facing text and the follow-up decision for each kind of verification error,
 * together with the verifier records the errors refer to. An error goes through
 * convertVerificationError with a verifier record and a query address, and comes back as a
 * laid-out message plus a flag saying whether a reproducer is worth writing. The show tests cover
 * a second, constructor-like rendering of the same errors, used here to label failing cases. The
 * last test checks how each record builds its command-line arguments and which network lists it
 * refuses.
 */
#include "Verify/Verifier/Core.hpp"
#include "Verify/Verifier.hpp"

#include <gtest/gtest.h>

#include "Platform/Exceptions.hpp"

#include <string>
#include <vector>

namespace quorlan {
namespace {

using platform::layoutAsText;

const Verifier& marabouVerifier() { return verifiers(VerifierID::Marabou); }

// The file defaults to one shared name, so entries made with different names still point at the
// same network file unless a test passes another. The type is fixed, since the expected texts here
// depend on names and files only.
MetaNetworkEntry entry(const std::string& name, const std::string& file = "net.onnx") {
    NetworkType type{NetworkTensorType{NetworkBaseType::NetworkRatType, {1}},
                     NetworkTensorType{NetworkBaseType::NetworkRatType, {2}}};
    return MetaNetworkEntry{name, NetworkContextInfo{file, type}};
}

// The indices are appended to the property name with '!', so query(3, {1}) is reported as query 3
// of property 'robust!1'.
QueryAddress query(std::int64_t number, std::vector<std::int64_t> indices = {}) {
    return {PropertyAddress{0, "robust", std::move(indices)}, number};
}

// Drops the reproducer flag, so tests that check that flag call convertVerificationError
// themselves.
std::string message(VerifierID verifier, const VerificationError& error, const QueryAddress& address = query(1)) {
    return layoutAsText(convertVerificationError(verifiers(verifier), address, error).verificationErrorMessage);
}

TEST(VerificationErrorMessage, SignalsUnderBothVerifiers) {
    struct Case {
        VerifierID verifier;
        std::int64_t signal;
        std::string expected;
    };
    // Signals 9 and 4 have explanations of their own, while 11 stands for the rest, which get the
    // pointer to the manual. The verifier's name appears both in the opening sentence and inside
    // the explanations for 9 and 4.
    for (const Case& c : {
             Case{VerifierID::Marabou, 9,
                  "Marabou was killed with the signal '9'. This is often (but not always) a result of the Marabou "
                  "verifier running out of memory."},
             Case{VerifierID::TestVerifier, 4,
                  "TestVerifier was killed with the signal '4'. This is an `Illegal Instruction` error and indicates "
                  "a bug in the TestVerifier verifier itself"},
             Case{VerifierID::TestVerifier, 11,
                  "TestVerifier was killed with the signal '11'. Please consult the manual on Unix signals to work "
                  "out what this means."},
         }) {
        // The message is one long line: no group may break it.
        EXPECT_EQ(message(c.verifier, VerifierTerminatedByOS{c.signal}), c.expected);
        EXPECT_TRUE(convertVerificationError(verifiers(c.verifier), query(1), VerifierTerminatedByOS{c.signal}).reproducerIsUseful);
    }
    // The basic message is the opening sentence alone, without the memory hint that the full
    // conversion adds for signal 9.
    EXPECT_EQ(layoutAsText(basicExitFailureMessage(VerifierID::Marabou, 9)), "Marabou was killed with the signal '9'.");
}

TEST(VerificationErrorMessage, VerifierErrorTextIsABlockOfLines) {
    struct Case {
        std::string text;
        std::string block;
    };
    // The heading ends its own line and each expected block starts with another newline, so an
    // empty line separates the two. With empty error text only that separation remains.
    std::string heading = "while verifying query 3 of property 'robust!1' the TestVerifier verifier threw the error:\n";
    // A final newline in the verifier's text adds no extra line: "boom\nbang\n" becomes two
    // indented lines. An empty line in the middle is kept but gets no indentation, so "a\n\nb"
    // leaves no trailing blanks.
    for (const Case& c : {Case{"boom\nbang\n", "\n  boom\n  bang"}, Case{"boom", "\n  boom"},
                          Case{"a\n\nb", "\n  a\n\n  b"}, Case{"", "\n"}}) {
        EXPECT_EQ(message(VerifierID::TestVerifier, VerifierError{c.text}, query(3, {1})), heading + c.block)
            << c.text;
    }
}

TEST(VerificationErrorMessage, OtherErrorsAndReproducerDecisions) {
    EXPECT_EQ(message(VerifierID::Marabou,
                      VerifierOutputMalformed{platform::text("Cannot find 'sat', 'unsat' or 'timeout'")}),
              "Unexpected output from the Marabou verifier. Cannot find 'sat', 'unsat' or 'timeout'");
    // The names are given as y, x and listed as x, y, so the message does not depend on the order
    // in which missing variables were found.
    EXPECT_EQ(message(VerifierID::Marabou, VerifierIncompleteWitness{{"y", "x"}}),
              "The witness provided from the Marabou verifier was incomplete. In particular, values for the "
              "following variables were not provided:\n  { x\n  ; y\n  }");
    // A timeout reads the same for every verifier, does not name it, and is not worth a
    // reproducer.
    for (VerifierID verifier : allVerifierIDs()) {
        auto action = convertVerificationError(verifiers(verifier), query(1), VerifierTimedOut{});
        EXPECT_EQ(layoutAsText(action.verificationErrorMessage), "Verification timed out");
        EXPECT_FALSE(action.reproducerIsUseful);
    }
    for (const VerificationError& error :
         std::vector<VerificationError>{VerifierTerminatedByOS{6}, VerifierError{"x"},
                                        VerifierOutputMalformed{platform::text("d")}, VerifierIncompleteWitness{{"x"}}}) {
        EXPECT_TRUE(convertVerificationError(marabouVerifier(), query(1), error).reproducerIsUseful) << show(error);
    }
}

TEST(VerificationErrorMessage, UnsupportedMultipleNetworks) {
    for (VerifierID verifier : allVerifierIDs()) {
        // Entries are listed in the order given, g before f, without sorting. The loop also covers
        // TestVerifier, whose record does support multiple applications: the conversion words the
        // error it is handed and does not consult that flag.
        auto action = convertVerificationError(verifiers(verifier), query(1),
                                               UnsupportedMultipleNetworks{{entry("g"), entry("f")}});
        EXPECT_FALSE(action.reproducerIsUseful);
        EXPECT_EQ(layoutAsText(action.verificationErrorMessage),
                  "The " + show(verifier) + " verifier currently doesn't support properties that involve multiple "
                  "networks. This property involves:\n  the network 'g'\n  the network 'f'");
    }
}

TEST(VerificationErrorMessage, MultipleNetworkDetail) {
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    };
    // One repeated name is enough to switch to the wording about repeated applications, which then
    // lists only the repeated networks with their counts: in f, g, f the single g is left out.
    // Without repeats, all names are listed in the given order.
    for (const Case& c : {
             Case{{"f", "g", "f"}, "multiple applications of the same network. This property applies:\n"
                                   "  the network 'f' 2 times"},
             Case{{"g", "f"}, "multiple networks. This property involves:\n  the network 'g'\n  the network 'f'"},
             Case{{"f", "f", "g", "g", "g"}, "multiple applications of the same network. This property applies:\n"
                                             "  the network 'f' 2 times\n  the network 'g' 3 times"},
         }) {
        EXPECT_EQ(layoutAsText(multipleNetworksDetail(c.names)), c.expected);
    }
}

TEST(VerificationErrorShow, OneCasePerConstructor) {
    struct Case {
        VerificationError error;
        int precedence;
        std::string expected;
    };
    // Precedence 11 puts parentheses around a constructor that has an argument, while
    // VerifierTimedOut has none and stays bare. A negative signal is parenthesised even at
    // precedence 0. The network entries are built with show itself, so this table fixes the list
    // syntax around them and not their own format.
    for (const Case& c : std::vector<Case>{
             {UnsupportedMultipleNetworks{{entry("f"), entry("g", "b.onnx")}}, 11,
              "(UnsupportedMultipleNetworks [" + show(entry("f")) + "," + show(entry("g", "b.onnx")) + "])"},
             {VerifierTerminatedByOS{9}, 0, "VerifierTerminatedByOS 9"},
             {VerifierTerminatedByOS{-9}, 0, "VerifierTerminatedByOS (-9)"},
             {VerifierTerminatedByOS{9}, 11, "(VerifierTerminatedByOS 9)"},
             {VerifierError{"boom\nbang\n"}, 0, "VerifierError \"boom\\nbang\\n\""},
             {VerifierOutputMalformed{platform::text("No output lines")}, 0, "VerifierOutputMalformed No output lines"},
             {VerifierIncompleteWitness{{"y", "x"}}, 0, "VerifierIncompleteWitness (fromList [\"x\",\"y\"])"},
             {VerifierTimedOut{}, 11, "VerifierTimedOut"},
         }) {
        EXPECT_EQ(show(c.error, c.precedence), c.expected);
    }
}

TEST(VerificationErrorShow, StringLiteralEscapes) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Characters outside ASCII become decimal code points, so ö is \246 and ß is \223. The empty
    // escape \& appears where the next character would change the meaning: \233 before the digit
    // 1, and \SO before H, which would otherwise read as \SOH. The input literal is split before
    // "A" because A is a hex digit and would be absorbed into \x0E. The explicit length 5 is
    // needed because that text starts with a NUL, where a plain C string would end.
    for (const Case& c : std::vector<Case>{
             {"x", "\"x\""},
             {"größe", "\"gr\\246\\223e\""},
             {"x'", "\"x'\""},
             {"a\"b\\c", "\"a\\\"b\\\\c\""},
             {"é1", "\"\\233\\&1\""},
             {"\x0EH\x0E" "A", "\"\\SO\\&H\\SOA\""},
             {std::string("\0\a\t\x1B\x7F", 5), "\"\\NUL\\a\\t\\ESC\\DEL\""},
             {"a/b", "\"a/b\""},
         }) {
        EXPECT_EQ(showStringLiteral(c.text), c.expected) << c.text;
    }
}

TEST(Verifiers, RecordsAndTheirArguments) {
    // Each record must carry the ID it is looked up by, or messages would name the wrong verifier.
    for (VerifierID verifier : allVerifierIDs()) EXPECT_EQ(verifiers(verifier).verifierID, verifier);
    const Verifier& marabou = verifiers(VerifierID::Marabou);
    const Verifier& test = verifiers(VerifierID::TestVerifier);
    EXPECT_EQ(marabou.verifierQueryFormatID, QueryFormatID::MarabouQueries);
    EXPECT_EQ(marabou.verifierExecutableName, "Marabou");
    EXPECT_FALSE(marabou.supportsMultipleNetworkApplications);
    EXPECT_EQ(test.verifierQueryFormatID, QueryFormatID::VNNLibQueries);
    EXPECT_EQ(test.verifierExecutableName, "testVerifier");
    EXPECT_TRUE(test.supportsMultipleNetworkApplications);

    // The network file comes first and the query file second for both verifiers.
    std::vector<std::string> expected = {"net.onnx", "q.txt"};
    EXPECT_EQ(marabou.prepareArgs({entry("f")}, "q.txt"), expected);
    EXPECT_EQ(test.prepareArgs({entry("f")}, "q.txt"), expected);
    // The test verifier is given the first entry's file, which may hold every network.
    EXPECT_EQ(test.prepareArgs({entry("f"), entry("g", "other.tnet")}, "q.txt"), expected);

    // Returns the text of the DeveloperError, or "no error" when the action completes, so a
    // missing throw shows up as a readable mismatch. Other exception types pass through and fail
    // the test.
    auto developerErrorText = [](auto&& action) {
        try {
            action();
        } catch (const platform::DeveloperError& e) {
            return platform::layoutAsText(e.doc());
        }
        return std::string("no error");
    };
    std::string unsupported = "Should have caught unsupported multiple network applications earlier";
    EXPECT_EQ(developerErrorText([&] { marabou.prepareArgs({}, "q.txt"); }), unsupported);
    // Marabou takes exactly one entry. Both entries here share the file net.onnx, so it is the
    // number of entries that counts, not the number of distinct files. The test verifier refuses
    // only the empty list, where there is no first entry to take a file from.
    EXPECT_EQ(developerErrorText([&] { marabou.prepareArgs({entry("f"), entry("g")}, "q.txt"); }), unsupported);
    EXPECT_EQ(developerErrorText([&] { test.prepareArgs({}, "q.txt"); }), unsupported);
}

}  // namespace
}  // namespace quorlan
