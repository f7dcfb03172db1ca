// The errors that replace the elimination's placeholders for uncompilable properties: their texts,
// and the placeholder that must never reach the user.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/Error/Diagnose.hpp"
#include "Compile/Print/Error.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Name.hpp"

namespace quorlan::diagnosetest {
namespace {

using testing_support::RecordingLogger;

std::string render(const CompileError& e) { return platform::layoutAsText(pretty(details(e))); }

TEST(DiagnoseUncompilable, NamesTheKindTheFormatAndTheProperty) {
  RecordingLogger logger;
  const DeclarationSite p{syntax::userIdentifier("p"), test::prov(1)};
  const std::string at = "Error in " + syntax::provenanceText(test::prov(1)) + ": ";
  struct Row {
    std::string name;
    CompileError error;
    std::string expected;
  };
  std::vector<Row> rows{
      {"non-linear, Marabou", diagnoseNonLinearity(logger, QueryFormatID::MarabouQueries, {}, p),
       at + "The property 'p' contains a non-linear constraint which is not supported by the Marabou query format.\n"
            "Fix: try rewriting the specification to avoid the non-linearity."},
      {"alternating, VNNLib", diagnoseAlternatingQuantifiers(logger, QueryFormatID::VNNLibQueries, {}, p),
       at + "The property 'p' contains alternating 'forall' and 'exists' quantifiers which is not supported by the "
            "VNNLib query format.\nFix: try simplifying the specification to avoid the alternating quantifiers."},
  };
  for (const Row& row : rows) EXPECT_EQ(render(row.error), row.expected) << row.name;
  EXPECT_TRUE(logger.messages.empty());
}

TEST(DiagnoseUncompilable, PlaceholdersAreRaisedAsTheirKindAndNeverPrinted) {
  const DeclarationSite p{syntax::userIdentifier("p"), test::prov(1)};
  auto caught = [](auto&& raise) -> CompileError {
    try {
      raise();
    } catch (const CompileError& e) {
      return e;
    }
    return errors::NoPropertiesFound{};
  };
  CompileError alternating = caught([&] { throwAlternatingQuantifiersPlaceholder(QueryFormatID::MarabouQueries, p); });
  CompileError nonLinear = caught([&] { throwNonLinearityPlaceholder(QueryFormatID::MarabouQueries, p); });
  ASSERT_NE(alternating.as<errors::UnsupportedAlternatingQuantifiers>(), nullptr);
  ASSERT_NE(nonLinear.as<errors::UnsupportedNonLinearConstraint>(), nullptr);
  for (const CompileError& e : {alternating, nonLinear}) {
    EXPECT_THAT(test::developerErrorText([&] { (void)details(e); }), testing::HasSubstr("Evaluating temporary quantifier error"));
  }
}

}  // namespace
}  // namespace quorlan::diagnosetest
