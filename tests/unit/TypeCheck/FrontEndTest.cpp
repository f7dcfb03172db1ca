/*
 * Runs the front end on small specifications and checks which modules reach the type checker, what
 * is logged and which object files are written, from a first run through reuse, edits, failures
 * and unreadable files. These tests share a fixture with a folder, a library store, a checker and
 * a logger; startNewRun() separates the records of one run from the next while the files stay,
 * which makes reuse visible. Other tests take single parts: the declaration context built from
 * imports, the check of one closed expression, and the runner that turns a compile error into
 * printed text and an exit request.
 */
#include "TypeCheck/FrontEnd.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Compile/Normalise/Quote.hpp"
#include "Platform/Exceptions.hpp"
#include "Syntax/Parse/SyntaxTestSupport.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using test::FrontEndFixture;
using testing_support::readFile;

const std::string spec = "p : Bool\np = True\n\nq : Bool\nq = p\n";

// What identifies a file's contents and its last write.
struct FileState {
    std::string bytes;
    // A file replaced by a new one of the same name usually gets another inode, so a rewrite shows
    // even when the bytes are equal.
    ino_t inode = 0;
    fs::file_time_type written;
    bool operator==(const FileState&) const = default;
};

FileState stateOf(const fs::path& path) {
    struct stat info {};
    // EXPECT rather than ASSERT, because ASSERT can only leave a function returning void. For a
    // missing file the failure is recorded with the path, and the reads below still run.
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return FileState{readFile(path), info.st_ino, fs::last_write_time(path)};
}

