#include "TypeCheck.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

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

TEST_F(CheckModeTest, ACorrectSpecificationPrintsNothingAndKeepsItsObjectFile) {
    fs::path path = write("spec.qlx", "@property\np : Bool\np = True\n");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    typeCheckWith(console, quiet, TypeCheckOptions{path.string(), std::nullopt}, checker.entries);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(console.out + console.err, "");
    EXPECT_TRUE(fs::exists(folder / "spec.qlxo"));
}

TEST_F(CheckModeTest, AuxiliaryTypeSystemsSayTheyAreNotSupportedAfterASuccessfulCheck) {
    fs::path path = write("spec.qlx", "@property\np : Bool\np = True\n");
    for (auto [system, name] : {std::pair{SecondaryTypeSystem::PolarityTypes, "Polarity"},
                                std::pair{SecondaryTypeSystem::LinearityTypes, "Linearity"},
                                std::pair{SecondaryTypeSystem::DecidabilityTypes, "Decidability"}}) {
        SCOPED_TRACE(name);
        fs::remove(folder / "spec.qlxo");
        ::testing::internal::CaptureStdout();
        try {
            typeCheckWith(console, quiet, TypeCheckOptions{path.string(), system}, checker.entries);
            ADD_FAILURE() << "the re-check passed";
        } catch (const UnrecoverableError& e) {
            EXPECT_EQ(std::string(e.what()), "The '" + std::string(name) + "' type system is not yet supported.");
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(fs::exists(folder / "spec.qlxo"));
    }

    // A specification that fails the standard check never reaches the re-check.
    checker.failWith = [](const syntax::Module& module, const CoreProg&) {
        if (syntax::moduleText(module) == "User") throw CompileError(errors::NoPropertiesFound{});
    };
    write("spec.qlx", "@property\np : Bool\np = False\n");
    ::testing::internal::CaptureStderr();
    EXPECT_THROW(typeCheckWith(console, quiet, TypeCheckOptions{path.string(), SecondaryTypeSystem::LinearityTypes},
                               checker.entries),
                 platform::ExitRequest);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "NoPropertiesFound\n");
}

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
    EXPECT_EQ(platform::layoutAsText(propertyTypesDoc(merged)), "p : Bool\nq : Vector Bool n");

    ::testing::internal::CaptureStdout();
    printPropertyTypes(merged);
    printPropertyTypes(result.imports.front());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "p : Bool\nq : Vector Bool n\n\n");
}

}  // namespace
}  // namespace quorlan
