// The explanations the errors of uncompilable properties carry: what `details` prints for each (a
// chain flattened into the message builder's plain input, a re-check's failure embedded) and how
// the debug form shows them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Compile/Print/Error.hpp"
#include "Compile/Print/Error/Builders.hpp"
#include "Data/Builtin/Linearity/Core.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

Provenance at(std::int32_t line, std::int32_t column) {
  return s::mkProvenance({line, column}, {line, column + 4}, s::mkOrigin({}, "alt.qlx"));
}

// The site and the format are shared by the errors under test and by the builder calls they are
// compared with, so a difference in text can only come from the explanation.
const DeclarationSite site{s::userIdentifier("alternating"), at(2, 1)};
const QueryFormatID format = QueryFormatID::MarabouQueries;

std::string text(const QuorlanError& e) { return platform::layoutAsText(pretty(e)); }
// Wraps the explanation in a complete CompileError, because details is called on the whole error.
// An expected text must therefore be built with the same format and site.
std::string detailsText(errors::AlternationExplanation x) {
  return text(details(CompileError(errors::UnsupportedAlternatingQuantifiers{format, site, std::move(x)})));
}

// Builds the same chain twice, once as nested provenance and once as a hand-written list of steps,
// and expects identical text from both.
TEST(AlternationDetails, EvidenceIsTheBuildersTextOfTheFlattenedChain) {
  const s::FunctionPosition output{s::FunctionOutput{"allAbove"}};
  // Read from the outside in: through the function's output, negated, then the quantifier.
  PolarityProvenance chain =
      polFunctionProvenance(at(6, 41), negateProvenance(at(6, 36), quantifierProvenance(at(2, 14))), output);
  errors::QuantifierAlternationEvidence evidence{Quantifier::Forall, at(6, 17),
                                                 std::make_shared<const PolarityProvenance>(chain)};
  // The steps run from the outermost wrapper inwards: the function output at 6:41, then the
  // negation at 6:36. The position that closes the chain, 2:14, is the inner quantifier's own and
  // is not a step.
  QuantifierAlternation flat{Quantifier::Forall, at(6, 17),
                             PolarityChain{{FunctionStep{at(6, 41), output}, NegationStep{at(6, 36)}}, at(2, 14)}};
  EXPECT_EQ(detailsText(evidence), text(UError{unsupportedAlternatingQuantifiersError(format, site, flat)}));

  // The left-hand side of an implication, and a bare quantifier.
  PolarityProvenance lhs = lhsImpliesProvenance(at(3, 60), quantifierProvenance(at(3, 33)));
  // One wrapper gives one step: the implication at 3:60 is the whole list, and the chain ends at
  // the quantifier at 3:33.
  EXPECT_EQ(detailsText(errors::QuantifierAlternationEvidence{Quantifier::Exists, at(3, 13),
                                                              std::make_shared<const PolarityProvenance>(lhs)}),
            text(UError{unsupportedAlternatingQuantifiersError(
                format, site,
                QuantifierAlternation{Quantifier::Exists, at(3, 13), PolarityChain{{ImplicationLHSStep{at(3, 60)}}, at(3, 33)}})}));
}

// Uses a chain long enough that a walk taking one stack frame per link would go ten thousand
// frames deep.
TEST(AlternationDetails, ALongChainIsFlattenedWithALoop) {
  const int links = 10000;
  PolarityProvenance chain = quantifierProvenance(at(1, 1));
  // Each round wraps the chain built so far, so the last negation added is the outermost one.
  for (int i = 0; i < links; ++i) chain = negateProvenance(at(1, 2), chain);
  errors::QuantifierAlternationEvidence evidence{Quantifier::Forall, at(5, 5),
                                                 std::make_shared<const PolarityProvenance>(chain)};
  // One numbered line per link, the inner quantifier's and the outer quantifier's.
  std::string shown = detailsText(evidence);
  // With 10000 links the last number must be 10002. The two leading blanks and the trailing dot
  // keep the search from matching digits inside another number.
  EXPECT_NE(shown.find("  " + std::to_string(links + 2) + ". "), std::string::npos);
  EXPECT_EQ(shown.find("  " + std::to_string(links + 3) + ". "), std::string::npos);
}

TEST(AlternationDetails, ARecheckFailureIsEmbedded) {
  auto failure = std::make_shared<const CompileError>(errors::DevError{platform::text("boom")});
  // The expected side passes the failure itself to the builder, in the place where the evidence
  // tests pass a flattened alternation.
  EXPECT_EQ(detailsText(errors::RecheckFailure{failure}),
            text(UError{unsupportedAlternatingQuantifiersError(format, site, *failure)}));
  // The equality above would still hold if both sides dropped the embedded message, so its text is
  // looked for separately.
  EXPECT_NE(detailsText(errors::RecheckFailure{failure}).find("boom"), std::string::npos);
  // A missing field is a developer error, not a crash.
  EXPECT_THROW(detailsText(errors::RecheckFailure{nullptr}), platform::DeveloperError);
  // Evidence without a chain is refused in the same way as a re-check without a failure.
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
  // Positions and the provenance chain show as nothing in the debug form. Only their separators
  // remain, which is why two blanks stand before the closing bracket.
  EXPECT_NE(evidence.find("(QuantifierAlternationEvidence Exists  )"), std::string::npos) << evidence;
  std::string recheck = shown(errors::RecheckFailure{failure});
  // The match stops at the constructor's name, so the way DevError shows its payload is left open
  // here.
  EXPECT_NE(recheck.find("(RecheckFailure (DevError"), std::string::npos) << recheck;
}