bool loggedContaining(const testing_support::RecordingLogger& logger, const std::string& part) {
    return std::any_of(logger.messages.begin(), logger.messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

std::vector<std::string> names(const TypedProg& program) {
    std::vector<std::string> out;
    for (const auto& decl : program) out.push_back(syntax::nameOf(decl));
    return out;
}

using FrontEndRoadTest = FrontEndFixture;

TEST_F(FrontEndRoadTest, FirstRunChecksLibraryThenSpecificationAndWritesBothObjectFiles) {
    fs::path path = write("spec.qlx", spec);
    FrontEndResult result = typeCheckUserProg(frontEnd(), path);

    EXPECT_EQ(checker.checkedModules, (std::vector<std::string>{"StdLib", "User"}));
    ASSERT_EQ(result.imports.size(), 1u);
    EXPECT_FALSE(result.imports[0].empty());
    // The specification is checked against every library declaration; the library against none.
    EXPECT_EQ(checker.importsCtxSizes.front(), 0u);
    EXPECT_EQ(checker.importsCtxSizes.back(), result.imports[0].size());
    EXPECT_EQ(names(result.program), (std::vector<std::string>{"p", "q"}));

    EXPECT_TRUE(fs::exists(folder / "spec.qlxo"));
    EXPECT_TRUE(fs::exists(storeFolder() / ".qlxlib"));
    EXPECT_EQ(fs::file_size(storeFolder() / "std.qlx"), 2030u);
    EXPECT_TRUE(fs::exists(storeFolder() / "std.qlxo"));
    ASSERT_FALSE(logger.trimmed().empty());
    EXPECT_EQ(logger.trimmed().front(), "Loading library 'std'");
    EXPECT_TRUE(loggedContaining(logger, "Starting scope checking"));
    EXPECT_EQ(console.err, "");
    EXPECT_EQ(console.out, "");
}

TEST_F(FrontEndRoadTest, UnchangedTextsAreReloadedWithoutCheckingOrWriting) {
    fs::path path = write("spec.qlx", spec);
    FrontEndResult first = typeCheckUserProg(frontEnd(), path);
    // Taken after the first run and compared at the end; inode and write time are included, so
    // even a rewrite with the same bytes would fail.
    FileState specObject = stateOf(folder / "spec.qlxo");
    FileState libraryObject = stateOf(storeFolder() / "std.qlxo");

    // Clears the records of checker and logger while the files stay. Without it checkedModules
    // would still hold StdLib and User from the first run.
    startNewRun();
    FrontEndResult second = typeCheckUserProg(frontEnd(), path);

    EXPECT_TRUE(checker.checkedModules.empty());
    EXPECT_EQ(second.program, first.program);
    EXPECT_EQ(second.imports, first.imports);
    EXPECT_EQ(logger.count("Loaded interface file for '" + path.string() + "'"), 1u);
    EXPECT_EQ(logger.count("Loaded interface file for '" + (storeFolder() / "std.qlx").string() + "'"), 1u);
    EXPECT_FALSE(loggedContaining(logger, "scope checking"));
    EXPECT_EQ(stateOf(folder / "spec.qlxo"), specObject);
    EXPECT_EQ(stateOf(storeFolder() / "std.qlxo"), libraryObject);
}

TEST_F(FrontEndRoadTest, OneChangedCharacterChecksAndRewritesTheSpecificationOnly) {
    fs::path path = write("spec.qlx", spec);
    typeCheckUserProg(frontEnd(), path);
    std::string before = readFile(folder / "spec.qlxo");

    startNewRun();
    // q becomes r in both of its lines. The length stays the same, so a comparison of file sizes
    // would miss the change.
    write("spec.qlx", "p : Bool\np = True\n\nr : Bool\nr = p\n");
    FrontEndResult result = typeCheckUserProg(frontEnd(), path);

    EXPECT_EQ(checker.checkedModules, (std::vector<std::string>{"User"}));
    EXPECT_TRUE(loggedContaining(logger, "Outdated interface file found for '" + path.string() + "'"));
    EXPECT_EQ(names(result.program), (std::vector<std::string>{"p", "r"}));
    EXPECT_NE(readFile(folder / "spec.qlxo"), before);

    // The rewritten file is reused as it stands.
    startNewRun();
    EXPECT_EQ(typeCheckUserProg(frontEnd(), path).program, result.program);
    EXPECT_TRUE(checker.checkedModules.empty());
}

TEST_F(FrontEndRoadTest, FailedChecksWriteNothingAndLeaveTheOldObjectFileAsItWas) {
    fs::path path = write("spec.qlx", spec);
    typeCheckUserProg(frontEnd(), path);
    FileState old = stateOf(folder / "spec.qlxo");

    struct Case {
        std::string name;
        std::string text;
        std::function<void(const CompileError&)> check;
    };
    // The text 'f : Nat' has no definition, and that elaboration error arrives as a ParseError
    // too. The broken third declaration shows that two good ones before it do not lead to a
    // partial object file.
    const std::vector<Case> cases{
        {"a type error", "p : Bool\np = False\n",
         [](const CompileError& e) { EXPECT_NE(e.as<errors::NoPropertiesFound>(), nullptr); }},
        {"a parse error in the third declaration", "a : Bool\na = True\n\nb : Bool\nb = a\n\nc : Nat\nc = (1 +)\n",
         [&](const CompileError& e) {
             const auto* parse = e.as<errors::ParseError>();
             ASSERT_NE(parse, nullptr);
             EXPECT_EQ(parse->origin.first, (syntax::ModulePath{syntax::User{}}));
             EXPECT_EQ(parse->origin.second, path.string());
         }},
        {"an elaboration error", "f : Nat\n",
         [&](const CompileError& e) { EXPECT_NE(e.as<errors::ParseError>(), nullptr); }},
        {"a scope error", "p : Bool\np = x\n",
         [](const CompileError& e) { EXPECT_NE(e.as<errors::UnboundName>(), nullptr); }},
    };
    // Fails every specification that reaches the checker, but not the library. The texts with
    // parse, elaboration and scope errors must therefore fail earlier: past that point they would
    // report NoPropertiesFound instead.
    checker.failWith = [](const syntax::Module& module, const CoreProg&) {
        if (syntax::moduleText(module) == "User") throw CompileError(errors::NoPropertiesFound{});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write("spec.qlx", c.text);
        try {
            typeCheckUserProg(frontEnd(), path);
            ADD_FAILURE() << "the check passed";
        } catch (const CompileError& e) {
            c.check(e);
        }
        EXPECT_EQ(stateOf(folder / "spec.qlxo"), old);
    }

    // With no earlier object file, none appears.
    fs::path fresh = write("fresh/spec.qlx", "p : Bool\np = x\n");
    EXPECT_THROW(typeCheckUserProg(frontEnd(), fresh), CompileError);
    EXPECT_FALSE(fs::exists(folder / "fresh" / "spec.qlxo"));
}

TEST_F(FrontEndRoadTest, UnreadableObjectFilesAreLoggedCheckedAgainAndRewritten) {
    fs::path path = write("spec.qlx", spec);
    FrontEndResult first = typeCheckUserProg(frontEnd(), path);
    std::string good = readFile(folder / "spec.qlxo");

    struct Case {
        std::string name;
        std::string bytes;
        std::string logged;
    };
    const std::vector<Case> cases{
        {"truncated", good.substr(0, good.size() / 2),
         "Unable to restore interface file '" + path.string() +
             "' as it was unreadable for the unexpected reason:\n  too few bytes"},
        {"garbage", "not an object file at all",
         "Unable to restore interface file '" + path.string() + "' as it was unreadable for the unexpected reason:"},
        {"empty", "", "Unable to restore interface file '" + path.string() + "'"},
        // Written by this version from this very text, in the layout before the program's header.
        {"earlier layout", syntax::testing::readSourceFile("tests/unit/Compile/data/earlier-layout.qlxo"),
         "Unable to restore interface file '" + path.string() +
             "' as it was unreadable for the unexpected reason:\n  Failed reading: not an encoded program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log must start empty, or a message from an earlier case could satisfy this one: the
        // garbage and empty cases expect a text that the truncated case's message also contains.
        startNewRun();
        testing_support::writeFile(folder / "spec.qlxo", c.bytes);
        FrontEndResult again = typeCheckUserProg(frontEnd(), path);
        EXPECT_TRUE(loggedContaining(logger, c.logged));
        EXPECT_EQ(checker.checkedModules, (std::vector<std::string>{"User"}));
        EXPECT_EQ(again.program, first.program);
        // Equal bytes mean that encoding the same program again gives the same file.
        EXPECT_EQ(readFile(folder / "spec.qlxo"), good);
    }

    // The library's object file in the store takes the same road.
    startNewRun();
    testing_support::writeFile(storeFolder() / "std.qlxo", "broken");
    typeCheckUserProg(frontEnd(), path);
    // The specification's object file is still current, so it is loaded although the library was
    // checked again.
    EXPECT_EQ(checker.checkedModules, (std::vector<std::string>{"StdLib"}));
}

TEST_F(FrontEndRoadTest, AnObjectFileThatCannotBeWrittenFailsTheRunAfterTheCheck) {
    fs::path path = write("spec.qlx", spec);
    // A directory under the object file's name makes the write fail for any user; removed write
    // permission would not stop root.
    fs::create_directories(folder / "spec.qlxo");
    EXPECT_THROW(typeCheckUserProg(frontEnd(), path), fs::filesystem_error);
    // Both checks ran, so the failure comes from writing the result and not from trying to read
    // the blocked path at the start.
    EXPECT_EQ(checker.checkedModules, (std::vector<std::string>{"StdLib", "User"}));
    EXPECT_TRUE(fs::is_directory(folder / "spec.qlxo"));
}

// The check alone logs, checks and writes what the whole front end does, in each state of the
// object files: it only leaves current object files undecoded.
TEST_F(FrontEndRoadTest, TheCheckAloneLogsChecksAndWritesAsTheWholeFrontEnd) {
    fs::path path = write("spec.qlx", spec);
    typeCheckUserProg(frontEnd(), path);  // installs the library in the store
    const fs::path specObject = folder / "spec.qlxo";
    const fs::path libraryObject = storeFolder() / "std.qlxo";

    // What a run leaves behind for comparison. A missing object file is nullopt, which differs
    // from an empty one.
    struct Outcome {
        std::vector<std::string> messages;
        std::vector<std::string> checked;
        std::vector<std::size_t> importsSizes;
        std::optional<std::string> specObjectBytes;
        std::optional<std::string> libraryObjectBytes;
        bool operator==(const Outcome&) const = default;
    };
    auto bytesOf = [](const fs::path& p) -> std::optional<std::string> {
        if (!fs::exists(p)) return std::nullopt;
        return readFile(p);
    };
    auto restore = [](const fs::path& p, const std::optional<std::string>& bytes) {
        if (bytes) {
            testing_support::writeFile(p, *bytes);
        } else {
            fs::remove(p);
        }
    };
    auto outcomeOf = [&](auto&& run) {
        startNewRun();
        run();
        return Outcome{logger.messages, checker.checkedModules, checker.importsCtxSizes, bytesOf(specObject),
                       bytesOf(libraryObject)};
    };
    // Runs the whole front end and then the check alone from the same object files. Without
    // putting the bytes back in between, the second run would find the files just written by the
    // first and check nothing. The files of the second run stay in place, and the next state
    // starts from them.
    auto compare = [&](const std::string& state) {
        const std::optional<std::string> specBefore = bytesOf(specObject);
        const std::optional<std::string> libraryBefore = bytesOf(libraryObject);
        Outcome whole = outcomeOf([&] { typeCheckUserProg(frontEnd(), path); });
        restore(specObject, specBefore);
        restore(libraryObject, libraryBefore);
        Outcome alone = outcomeOf([&] { checkUserProg(frontEnd(), path); });
        EXPECT_EQ(alone, whole) << state;
        return alone;
    };

    fs::remove(specObject);
    fs::remove(libraryObject);
    EXPECT_EQ(compare("no object files").checked, (std::vector<std::string>{"StdLib", "User"}));
    // Depends on the call before it, which has just written both files.
    EXPECT_TRUE(compare("both object files current").checked.empty());
    testing_support::writeFile(specObject,
                               syntax::testing::readSourceFile("tests/unit/Compile/data/earlier-layout.qlxo"));
    EXPECT_EQ(compare("the specification's object file in the earlier layout").checked,
              (std::vector<std::string>{"User"}));
    write("spec.qlx", "p : Bool\np = True\n\nr : Bool\nr = p\n");
    EXPECT_EQ(compare("the specification changed").checked, (std::vector<std::string>{"User"}));
    // Only the library's object file is missing now: the specification's was brought up to date by
    // the call above.
    fs::remove(libraryObject);
    EXPECT_EQ(compare("the library's object file missing").checked, (std::vector<std::string>{"StdLib"}));
    testing_support::writeFile(libraryObject, "not an object file");
    // Going back to the first text makes the object file written for the r version outdated, so
    // both modules need a check.
    write("spec.qlx", spec);
    EXPECT_EQ(compare("the library's object file unreadable, the specification changed").checked,
              (std::vector<std::string>{"StdLib", "User"}));
}

TEST_F(FrontEndRoadTest, LibraryIsLoadedBeforeAMissingSpecificationIsReported) {
    fs::path path = folder / "missing.qlx";
    try {
        typeCheckUserProg(frontEnd(), path);
        ADD_FAILURE() << "no report";
    } catch (const platform::ExitRequest& request) {
        EXPECT_EQ(request.code, 1);
    }
    EXPECT_EQ(logger.trimmed().front(), "Loading library 'std'");
    // The library's object file is written before the missing specification is reported, so the
    // failed run still leaves it behind.
    EXPECT_TRUE(fs::exists(storeFolder() / "std.qlxo"));
    EXPECT_EQ(console.err, "Error occured while reading specification '" + path.string() + "':\n  " + path.string() +
                               ": No such file or directory\n");
}

// ---- The declaration context of the imports -------------------------------------------------------

TypedProg scoped(const std::string& text, const syntax::Origin& origin) {
    testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
    auto parsed = syntax::testing::parseProgram(text, origin);
    // Index 0 holds the parsed program. On a parse error std::get below throws, but the
    // description of the error is recorded first.
    EXPECT_EQ(parsed.index(), 0u) << syntax::testing::describe(parsed);
    return scopeCheck(logger, {}, std::get<0>(parsed));
}

TEST(MkImportsDeclCtxTest, LaterDeclarationsUnfoldEarlierOnesAndReplaceRepeatedOnes) {
    // Both origins name the same module, User, so x in either file has the same identifier and the
    // second one can replace the first.
    syntax::Origin first{{syntax::User{}}, "first.qlx"};
    syntax::Origin second{{syntax::User{}}, "second.qlx"};
    // Unchecked programs carry no instance arguments, so the bodies avoid overloaded literals.
    TypedProg a = scoped("x : Bool\nx = True\n\ny : Bool\ny = x\n", first);
    TypedProg b = scoped("x : Bool\nx = False\n", second);
    testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
    FreeCtx<Builtin> ctx = mkImportsDeclCtx(logger, {a, b});

    ASSERT_EQ(ctx.size(), 2u);
    const DeclCtxEntry<Builtin>* x = ctx.find(syntax::identifierOf(a[0]));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->decl, b[0]);

    // y's normal form is x's body as x stood when y was added, not the later x.
    const DeclCtxEntry<Builtin>* y = ctx.find(syntax::identifierOf(a[1]));
    ASSERT_NE(y, nullptr);
    const auto& yEvaluated = std::get<syntax::DefFunction<Value<Builtin>>>(y->evaluated);
    // Level 0 because y's body is closed. Evaluation unfolds y to True, the body of x in a; with
    // the later x it would be False.
    EXPECT_EQ(quote(noProvenance, Lv(0), yEvaluated.body), std::get<syntax::DefFunction<Expr<Builtin>>>(a[0]).body);

    EXPECT_TRUE(mkImportsDeclCtx(logger, {}).empty());
}

// ---- One closed expression ------------------------------------------------------------------------

using ParseAndTypeCheckExprTest = FrontEndFixture;

TEST_F(ParseAndTypeCheckExprTest, ChecksAgainstTheStandardLibraryAndLabelsParseErrors) {
    Expr<Builtin> checked = parseAndTypeCheckExpr(frontEnd(), "host", "1 + 2");
    // The expected value never meets a checker, so this also needs the fixture's checker to hand
    // the expression back unchanged.
    EXPECT_EQ(checked, scopeCheckClosedExpr(syntax::testing::exprOf("1 + 2")));
    ASSERT_EQ(checker.importsCtxSizes.size(), 2u);  // the library's check, then the expression's
    EXPECT_GT(checker.importsCtxSizes.back(), 0u);

    // The first text ends too soon and the second binds no name; both must arrive as a ParseError
    // that carries the label host where a file's path would stand.
    for (const std::string text : {"1 +", "forall . x"}) {
        SCOPED_TRACE(text);
        try {
            parseAndTypeCheckExpr(frontEnd(), "host", text);
            ADD_FAILURE() << "the expression was accepted";
        } catch (const CompileError& e) {
            const auto* parse = e.as<errors::ParseError>();
            ASSERT_NE(parse, nullptr);
            EXPECT_EQ(parse->origin.first, (syntax::ModulePath{syntax::User{}}));
            EXPECT_EQ(parse->origin.second, "host");
        }
    }
}

// ---- The compile-action runner --------------------------------------------------------------------

// Settings whose log lines go straight to the process's standard error, so that their order
// against the directly written error can be seen.
LoggingSettings settingsOnStderr(LoggingLevel level) {
    return LoggingSettings{[](const std::string& line) {
                               // Line and newline go out in one call and are flushed, so text
                               // written directly afterwards cannot overtake them.
                               std::fputs((line + "\n").c_str(), stderr);
                               std::fflush(stderr);
                           },
                           level, false};
}

const CompileWarning someWarning = UnusedResources{ExternalResource::Network, {"net"}};

TEST(RunCompileMonadTest, SuccessReturnsTheValueAndPrintsNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int value = runCompileMonad(settingsOnStderr(LoggingLevel::MaxDetail), [](Logger&) { return 42; });
    bool ran = false;
    runCompileMonad(settingsOnStderr(LoggingLevel::MaxDetail), [&](Logger&) { ran = true; });
    // Fetching the text also ends the capture. gtest allows one capture per stream at a time, so
    // an open one would break the next test.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(ran);
}

TEST(RunCompileMonadTest, CompileErrorIsLoggedOnceThenPrintedAfterTheWarningsAndEndsTheRun) {
    std::string stderrText;
    testing::internal::CaptureStderr();
    try {
        // The return type is spelt out because a body that only throws would be deduced as void.
        runCompileMonad(settingsOnStderr(LoggingLevel::MinDetail), [](Logger& logger) -> int {
            logger.logWarning(someWarning);
            throw CompileError(errors::NoPropertiesFound{});
        });
        ADD_FAILURE() << "the runner returned";
    } catch (const platform::ExitRequest& request) {
        EXPECT_EQ(request.code, 1);
    }
    stderrText = testing::internal::GetCapturedStderr();

    // The error's printed form: once in the log, once at the very end on its own line.
    const std::string printed = test::printedDetails(errors::NoPropertiesFound{});
    std::size_t logged = stderrText.find(printed);
    std::size_t warning = stderrText.find("Warning:");
    ASSERT_NE(logged, std::string::npos) << stderrText;
    ASSERT_NE(warning, std::string::npos) << stderrText;
    // The warning was logged before the throw but comes out after the error's log line, so
    // warnings are held back until the action has ended.
    EXPECT_LT(logged, warning);
    EXPECT_TRUE(stderrText.ends_with("\n" + printed + "\n")) << stderrText;
    // Searching from logged + 1 skips the first copy. The next must be the one at the very end,
    // before the final newline, so there are exactly two: in a text of 100 characters with a
    // printed form of 20 it starts at 79.
    EXPECT_EQ(stderrText.find(printed, logged + 1), stderrText.size() - printed.size() - 1);
}

TEST(RunCompileMonadTest, OtherFailuresPassThroughUnchangedWithoutTheWarnings) {
    // Builds an action that logs a warning and throws a copy of the given object. The generic
    // parameter keeps its type, so the runner meets ExitRequest or std::runtime_error itself and
    // not a common base.
    auto failingWith = [](auto failure) {
        return [failure](Logger& logger) {
            logger.logWarning(someWarning);
            throw failure;
        };
    };
    // One capture spans all three failures, so the empty text at the end covers the warning logged
    // in each.
    testing::internal::CaptureStderr();
    try {
        runCompileMonad(settingsOnStderr(LoggingLevel::MinDetail), failingWith(platform::ExitRequest{3}));
        ADD_FAILURE() << "the runner returned";
    } catch (const platform::ExitRequest& request) {
        EXPECT_EQ(request.code, 3);
    }
    try {
        runCompileMonad(settingsOnStderr(LoggingLevel::MinDetail), [](Logger& logger) {
            logger.logWarning(someWarning);
            platform::developerError(platform::text("broken invariant"));
        });
        ADD_FAILURE() << "the runner returned";
    } catch (const platform::DeveloperError& error) {
        EXPECT_TRUE(platform::layoutAsText(error.doc()) == "broken invariant");
    }
    EXPECT_THROW(runCompileMonad(settingsOnStderr(LoggingLevel::MinDetail),
                                 failingWith(std::runtime_error("Arithmetic error: division by zero"))),
                 std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace quorlan
