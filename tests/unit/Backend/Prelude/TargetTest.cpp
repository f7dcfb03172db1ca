/*
 * Checks how compilation targets and the related enumerations are named, parsed and stepped
 * through. Printed names must lead back to their targets, while descriptive names are a separate
 * form that only the secondary type systems are read from. Reading an enumeration value as a token
 * also returns the unread text, and stepping outside a range raises a developer error. Most tests
 * run a table of inputs against optional results, where an empty optional means the text is
 * rejected.
 */
#include "Backend/Prelude/Target.hpp"

#include <gtest/gtest.h>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

std::string prettyText(const platform::Doc& doc) { return platform::layoutAsText(doc); }

TEST(FindTarget, AcceptsExactlyTheElevenPrintedNames) {
    struct Case {
        std::string text;
        std::optional<Target> expected;
    };
    // Matching is exact: case and surrounding blanks count, and neither a descriptive form such as
    // "Marabou query format" nor a shortened name is accepted.
    const Case cases[] = {
        {"Agda", Target(ITP::Agda)},
        {"Rocq", Target(ITP::Rocq)},
        {"MarabouQueries", Target(QueryFormatID::MarabouQueries)},
        {"VNNLibQueries", Target(QueryFormatID::VNNLibQueries)},
        {"DL2Loss", Target(DifferentiableLogicID::DL2Loss)},
        {"STLLoss", Target(DifferentiableLogicID::STLLoss)},
        {"agda", std::nullopt},
        {" Agda", std::nullopt},
        {"Agda ", std::nullopt},
        {"", std::nullopt},
        {"Polarity", std::nullopt},
        {"Marabou query format", std::nullopt},
        {"Marabou", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(findTarget(c.text), c.expected) << "'" << c.text << "'";
}

TEST(FindTarget, EveryTargetIsFoundUnderItsPrintedName) {
    std::vector<Target> targets;
    for (ITP itp : allITPs()) targets.emplace_back(itp);
    for (QueryFormatID format : allQueryFormatIDs()) targets.emplace_back(format);
    for (DifferentiableLogicID logic : allDifferentiableLogicIDs()) targets.emplace_back(logic);
    // Two provers, two query formats and seven differentiable logics make eleven.
    ASSERT_EQ(targets.size(), 11u);
    for (const Target& target : targets) EXPECT_EQ(findTarget(show(target)), target) << show(target);
}

TEST(TargetNames, PrintedAndDescriptiveForms) {
    Target marabou(QueryFormatID::MarabouQueries);
    EXPECT_EQ(show(marabou), "MarabouQueries");
    EXPECT_EQ(prettyText(pretty(marabou)), "Marabou query format");
    EXPECT_EQ(show(Target(DifferentiableLogicID::STLLoss)), "STLLoss");
    // `show` separates list items with a bare comma, whereas `pretty`, checked below, adds a space
    // after it.
    EXPECT_EQ(show(std::vector<Target>{Target(ITP::Agda), Target(DifferentiableLogicID::STLLoss)}), "[Agda,STLLoss]");
    EXPECT_EQ(show(SecondaryTypeSystem::LinearityTypes), "LinearityTypes");
    EXPECT_EQ(prettyText(pretty(SecondaryTypeSystem::LinearityTypes)), "Linearity");
    EXPECT_EQ(show(ListableEntities::ExternalResources), "ExternalResources");
    EXPECT_EQ(prettyText(pretty(std::vector<ITP>{ITP::Agda, ITP::Rocq})), "[Agda, Rocq]");
    EXPECT_NE(Target(ITP::Agda), Target(ITP::Rocq));
    EXPECT_EQ(Target(DifferentiableLogicID::DL2Loss).kind(), Target::Kind::LossFunction);
}

TEST(ReadSecondaryTypeSystem, WholeDescriptiveNameOnly) {
    struct Case {
        std::string text;
        std::optional<SecondaryTypeSystem> expected;
    };
    const Case cases[] = {
        {"Linearity", SecondaryTypeSystem::LinearityTypes},
        {"Polarity", SecondaryTypeSystem::PolarityTypes},
        {"Decidability", SecondaryTypeSystem::DecidabilityTypes},
        {"LinearityTypes", std::nullopt},
        {"linearity", std::nullopt},
        {" Polarity", std::nullopt},
        {"Polarity ", std::nullopt},
        {"(Polarity)", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readSecondaryTypeSystem(c.text), c.expected) << "'" << c.text << "'";
    // Round trip: the descriptive form of each system must read back as that system.
    for (SecondaryTypeSystem system : allSecondaryTypeSystems()) {
        EXPECT_EQ(readSecondaryTypeSystem(prettyText(pretty(system))), system);
    }
}

TEST(ReadITP, TokenAfterBlanksInsideBalancedParentheses) {
    struct Case {
        std::string text;
        std::optional<ReadResult<ITP>> expected;
    };
    // The second field of a result is the text left over. "(Rocq))" uses one balanced pair and
    // leaves ")", while "((Rocq)" fails for want of a closing parenthesis. A quote, an underscore,
    // a letter or the UTF-8 bytes of an accented letter extend the token, so "Rocq's" is not Rocq,
    // but "(" ends it, so "Rocq(Agda)" leaves "(Agda)".
    const Case cases[] = {
        {"Rocq", ReadResult<ITP>{ITP::Rocq, ""}},
        {"  Rocq", ReadResult<ITP>{ITP::Rocq, ""}},
        {"(Rocq)", ReadResult<ITP>{ITP::Rocq, ""}},
        {"(( Rocq ) )", ReadResult<ITP>{ITP::Rocq, ""}},
        {"((Rocq))", ReadResult<ITP>{ITP::Rocq, ""}},
        {"( Rocq )", ReadResult<ITP>{ITP::Rocq, ""}},
        {"(Rocq))", ReadResult<ITP>{ITP::Rocq, ")"}},
        {"Rocq's", std::nullopt},
        {"Rocq_2", std::nullopt},
        {"Rocq\xc3\xa9", std::nullopt},
        {"Rocq(Agda)", ReadResult<ITP>{ITP::Rocq, "(Agda)"}},
        {"((Rocq)", std::nullopt},
        {"(Rocq Agda)", std::nullopt},
        {"Rocq Agda", ReadResult<ITP>{ITP::Rocq, " Agda"}},
        {"(Agda) x", ReadResult<ITP>{ITP::Agda, " x"}},
        {"rocq", std::nullopt},
        {"Rocqx", std::nullopt},
        {"(Rocq", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(readITP(c.text), c.expected) << "'" << c.text << "'";
    auto logic = readDifferentiableLogicID(" (GodelLoss)");
    // Stops the test on an empty result, which the next line would otherwise dereference.
    ASSERT_TRUE(logic);
    EXPECT_EQ(logic->value, DifferentiableLogicID::GodelLoss);
}

TEST(TargetEnumerations, OrderRangesAndBounds) {
    EXPECT_EQ(succ(ITP::Agda), ITP::Rocq);
    // Polarity comes directly before Linearity in the enumeration's order.
    EXPECT_EQ(pred(SecondaryTypeSystem::LinearityTypes), SecondaryTypeSystem::PolarityTypes);
    using L = DifferentiableLogicID;
    EXPECT_EQ(allDifferentiableLogicIDs(),
              (std::vector<L>{L::QuorlanLoss, L::DL2Loss, L::GodelLoss, L::LukasiewiczLoss, L::ProductLoss,
                              L::YagerLoss, L::STLLoss}));
    EXPECT_EQ(enumFromTo(L::QuorlanLoss, L::STLLoss), allDifferentiableLogicIDs());
    EXPECT_EQ(enumFrom(L::YagerLoss), (std::vector<L>{L::YagerLoss, L::STLLoss}));
    // A start after the end gives an empty list, not a descending one.
    EXPECT_EQ(enumFromTo(L::STLLoss, L::QuorlanLoss), std::vector<L>{});
    // The first two values fix the step: positions 0 and 2 give 0, 2, 4, 6, with the limit
    // included.
    EXPECT_EQ(enumFromThenTo(L::QuorlanLoss, L::GodelLoss, L::STLLoss),
              (std::vector<L>{L::QuorlanLoss, L::GodelLoss, L::ProductLoss, L::STLLoss}));
    // The step may be negative: positions 6 and 5 descend to the limit 4.
    EXPECT_EQ(enumFromThenTo(L::STLLoss, L::YagerLoss, L::ProductLoss),
              (std::vector<L>{L::STLLoss, L::YagerLoss, L::ProductLoss}));
    EXPECT_EQ(fromEnum(ListableEntities::Properties), 1);
    EXPECT_EQ(listableEntitiesFromEnum(0), ListableEntities::ExternalResources);
}

TEST(TargetEnumerations, StepsOutsideTheRangeAreDeveloperErrors) {
    try {
        // The seven logics are numbered 0 to 6, so 7 is the first number past the end. The message
        // must name the type, the bad number and the valid range.
        differentiableLogicIDFromEnum(7);
        FAIL() << "no failure";
    } catch (const platform::DeveloperError& error) {
        std::string text = prettyText(error.doc());
        EXPECT_NE(text.find("DifferentiableLogicID"), std::string::npos) << text;
        EXPECT_NE(text.find('7'), std::string::npos) << text;
        EXPECT_NE(text.find("(0,6)"), std::string::npos) << text;
    }
    // Stepping does not wrap round: the last value has no successor and the first no predecessor.
    EXPECT_THROW(succ(ITP::Rocq), platform::DeveloperError);
    EXPECT_THROW(pred(ListableEntities::ExternalResources), platform::DeveloperError);
    EXPECT_THROW(secondaryTypeSystemFromEnum(-1), platform::DeveloperError);
    // Equal first and second values make a step of zero, which would repeat Agda without ever
    // passing Rocq, so an error is expected in place of a list.
    EXPECT_THROW(enumFromThenTo(ITP::Agda, ITP::Agda, ITP::Rocq), platform::DeveloperError);
}

}  // namespace
}  // namespace quorlan
