// The diagnosis of uncompilable properties: the program re-checked under the linearity or the
// polarity system, the proof read from the property's type, a failed re-check embedded, and the
// placeholder that must never reach the user.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/Error/Diagnose.hpp"
#include "Backend/Queries/QlxRoad.hpp"
#include "Compile/Print/Error.hpp"
#include "Compile/Type/Polarity/Check.hpp"
#include "Compile/Type/Polarity/Instances.hpp"
#include "Data/Builtin/Linearity/Core.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Name.hpp"

namespace quorlan::diagnosetest {
namespace {

using testing_support::RecordingLogger;

// Not usable on a placeholder error, since details() raises a developer error for those; the last
// test relies on that.
std::string render(const CompileError& e) { return platform::layoutAsText(pretty(details(e))); }

// "line:column" of where a position starts.
std::string pos(const Provenance& p) {
  return std::to_string(p.range.start.posLine) + ":" + std::to_string(p.range.start.posColumn);
}

std::string devErrorText(const CompileError& e) {
  const auto* d = e.as<errors::DevError>();
  return d ? platform::layoutAsText(d->doc) : "not a developer error: " + render(e);
}

// The specification's program merged as the compile road hands it to the diagnosis, and the site of
// its last declaration (the property).
struct Diagnosed {
  // Must be declared before program: members are initialised in this order, and program is built
  // by calling road.prepare.
  querydrivertest::QlxRoad road;
  CoreProg program;
  DeclarationSite site;
  // Takes the last declaration as the property, so a specification text given here must end with
  // the property under test.
  explicit Diagnosed(const std::string& text) : program(road.prepare(text)) {
    const auto& last = program.back();
    site = DeclarationSite{syntax::identifierOf(last), syntax::provenanceOf(last)};
  }
};

const std::string square = "@property\nsquare : Bool\nsquare = forall (x : Rat) . x * x <= 1\n";
// No product of variables and a single quantifier, so neither system finds a proof to report.
const std::string linear = "@property\np : Bool\np = forall (x : Rat) . x <= 1\n";
const std::string alternating = "@property\np : Bool\np = forall (x : Rat) . exists (y : Rat) . x <= y\n";
// The quantifier stands in the condition of an if, which makes the polarity re-check itself fail
// instead of ending in a type.
const std::string quantifiedIf = "@property\np : Bool\np = if (exists (x : Rat) . x <= 1) then 1 <= 2 else 2 <= 1\n";

TEST(DiagnoseUncompilable, NonLinearityCarriesTheLinearityProof) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  Diagnosed d(square);
  CompileError e = diagnoseNonLinearity(logger, QueryFormatID::MarabouQueries, d.program, d.site);
  const auto* error = e.as<errors::UnsupportedNonLinearConstraint>();
  ASSERT_NE(error, nullptr) << render(e);
  EXPECT_EQ(error->queryFormat, QueryFormatID::MarabouQueries);
  EXPECT_EQ(error->site.identifier, syntax::userIdentifier("square"));
  EXPECT_EQ(pos(error->site.provenance), "2:1");
  const auto* evidence = std::get_if<errors::NonLinearityEvidence>(&error->explanation);
  ASSERT_TRUE(evidence && evidence->proof) << render(e);
  const auto* product = std::get_if<linearity::LinearTimesLinear>(evidence->proof.get());
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(pos(product->provenance), "3:31");
  // Both factors of x * x are the same variable, so each must lead to the same name and the same
  // binder position.
  for (const linearity::LinearityProof* operand : {&product->first, &product->second}) {
    const auto* variable = std::get_if<linearity::QuantifiedVariableProvenance>(&operand->node().value);
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->name, "x");
    EXPECT_EQ(pos(variable->provenance), "3:18");
  }
}

TEST(DiagnoseUncompilable, AlternationCarriesTheOuterQuantifierAndTheInnerChain) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  Diagnosed d(alternating);
  CompileError e = diagnoseAlternatingQuantifiers(logger, QueryFormatID::VNNLibQueries, d.program, d.site);
  const auto* error = e.as<errors::UnsupportedAlternatingQuantifiers>();
  ASSERT_NE(error, nullptr) << render(e);
  EXPECT_EQ(error->queryFormat, QueryFormatID::VNNLibQueries);
  const auto* evidence = std::get_if<errors::QuantifierAlternationEvidence>(&error->explanation);
  ASSERT_TRUE(evidence && evidence->inner) << render(e);
  EXPECT_EQ(evidence->outer, Quantifier::Forall);
  EXPECT_EQ(pos(evidence->outerProvenance), "3:5");
  // The inner chain begins with the quantifier itself because exists is directly the body of the
  // forall, with nothing in between.
  ASSERT_TRUE(std::holds_alternative<QuantifierProvenance>(evidence->inner->node()));
  EXPECT_EQ(pos(evidence->inner->provenance()), "3:24");
}

