// The explanations the errors of uncompilable properties carry: what `details` prints for each (a
// chain flattened into the message builder's plain input, a re-check's failure embedded) and how
// the debug form shows them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Builders.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

Provenance at(std::int64_t line, std::int64_t column) {
  return s::mkProvenance({line, column}, {line, column + 4}, s::mkOrigin({}, "alt.qlx"));
}

const DeclarationSite site{s::userIdentifier("alternating"), at(2, 1)};
const QueryFormatID format = QueryFormatID::MarabouQueries;

std::string text(const QuorlanError& e) { return platform::layoutAsText(pretty(e)); }
std::string detailsText(errors::AlternationExplanation x) {
  return text(details(CompileError(errors::UnsupportedAlternatingQuantifiers{format, site, std::move(x)})));
}

TEST(AlternationDetails, EvidenceIsTheBuildersTextOfTheFlattenedChain) {
  const s::FunctionPosition output{s::FunctionOutput{"allAbove"}};
  // Read from the outside in: through the function's output, negated, then the quantifier.
  PolarityProvenance chain =
      polFunctionProvenance(at(6, 41), negateProvenance(at(6, 36), quantifierProvenance(at(2, 14))), output);
  errors::QuantifierAlternationEvidence evidence{Quantifier::Forall, at(6, 17),
                                                 std::make_shared<const PolarityProvenance>(chain)};
  QuantifierAlternation flat{Quantifier::Forall, at(6, 17),
                             PolarityChain{{FunctionStep{at(6, 41), output}, NegationStep{at(6, 36)}}, at(2, 14)}};
  EXPECT_EQ(detailsText(evidence), text(UError{unsupportedAlternatingQuantifiersError(format, site, flat)}));

  // The left-hand side of an implication, and a bare quantifier.
  PolarityProvenance lhs = lhsImpliesProvenance(at(3, 60), quantifierProvenance(at(3, 33)));
  EXPECT_EQ(detailsText(errors::QuantifierAlternationEvidence{Quantifier::Exists, at(3, 13),
                                                              std::make_shared<const PolarityProvenance>(lhs)}),
            text(UError{unsupportedAlternatingQuantifiersError(
                format, site,
                QuantifierAlternation{Quantifier::Exists, at(3, 13), PolarityChain{{ImplicationLHSStep{at(3, 60)}}, at(3, 33)}})}));
}

TEST(AlternationDetails, ALongChainIsFlattenedWithALoop) {
  const int links = 10000;
  PolarityProvenance chain = quantifierProvenance(at(1, 1));
  for (int i = 0; i < links; ++i) chain = negateProvenance(at(1, 2), chain);
  errors::QuantifierAlternationEvidence evidence{Quantifier::Forall, at(5, 5),
                                                 std::make_shared<const PolarityProvenance>(chain)};
  // One numbered line per link, the inner quantifier's and the outer quantifier's.
  std::string shown = detailsText(evidence);
  EXPECT_NE(shown.find("  " + std::to_string(links + 2) + ". "), std::string::npos);
  EXPECT_EQ(shown.find("  " + std::to_string(links + 3) + ". "), std::string::npos);
}

TEST(AlternationDetails, ARecheckFailureIsEmbedded) {
  auto failure = std::make_shared<const CompileError>(errors::DevError{platform::text("boom")});
  EXPECT_EQ(detailsText(errors::RecheckFailure{failure}),
            text(UError{unsupportedAlternatingQuantifiersError(format, site, *failure)}));
  EXPECT_NE(detailsText(errors::RecheckFailure{failure}).find("boom"), std::string::npos);
  // A missing field is a developer error, not a crash.
  EXPECT_THROW(detailsText(errors::RecheckFailure{nullptr}), platform::DeveloperError);
  EXPECT_THROW(detailsText(errors::QuantifierAlternationEvidence{Quantifier::Forall, at(1, 1), nullptr}),
               platform::DeveloperError);
}

TEST(AlternationDetails, DebugFormsShowTheExplanation) {
  auto shown = [](errors::AlternationExplanation x) {
    return show(CompileError(errors::UnsupportedAlternatingQuantifiers{format, site, std::move(x)}), 0);
  };
  auto failure = std::make_shared<const CompileError>(errors::DevError{platform::text("boom")});
  std::string evidence = shown(errors::QuantifierAlternationEvidence{
      Quantifier::Exists, at(1, 1), std::make_shared<const PolarityProvenance>(quantifierProvenance(at(1, 1)))});
  EXPECT_NE(evidence.find("(QuantifierAlternationEvidence Exists  )"), std::string::npos) << evidence;
  std::string recheck = shown(errors::RecheckFailure{failure});
  EXPECT_NE(recheck.find("(RecheckFailure (DevError"), std::string::npos) << recheck;
  EXPECT_NE(shown(errors::NotYetDiagnosed{}).find("NotYetDiagnosed"), std::string::npos);
}

TEST(NonLinearityDetails, ARecheckFailureIsEmbedded) {
  auto failure = std::make_shared<const CompileError>(errors::DevError{platform::text("boom")});
  auto detailsOf = [](errors::NonLinearityExplanation x) {
    return text(details(CompileError(errors::UnsupportedNonLinearConstraint{format, site, std::move(x)})));
  };
  EXPECT_EQ(detailsOf(errors::RecheckFailure{failure}),
            text(UError{unsupportedNonLinearConstraintError(format, site, *failure)}));
  EXPECT_THROW(detailsOf(errors::RecheckFailure{nullptr}), platform::DeveloperError);
  std::string shown =
      show(CompileError(errors::UnsupportedNonLinearConstraint{format, site, errors::RecheckFailure{failure}}), 0);
  EXPECT_NE(shown.find("(RecheckFailure (DevError"), std::string::npos) << shown;
}

}  // namespace
}  // namespace quorlan::test
