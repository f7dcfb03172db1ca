// The loss-function driver: every declaration normalised in order, only properties emitted.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/LossFunction/Driver.hpp"
#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Backend/LossFunction/LogicCompilation.hpp"
#include "Backend/LossFunction/Logics.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile/FunctionaliseResources.hpp"
#include "Compile/Monomorphisation.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "TypeCheck.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using Logic = DifferentiableLogicID;

// Checks the loss-function driver from specification text to loss tensors and JSON. The fixture
// writes a specification to disk, type-checks it and merges its imports into one program, which
// the tests pass to the driver with a compiled logic. They compare the emitted properties, the
// logged passes and the text written in chunks with what converting the whole program gives.
class LossDriverTest : public test::FrontEndFixture {
 protected:
  TypedProg checked(const std::string& text) {
    fs::path path = write("spec.qlx", text);
    // One test checks several texts under this same path, so the file left by an earlier check is
    // removed first. Removing a file that does not exist is not an error here.
    fs::remove(folder / "spec.qlxo");
    testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
    FrontEndResult result = typeCheckUserProg(FrontEnd{console, quiet, standardTypeChecking()}, path);
    return mergeImports(result.imports, result.program);
  }
  testing_support::RecordingLogger quiet_{LoggingLevel::NoDetail};
};

TEST_F(LossDriverTest, EmitsOnlyPropertiesInOrderWithEveryDeclarationNormalised) {
  TypedProg program = checked(
      "@property\ntrivial : Bool\ntrivial = True\n\n"
      "double : Rat -> Rat\ndouble x = x + x\n\n"
      "@property\nlater : Bool\nlater = False\n");
  testing_support::RecordingLogger log(LoggingLevel::MinDetail);
  CompiledLogic logic = compileLogic(log, Logic::QuorlanLoss, dslFor(Logic::QuorlanLoss));
  LossProg loss = convertToLossTensors(log, logic, program);
  ASSERT_EQ(loss.size(), 2U);
  const auto& first = std::get<syntax::DefFunction<Expr<LossBuiltin>>>(loss[0]);
  const auto& second = std::get<syntax::DefFunction<Expr<LossBuiltin>>>(loss[1]);
  EXPECT_EQ(first.identifier.name, "trivial");
  EXPECT_EQ(second.identifier.name, "later");
  EXPECT_EQ(first.annotations, std::vector<syntax::Annotation>{syntax::AnnProperty});
  // The user's three declarations end the merged program, after the imports, so size - 3 is
  // `trivial`, size - 2 `double` and size - 1 `later`.
  EXPECT_EQ(first.provenance, std::get<syntax::DefFunction<Expr<Builtin>>>(program[program.size() - 3]).provenance);

  JProg json = convertToJSONProg(log, loss);
  ASSERT_EQ(json.decls.size(), 2U);
  EXPECT_EQ(json.decls[0].type, JType::TensorType(JType::RatType()));
  // Under this logic `True` becomes the constant -100000, held as a tensor of empty shape, that
  // is, a scalar.
  EXPECT_EQ(json.decls[0].body, JExpr::RatTensor(syntax::ConstantTensor(syntax::TensorShape{}, mpq_class(-100000))))
      << show(json.decls[0].body);

  // The pass is logged once, with one nested pass per declaration of the merged program.
  std::size_t declarationPasses = 0;
  // `rfind` with position 0 matches only at the start of the message, so this counts messages with
  // that prefix.
  for (const std::string& m : log.trimmed()) declarationPasses += m.rfind("Starting declaration '", 0) == 0 ? 1 : 0;
  EXPECT_EQ(log.count("Starting loss function compilation"), 1U);
  // `double` is absent from the output yet still has its own pass, since functions are normalised
  // too.
  EXPECT_EQ(log.count("Starting declaration 'User.double'"), 1U);
  EXPECT_EQ(declarationPasses, program.size());
}

// The compile mode's road, one property at a time into the text, writes the bytes of the whole
// program's conversions laid out, under both logics: with a function between properties, a
// captured name that must be renamed, a resource turned into a parameter, and no property at all.
TEST_F(LossDriverTest, PropertyByPropertyTextEqualsTheWholeProgramsText) {
  const std::vector<std::string> specs{
      "@parameter\neps : Rat\n\n"
      "@property\nbounded : Bool\nbounded = exists (x : Rat) . x <= eps and not (x < 0)\n\n"
      "above : Rat -> Bool\nabove y = exists (x : Rat) . x > y\n\n"
      "@property\np : Bool\np = forall (x : Rat) . above x\n\n"
      "@property\ntrivial : Bool\ntrivial = True\n",
      "double : Rat -> Rat\ndouble x = x + x\n"};
  for (const std::string& spec : specs) {
    for (Logic l : {Logic::QuorlanLoss, Logic::DL2Loss}) {
      SCOPED_TRACE(spec);
      // Parameters are hoisted before resources are turned into function parameters, and the
      // specification is checked afresh for each logic.
      TypedProg program = functionaliseResources(quiet_, hoistInferableParameters(checked(spec)));
      CompiledLogic logic = compileLogic(quiet_, l, dslFor(l));
      const JProg whole = convertToJSONProg(quiet_, convertToLossTensors(quiet_, logic, program));
      // The whole-program conversion logs to `quiet_`, so the counts below come from the streamed
      // run alone.
      testing_support::RecordingLogger log(LoggingLevel::MinDetail);
      std::string streamed;
      writeLossProgramJson(log, logic, program, [&](std::string_view chunk) { streamed += chunk; });
      EXPECT_EQ(streamed, platform::writeJson(toJSON(whole), platform::prettyJSONConfig));
      EXPECT_EQ(log.count("Starting loss function compilation"), 1U);
      // One JSON conversion is logged per emitted property: two for the first specification, none
      // for the second, whose only declaration is a function.
      EXPECT_EQ(log.count("Starting conversion to JSON"), whole.decls.size());
    }
  }
}

TEST_F(LossDriverTest, AProgramWithoutPropertiesGivesAnEmptyProgram) {
  TypedProg program = checked("double : Rat -> Rat\ndouble x = x + x\n");
  testing_support::RecordingLogger log(LoggingLevel::NoDetail);
  CompiledLogic logic = compileLogic(log, Logic::DL2Loss, dslFor(Logic::DL2Loss));
  // `double` is normalised but is not a property, so nothing is left to emit.
  EXPECT_TRUE(convertToLossTensors(log, logic, program).empty());
}

}  // namespace
}  // namespace quorlan