TEST(NonLinearityDetails, ARecheckFailureIsEmbedded) {
  auto failure = std::make_shared<const CompileError>(errors::DevError{platform::text("boom")});
  // Plays the part of detailsText for the non-linear error, whose explanation is a different
  // variant type.
  auto detailsOf = [](errors::NonLinearityExplanation x) {
    return text(details(CompileError(errors::UnsupportedNonLinearConstraint{format, site, std::move(x)})));
  };
  EXPECT_EQ(detailsOf(errors::RecheckFailure{failure}),
            text(UError{unsupportedNonLinearConstraintError(format, site, *failure)}));
  // A null failure is a developer error for this kind of explanation too.
  EXPECT_THROW(detailsOf(errors::RecheckFailure{nullptr}), platform::DeveloperError);
  std::string shown =
      show(CompileError(errors::UnsupportedNonLinearConstraint{format, site, errors::RecheckFailure{failure}}), 0);
  EXPECT_NE(shown.find("(RecheckFailure (DevError"), std::string::npos) << shown;
}

std::string nonLinearDetails(errors::NonLinearityExplanation x) {
  return text(details(CompileError(errors::UnsupportedNonLinearConstraint{format, site, std::move(x)})));
}

// Takes the proof by value and moves it into a new shared object, so the evidence owns its proof
// and the table entry passed in stays usable.
errors::NonLinearityEvidence nonLinearEvidence(linearity::NonLinearityProof proof) {
  return errors::NonLinearityEvidence{std::make_shared<const linearity::NonLinearityProof>(std::move(proof))};
}

// Pairs each kind of non-linear proof with its flat form written by hand, and compares the texts
// as the alternation test does.
TEST(NonLinearityDetails, EvidenceIsTheBuildersTextOfTheFlattenedProof) {
  using namespace linearity;
  const s::FunctionPosition input{s::FunctionInput{"sq", 0}};
  LinearityProof x = quantifiedVariableProof(at(6, 23), "x");
  LinearityProof throughSq = linFunctionProof(at(6, 34), x, input);
  // The flat form of throughSq: one step through the input of sq at 6:34, ending at the source,
  // the variable x at 6:23.
  LinearityChain viaSq{{FunctionStep{at(6, 34), input}}, QuantifiedVariableSource{at(6, 23), "x"}};
  struct Case {
    NonLinearityProof proof;
    NonLinearity flat;
  };
  // Only the product has two linear operands and so fills the second chain. The division and both
  // powers have one, and leave the second as nullopt.
  const std::vector<Case> cases = {
      {LinearTimesLinear{at(2, 10), throughSq, networkOutputProof(at(2, 1), "f")},
       NonLinearity{NonLinearityKind::LinearTimesLinear, at(2, 10), viaSq,
                    LinearityChain{{}, NetworkOutputSource{at(2, 1), "f"}}}},
      {DivideByLinear{at(3, 32), x},
       NonLinearity{NonLinearityKind::DivideByLinear, at(3, 32), LinearityChain{{}, QuantifiedVariableSource{at(6, 23), "x"}},
                    std::nullopt}},
      {PowLinearBase{at(3, 5), throughSq}, NonLinearity{NonLinearityKind::PowLinearBase, at(3, 5), viaSq, std::nullopt}},
      {PowLinearExponent{at(3, 5), x},
       NonLinearity{NonLinearityKind::PowLinearExponent, at(3, 5),
                    LinearityChain{{}, QuantifiedVariableSource{at(6, 23), "x"}}, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nonLinearDetails(nonLinearEvidence(c.proof)),
              text(UError{unsupportedNonLinearConstraintError(format, site, c.flat)}));
  EXPECT_THROW(nonLinearDetails(errors::NonLinearityEvidence{nullptr}), platform::DeveloperError);
  // Entry 1 is the division, so the shown evidence must open with DivideByLinear. The search text
  // ends there and does not pin how the operand is shown.
  std::string shown =
      show(CompileError(errors::UnsupportedNonLinearConstraint{format, site, nonLinearEvidence(cases[1].proof)}), 0);
  EXPECT_NE(shown.find("(NonLinearityEvidence (DivideByLinear "), std::string::npos) << shown;
}

TEST(NonLinearityDetails, ADeepProofIsFlattenedWithALoop) {
  using namespace linearity;
  const int links = 10000;
  LinearityProof proof = quantifiedVariableProof(at(1, 1), "x");
  // Each round passes the previous proof through another function input, which leaves the variable
  // x at the innermost end.
  for (int i = 0; i < links; ++i) proof = linFunctionProof(at(1, 2), proof, s::FunctionInput{"g", 0});
  std::string shown = nonLinearDetails(nonLinearEvidence(DivideByLinear{at(1, 3), proof}));
  // The variable, one line per function, then the operand's role.
  EXPECT_NE(shown.find("  " + std::to_string(links + 2) + ". "), std::string::npos);
  EXPECT_EQ(shown.find("  " + std::to_string(links + 3) + ". "), std::string::npos);
}

}  // namespace
}  // namespace quorlan::test
