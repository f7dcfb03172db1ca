/*
 * Checks that verifier IDs convert consistently to and from names and numbers, and that stepping
 * or converting outside the enumeration raises a DeveloperError.
 */
#include "Verify/Verifier/VerifierID.hpp"

#include <gtest/gtest.h>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

TEST(VerifierID, NamesReaderAndOrder) {
    EXPECT_EQ(show(VerifierID::Marabou), "Marabou");
    // show writes lists without a blank after the comma, whereas pretty puts one there.
    EXPECT_EQ(show(std::vector<VerifierID>{VerifierID::Marabou, VerifierID::TestVerifier}), "[Marabou,TestVerifier]");
    EXPECT_EQ(platform::layoutAsText(pretty(VerifierID::TestVerifier)), "TestVerifier");
    EXPECT_EQ(platform::layoutAsText(pretty(allVerifierIDs())), "[Marabou, TestVerifier]");
    EXPECT_LT(VerifierID::Marabou, VerifierID::TestVerifier);

    struct Case {
        std::string text;
        std::optional<VerifierID> expected;
    };
    // The reader wants the exact name: other case, surrounding blanks or parentheses give nullopt
    // instead of an exception.
    const Case cases[] = {
        {"Marabou", VerifierID::Marabou}, {"TestVerifier", VerifierID::TestVerifier},
        {"marabou", std::nullopt},        {" Marabou", std::nullopt},
        {"(Marabou)", std::nullopt},      {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readVerifierID(c.text), c.expected) << "'" << c.text << "'";
}

TEST(VerifierID, EnumerationBounds) {
    EXPECT_EQ(succ(VerifierID::Marabou), VerifierID::TestVerifier);
    EXPECT_EQ(pred(VerifierID::TestVerifier), VerifierID::Marabou);
    EXPECT_EQ(verifierIDFromEnum(1), VerifierID::TestVerifier);
    EXPECT_EQ(fromEnum(VerifierID::TestVerifier), 1);
    // Stepping past either end throws and does not wrap around. TestVerifier is number 1 and the
    // last ID, so 2 is the first number out of range.
    EXPECT_THROW(succ(VerifierID::TestVerifier), platform::DeveloperError);
    EXPECT_THROW(pred(VerifierID::Marabou), platform::DeveloperError);
    EXPECT_THROW(verifierIDFromEnum(2), platform::DeveloperError);
}

}  // namespace
}  // namespace quorlan