// A re-check that fails, or a type without the proof sought, becomes the third field.
TEST(DiagnoseUncompilable, FailuresAndUnexpectedTypesAreEmbedded) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  // Generic so that it serves the explanations of both errors. It gives null when a proof was
  // found, so the assertion after each call stops the test before the failure is read.
  auto failureOf = [](const auto& explanation) -> std::shared_ptr<const CompileError> {
    if (const auto* f = std::get_if<errors::RecheckFailure>(&explanation)) return f->error;
    return nullptr;
  };
  {
    Diagnosed d(linear);
    CompileError e = diagnoseNonLinearity(logger, QueryFormatID::MarabouQueries, d.program, d.site);
    auto failure = failureOf(e.as<errors::UnsupportedNonLinearConstraint>()->explanation);
    ASSERT_TRUE(failure);
    EXPECT_EQ(devErrorText(*failure), "Unexpected secondary type for property 'User.p'");
  }
  {
    Diagnosed d(linear);
    CompileError e = diagnoseAlternatingQuantifiers(logger, QueryFormatID::MarabouQueries, d.program, d.site);
    auto failure = failureOf(e.as<errors::UnsupportedAlternatingQuantifiers>()->explanation);
    ASSERT_TRUE(failure);
    EXPECT_EQ(devErrorText(*failure), "Unexpected secondary type for property 'User.p'");
  }
  {
    // Here the re-check fails, so the embedded error is the type checker's own and not the one
    // about an unexpected type; its message must also show up in the text of the outer error.
    Diagnosed d(quantifiedIf);
    CompileError e = diagnoseAlternatingQuantifiers(logger, QueryFormatID::MarabouQueries, d.program, d.site);
    auto failure = failureOf(e.as<errors::UnsupportedAlternatingQuantifiers>()->explanation);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->as<errors::QuantifiedIfCondition>(), nullptr) << render(*failure);
    EXPECT_THAT(render(e), testing::HasSubstr("cannot currently use quantifiers in `if` conditions."));
  }
}

TEST(DiagnoseUncompilable, APropertyMissingOrTwiceAfterTheRecheckIsRaised) {
  RecordingLogger logger(LoggingLevel::NoDetail);
  Diagnosed d(linear);
  using Checked = std::variant<syntax::GenericProg<Expr<PolarityBuiltin>>, CompileError>;
  // Wraps the real polarity check and alters its result, so the lookup of the property meets a
  // program that differs from the one passed in.
  auto recheckThen = [](auto change) {
    return [change](Logger& l, const TypedProg& prepared) -> Checked {
      Checked checked = typecheck::polarityTypeCheck(l, prepared);
      // A reference into checked, so that the change is made to the value returned. std::get
      // throws if the check failed, which the linear specification does not cause.
      auto& program = std::get<syntax::GenericProg<Expr<PolarityBuiltin>>>(checked);
      change(program);
      return checked;
    };
  };
  // The property is the last declaration, so removing the last one leaves no match and repeating
  // it leaves two; both must end in the same error.
  auto dropped = recheckThen([](auto& program) { program.pop_back(); });
  auto doubled = recheckThen([](auto& program) { program.push_back(program.back()); });
  for (const auto& raise : {std::function<void()>([&] {
                              diagnoseSpecIncompatiblility<PolarityBuiltin>(logger, d.program, d.site.identifier, dropped);
                            }),
                            std::function<void()>([&] {
                              diagnoseSpecIncompatiblility<PolarityBuiltin>(logger, d.program, d.site.identifier, doubled);
                            })}) {
    try {
      raise();
      ADD_FAILURE() << "returned";
    } catch (const CompileError& e) {
      EXPECT_EQ(devErrorText(e), "Could not find property 'User.p' in program after subtyping.");
    }
  }
}

TEST(DiagnoseUncompilable, LogsTheSwitchOnceAndLeavesTheDepthAtZero) {
  const std::string line = "ERROR: found uncompilable property. Switching to linearity type-checking mode for 'User.p'\n";
  for (bool polarity : {false, true}) {
    SCOPED_TRACE(polarity ? "polarity" : "linearity");
    // The square is written out again under the name p so that the one expected log line, which
    // names User.p, fits both rounds.
    Diagnosed d(polarity ? alternating : "@property\np : Bool\np = forall (x : Rat) . x * x <= 1\n");
    RecordingLogger logger(LoggingLevel::MinDetail);
    // Starts from a depth other than zero, so that the zero checked below has to come from the
    // diagnosis and not from the logger's initial state.
    logger.setCallDepth(5);
    if (polarity)
      diagnoseAlternatingQuantifiers(logger, QueryFormatID::MarabouQueries, d.program, d.site);
    else
      diagnoseNonLinearity(logger, QueryFormatID::MarabouQueries, d.program, d.site);
    EXPECT_EQ(logger.count(line), 1u);
    EXPECT_EQ(logger.getCallDepth(), 0);
  }
  // At full detail the messages of the re-check's own passes reach the same logger; one known pass
  // is enough to show it.
  Diagnosed d(alternating);
  RecordingLogger logger(LoggingLevel::MaxDetail);
  diagnoseAlternatingQuantifiers(logger, QueryFormatID::MarabouQueries, d.program, d.site);
  bool passLogged = false;
  for (const auto& m : logger.trimmed()) passLogged = passLogged || m.find("removal of implicit arguments") != std::string::npos;
  EXPECT_TRUE(passLogged);
}

TEST(DiagnoseUncompilable, PlaceholdersAreRaisedAsTheirKindAndNeverPrinted) {
  const DeclarationSite p{syntax::userIdentifier("p"), test::prov(1)};
  // If nothing is thrown, an unrelated error is returned, so the check on the kind below fails
  // rather than the helper.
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
    // Asking for the details raises a developer error, which keeps a placeholder that was never
    // replaced by a diagnosis from being shown as an ordinary message.
    EXPECT_THAT(test::developerErrorText([&] { (void)details(e); }), testing::HasSubstr("Evaluating temporary quantifier error"));
  }
}

}  // namespace
}  // namespace quorlan::diagnosetest
