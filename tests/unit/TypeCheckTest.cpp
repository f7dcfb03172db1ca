#include "TypeCheck.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Compile/Prelude/Utils.hpp"
#include "Prelude/Failure.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"
#include "TypeCheck/PrintType.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;

const LoggingSettings quiet{[](const std::string&) {}, LoggingLevel::NoDetail, false};

using CheckModeTest = test::FrontEndFixture;

// Without an auxiliary system the mode stops after the standard check, so success is silent: the
// property `p` is not listed.
TEST_F(CheckModeTest, ACorrectSpecificationPrintsNothingAndKeepsItsObjectFile) {
    fs::path path = write("spec.qlx", "@property\np : Bool\np = True\n");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    typeCheckWith(console, quiet, TypeCheckOptions{path.string(), std::nullopt}, checker.entries);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // The console is a recording object separate from the process's own streams, so both places
    // have to be checked for stray output.
    EXPECT_EQ(console.out + console.err, "");
    EXPECT_TRUE(fs::exists(folder / "spec.qlxo"));
}

// A specification that fails the standard check never reaches the re-check.
TEST_F(CheckModeTest, AFailedStandardCheckNeverReachesTheRecheck) {
    fs::path path = write("spec.qlx", "@property\np : Bool\np = False\n");
    // The hook is called for every module checked, so it throws only for the user's own and lets
    // the imported library pass.
    checker.failWith = [](const syntax::Module& module, const CoreProg&) {
        if (syntax::moduleText(module) == "User") throw CompileError(errors::NoPropertiesFound{});
    };
    // Both systems are tried because the failure must look the same whichever re-check was asked
    // for.
    for (SecondaryTypeSystem system : {SecondaryTypeSystem::LinearityTypes, SecondaryTypeSystem::PolarityTypes}) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(typeCheckWith(console, quiet, TypeCheckOptions{path.string(), system}, checker.entries),
                     platform::ExitRequest);
        // `printedDetails` leaves out the line end that the runner adds, hence the extra newline.
        // An exact match also shows that the re-check added no message of its own.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  test::printedDetails(errors::NoPropertiesFound{}) + "\n");
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    }
}

TEST_F(CheckModeTest, ParseAndScopeErrorsArePrintedInTheErrorFrame) {
    struct Case {
        std::string name;
        std::string text;
        std::string stderrText;  // "FILE" stands for the specification's path
    };
    // Lines and columns count from 1 and ranges include their last column: `epsilom` starts after
    // the eight characters of `small = ` and is seven long, giving `5:9-15`. A single character is
    // shown as one column, without a range.
    const std::vector<Case> cases{
        {"unbound name", "p : Bool\np = x\n", "Error in FILE:2:5: The name 'x' is not in scope\n"},
        {"unbound name with a suggestion", "epsilon : Rat\nepsilon = 0.5\n\nsmall : Bool\nsmall = epsilom < 1\n",
         "Error in FILE:5:9-15: The name 'epsilom' is not in scope\n"
         "Fix: Did you mean to use one of the following:\n"
         "  epsilon\n"},
        {"unknown option", "@parameter(inferr=True)\nn : Nat\n",
         "Error in FILE:1:12-17: unknown option 'inferr' for 'parameter' annotation.\n"
         "Fix: did you mean 'infer'?\n"},
        {"bad option value", "@parameter(infer=1)\nn : Nat\n",
         "Error in FILE:1:18: unable to parse the value '1' for option 'infer'\n"},
        {"no definition", "f : Nat\n",
         "Error in FILE:1:1: no definition provided for the declaration 'f'.\n"
         "Fix: either provide a definition for 'f' or mark it as an external resource by adding an "
         "appropriate annotation, i.e. @network, @dataset or @parameter.\n"},
        {"syntax", "f : Nat\nf = (1 +)\n", "Error in FILE:2:9: unexpected ')'; expected an expression\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path path = write("spec.qlx", c.text);
        std::string expected = c.stderrText;
        for (std::size_t at = expected.find("FILE"); at != std::string::npos; at = expected.find("FILE"))
            expected.replace(at, 4, path.string());
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_THROW(typeCheckWith(console, quiet, TypeCheckOptions{path.string(), std::nullopt}, checker.entries),
                     platform::ExitRequest);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), expected);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        // A failed run must leave no object file. The cases share one path, so a file left by any
        // of them would also show up in those that follow.
        EXPECT_FALSE(fs::exists(folder / "spec.qlxo"));
    }
}

// The network, the parameter and `helper` are declared beside the properties to show that they are
// left out, even though `helper` refers to `p` and `q` uses `helper`.
TEST_F(CheckModeTest, PropertyTypesArePrintedOnePerLineForTheSpecificationOnly) {
    fs::path path = write("spec.qlx",
                          "@network\nf : Tensor Rat [2] -> Tensor Rat [1]\n\n"
                          "@parameter(infer=True)\nn : Nat\n\n"
                          "@property\np : Bool\np = True\n\n"
                          "helper : Bool\nhelper = p\n\n"
                          "@property\nq : Vector Bool n\nq = foreach i . helper\n");
    FrontEnd frontEnd{console, logger, checker.entries};
    FrontEndResult result = typeCheckUserProg(frontEnd, path);
    TypedProg merged = mergeImports(result.imports, result.program);
    // The document separates properties with a line break and has none after the last; printing
    // adds it.
    EXPECT_EQ(platform::layoutAsText(propertyTypesDoc(merged)), "p : Bool\nq : Vector Bool n");

    ::testing::internal::CaptureStdout();
    printPropertyTypes(merged);
    // The library has no properties, so printing it yields just an empty line. That accounts for
    // the second newline at the end of the expected text.
    printPropertyTypes(result.imports.front());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "p : Bool\nq : Vector Bool n\n\n");
}

}  // namespace
}  // namespace quorlan
