// The front end with the real standard type checker: closed expressions checked against the
// standard library, and type errors reported as compile errors, not parse errors.

#include <gtest/gtest.h>

#include <string>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Print/Error.hpp"
#include "TypeCheck/FrontEnd.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan::test::checkmode {
namespace {

class StandardCheckingFixture : public ::testing::Test {
protected:
    StandardCheckingFixture() : home_("QUORLAN_PATH", (folder / "home").string()) {}

    FrontEnd frontEnd() { return FrontEnd{console, logger, standardTypeChecking()}; }

    testing_support::TemporaryFolder folder;
    testing_support::RecordingStdIO console;
    testing_support::RecordingLogger logger{LoggingLevel::NoDetail};

private:
    testing_support::ScopedEnvironment home_;
};

TEST_F(StandardCheckingFixture, ClosedExpressionsCheckAgainstTheLibrary) {
    for (const std::string text : {"1 + 2", "forall (x : Index 3) . x == x", "if 1 <= 2 then 1.5 else 2"}) {
        SCOPED_TRACE(text);
        EXPECT_NO_THROW(parseAndTypeCheckExpr(frontEnd(), "host", text));
    }
}

// What of a builtin's type reaches the typed program (and so the object file): a definition whose
// type is generalised over the unknown type of a literal binds that type at `Type` and the literal
// class at it, both from the literal operation's type. `Type` keeps the literal's provenance, as
// the class's argument does; the class itself is read back from the constraint's goal, without any.
TEST_F(StandardCheckingFixture, GeneralisedLiteralTypeKeepsTheLiteralsProvenance) {
    const std::filesystem::path path = folder / "generalised.qlx";
    testing_support::writeFile(path, "q : _\nq = 1\nq2 : Nat\nq2 = q\n");
    const FrontEndResult result = typeCheckUserProg(frontEnd(), path);
    ASSERT_EQ(result.program.size(), 2u);
    const Expr<Builtin>& type = syntax::declType(result.program[0]);
    const std::string literal = path.string() + ":2:5";
    const auto* overType = type.asPi();
    ASSERT_NE(overType, nullptr) << showExpr(type);
    EXPECT_NE(overType->binder.type.asUniverse(), nullptr);
    EXPECT_EQ(syntax::provenanceText(provenanceOf(overType->binder.type)), literal);
    const auto* overClass = overType->result.asPi();
    ASSERT_NE(overClass, nullptr) << showExpr(type);
    const auto* goal = overClass->binder.type.asApp();
    ASSERT_NE(goal, nullptr) << showExpr(type);
    EXPECT_TRUE(provenanceOf(goal->fun).isEmpty());
    ASSERT_EQ(goal->args.size(), 1u);
    EXPECT_EQ(syntax::provenanceText(goal->args[0].provenance), literal);
}

TEST_F(StandardCheckingFixture, IllTypedExpressionIsATypeError) {
    try {
        parseAndTypeCheckExpr(frontEnd(), "host", "1 + True");
        ADD_FAILURE() << "the expression was accepted";
    } catch (const CompileError& e) {
        EXPECT_EQ(e.as<errors::ParseError>(), nullptr);
        EXPECT_FALSE(platform::layoutAsText(pretty(details(e))).empty());
    }
}

// A literal whose declared type is still a computation stuck on an unknown (an index into a list of
// types by an unsolved hole) is a user error, not an internal one.
TEST_F(StandardCheckingFixture, LiteralAtATypeStuckOnAnUnknownIsATypeError) {
    const std::filesystem::path path = folder / "stuck.qlx";
    testing_support::writeFile(path, "x : [Nat, Rat] ! ?i\nx = 1\n");
    try {
        typeCheckUserProg(frontEnd(), path);
        ADD_FAILURE() << "the specification was accepted";
    } catch (const CompileError& e) {
        EXPECT_EQ(platform::layoutAsText(pretty(details(e))),
                  "Error in " + path.string() +
                      ":2:5: insufficient information to find a valid type for the overloaded expression '1'\n"
                      "Fix: try adding more type annotations");
    }
}

}  // namespace
}  // namespace quorlan::test::checkmode
