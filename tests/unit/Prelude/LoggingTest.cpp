/*
 * Checks what the logging layer hands to its output function: which messages a level lets through,
 * how call depth indents them, and how passes, sections and warnings are laid out. Recorder
 * supplies settings whose output function appends to a vector, so tests compare whole entries,
 * colour codes included. Debug messages are written as they are logged, while runLoggerT holds
 * warnings back until its action has returned. LoggerT is used directly where a test needs to see
 * or set the call depth.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Prelude/Logging/Class.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan {
namespace {

using platform::text;

// Debug entries are expected in green and warning blocks in yellow, each closed by the reset
// sequence.
const std::string green = "\x1b[92m";
const std::string yellow = "\x1b[93m";
const std::string reset = "\x1b[m";

// The colour wraps an entry as a whole: a body with several lines gets one pair of codes, not one
// pair for each line.
std::string debugLine(const std::string& body) { return green + body + reset; }

// Settings whose putLogLn records every entry.
struct Recorder {
    std::vector<std::string> entries;
    LoggingSettings settings(LoggingLevel level, bool noWarnings = false) {
        // The function captures this, so the Recorder has to outlive the logger made from these
        // settings and must not be moved meanwhile.
        return LoggingSettings{[this](const std::string& s) { entries.push_back(s); }, level,
                               noWarnings};
    }
};

const CompileWarning someWarning = TrivialProperty{PropertyAddress{1, "p", {}}, true};

TEST(PreludeLogging, LevelTestGuardsBothWritingAndBuilding) {
    Recorder log;
    LoggerT logger(log.settings(LoggingLevel::MidDetail));
    bool built = false;
    logDebug(logger, LoggingLevel::MinDetail, text("min"));
    logDebug(logger, LoggingLevel::MidDetail, text("mid"));
    // logDebugM takes a function that builds the document. At a level above the logger's it must
    // not be called at all, which spares the cost of building, and the flag would reveal a call.
    logDebugM(logger, LoggingLevel::MaxDetail, [&] {
        built = true;
        return text("max");
    });
    EXPECT_FALSE(built);
    EXPECT_EQ(log.entries, (std::vector<std::string>{debugLine("min"), debugLine("mid")}));

    Recorder none;
    LoggerT quiet(none.settings(LoggingLevel::NoDetail));
    for (LoggingLevel level : {LoggingLevel::MinDetail, LoggingLevel::MidDetail, LoggingLevel::MaxDetail}) {
        logDebug(quiet, level, text("x"));
    }
    EXPECT_TRUE(none.entries.empty());
}

TEST(PreludeLogging, CallDepthIndentsEveryLine) {
    Recorder log;
    LoggerT logger(log.settings(LoggingLevel::MaxDetail));
    logDebug(logger, LoggingLevel::MinDetail, text("top"));
    logger.setCallDepth(2);
    logDebug(logger, LoggingLevel::MinDetail, text("two"));
    logger.setCallDepth(3);
    // Depth 3 puts three spaces before each line of the message, so "a\nb" comes out as "   a\n
    // b".
    logDebug(logger, LoggingLevel::MinDetail, text("a\nb"));
    logger.setCallDepth(0);
    // The depth is not held at zero: it drops to -1, and a negative depth simply indents by
    // nothing. A later increment therefore returns to 0, not to 1.
    logger.decrCallDepth();
    EXPECT_EQ(logger.getCallDepth(), -1);
    logDebug(logger, LoggingLevel::MinDetail, text("negative"));
    EXPECT_EQ(log.entries, (std::vector<std::string>{debugLine("top"), debugLine("  two"),
                                                     debugLine("   a\n   b"),
                                                     debugLine("negative")}));
}

TEST(PreludeLogging, CompilerPassBracketsItsMessages) {
    Recorder log;
    LoggerT logger(log.settings(LoggingLevel::MinDetail));
    // The pass hands back the value of its action. In between, the depth is one higher, hence the
    // single space before "inner", and it is 0 again afterwards.
    int result = logCompilerPass(logger, LoggingLevel::MinDetail, text("p"), [&] {
        logDebug(logger, LoggingLevel::MinDetail, text("inner"));
        return 42;
    });
    EXPECT_EQ(result, 42);
    EXPECT_EQ(logger.getCallDepth(), 0);
    EXPECT_EQ(log.entries, (std::vector<std::string>{debugLine("Starting p"), debugLine(" inner"),
                                                     debugLine("Finished p\n")}));

    log.entries.clear();
    // The compact form leaves out the line feed that otherwise follows "Finished". The action here
    // returns nothing, so the bracket must also accept a void result.
    logCompilerPassCompact(logger, LoggingLevel::MinDetail, text("q"), [] {});
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{debugLine("Starting q"), debugLine("Finished q")}));

    // A hidden bracket still indents what it encloses.
    log.entries.clear();
    // At MaxDetail the two bracket lines are filtered out by a MinDetail logger, yet the depth
    // still rises, so indentation does not depend on which brackets are visible.
    logCompilerPass(logger, LoggingLevel::MaxDetail, text("hidden"),
                    [&] { logDebug(logger, LoggingLevel::MinDetail, text("inner")); });
    EXPECT_EQ(log.entries, (std::vector<std::string>{debugLine(" inner")}));
}

TEST(PreludeLogging, SectionsAndPassOutput) {
    Recorder log;
    LoggerT logger(log.settings(LoggingLevel::MidDetail));
    logCompilerSection(logger, LoggingLevel::MinDetail, text("Heading"),
                       [&] { logDebug(logger, LoggingLevel::MinDetail, text("inside")); });
    // No level is passed here. The output appears for a MidDetail logger and is missing for the
    // MinDetail one below, so its threshold lies at MidDetail.
    logCompilerPassOutput(logger, text("r"));
    EXPECT_EQ(log.entries,
              (std::vector<std::string>{debugLine("Heading"), debugLine(" inside"), debugLine(""),
                                        debugLine("Result:"), debugLine(" r")}));
    EXPECT_EQ(logger.getCallDepth(), 0);

    Recorder minimal;
    LoggerT less(minimal.settings(LoggingLevel::MinDetail));
    logCompilerPassOutput(less, text("r"));
    EXPECT_TRUE(minimal.entries.empty());
}

TEST(PreludeLogging, FailingPassLeavesItsBracketOpen) {
    Recorder log;
    LoggerT logger(log.settings(LoggingLevel::MinDetail));
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, and the value-returning form would go untested.
    EXPECT_THROW(logCompilerPass(logger, LoggingLevel::MinDetail, text("p"),
                                 []() -> int { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    EXPECT_EQ(log.entries, (std::vector<std::string>{debugLine("Starting p")}));
    // The exception skips the closing step, so neither the "Finished" line nor the decrement
    // happens. A caller that catches it and keeps using the logger goes on indenting by one.
    EXPECT_EQ(logger.getCallDepth(), 1);
}

TEST(PreludeLogging, LevelNamesAndHelp) {
    EXPECT_EQ(readLoggingLevel("MaxDetail"), LoggingLevel::MaxDetail);
    EXPECT_EQ(readLoggingLevel("NoDetail"), LoggingLevel::NoDetail);
    // Names must match exactly: a different case, a prefix, an empty text and a leading space each
    // give nullopt instead of a guess.
    for (const char* bad : {"maxdetail", "Max", "", " MaxDetail"}) {
        EXPECT_EQ(readLoggingLevel(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(show(LoggingLevel::MidDetail), "MidDetail");
    const std::string tail = "Supported options: NoDetail, MinDetail, MidDetail, MaxDetail";
    std::string help = loggingLevelHelp();
    ASSERT_GE(help.size(), tail.size());
    // Compares just the end of the help, so the wording in front of the option list may change
    // freely.
    EXPECT_EQ(help.substr(help.size() - tail.size()), tail);
    EXPECT_LT(LoggingLevel::NoDetail, LoggingLevel::MinDetail);
    EXPECT_LT(LoggingLevel::MidDetail, LoggingLevel::MaxDetail);
}

TEST(PreludeLogging, SilentRunnerAtNoDetail) {
    Recorder log;
    // At NoDetail the logger ignores messages, even direct ones that skip the level test, and does
    // not count call depth: two increments leave it at 0, unlike with LoggerT.
    runLoggerT(log.settings(LoggingLevel::NoDetail, true), [](Logger& logger) {
        logger.logMessage(DebugMessage{"direct"});
        logger.incrCallDepth();
        logger.incrCallDepth();
        EXPECT_EQ(logger.getCallDepth(), 0);
        EXPECT_EQ(logger.getDebugLevel(), LoggingLevel::NoDetail);
        logCompilerPass(logger, LoggingLevel::MinDetail, text("p"), [] {});
    });
    EXPECT_TRUE(log.entries.empty());

    // The silent runner prints nothing itself and returns the warnings next to the result, so the
    // caller decides what becomes of them.
    auto [result, warnings] = runSilentLoggerT([](Logger& logger) {
        logger.logWarning(someWarning);
        return 5;
    });
    EXPECT_EQ(result, 5);
    EXPECT_EQ(warnings, std::vector<CompileWarning>{someWarning});
}

TEST(PreludeLogging, WarningBlockLayout) {
    EXPECT_EQ(showCompileWarningDocuments({}), yellow + reset);
    // Each document becomes "\nWarning: ...\n" and the blocks are joined by one more line feed,
    // which gives three in a row between s1 and s2.
    EXPECT_EQ(showCompileWarningDocuments({text("s1"), text("s2")}),
              yellow + "\nWarning: s1\n\n\nWarning: s2\n" + reset);
    EXPECT_EQ(showCompileWarnings({}), yellow + reset);
}

TEST(PreludeLogging, RunLoggerTPrintsGroupedWarningsOnceAtTheEnd) {
    const CompileWarning other = TrivialProperty{PropertyAddress{0, "q", {}}, false};
    // Runs at both levels because warnings must not depend on the debug level: at NoDetail the
    // block still appears, and only "work" is missing.
    for (LoggingLevel level : {LoggingLevel::NoDetail, LoggingLevel::MinDetail}) {
        Recorder log;
        int result = runLoggerT(log.settings(level), [&](Logger& logger) {
            logger.logWarning(someWarning);
            logDebug(logger, LoggingLevel::MinDetail, text("work"));
            logger.logWarning(other);
            return 3;
        });
        EXPECT_EQ(result, 3);
        // The expected block is built with the library's own grouping and layout, so this test is
        // about when and how often the block is printed. Its layout is pinned in the test above.
        std::string block = showCompileWarnings(groupWarnings({someWarning, other}));
        std::vector<std::string> expected;
        // "work" comes first although someWarning was logged before it, because the warnings wait
        // for the end of the action.
        if (level != LoggingLevel::NoDetail) expected.push_back(debugLine("work"));
        expected.push_back(block);
        EXPECT_EQ(log.entries, expected);
    }

    Recorder suppressed;
    runLoggerT(suppressed.settings(LoggingLevel::MinDetail, true),
               [&](Logger& logger) { logger.logWarning(someWarning); });
    EXPECT_TRUE(suppressed.entries.empty());

    Recorder quiet;
    // Without warnings there is no entry at all, not even the empty pair of colour codes that
    // showCompileWarnings gives for an empty list.
    runLoggerT(quiet.settings(LoggingLevel::NoDetail), [](Logger&) {});
    EXPECT_TRUE(quiet.entries.empty());
}

TEST(PreludeLogging, FailuresAndWarnings) {
    // A failure leaving the action loses the warnings.
    Recorder escaped;
    EXPECT_THROW(runLoggerT(escaped.settings(LoggingLevel::NoDetail),
                            [](Logger& logger) {
                                logger.logWarning(someWarning);
                                throw std::runtime_error("boom");
                            }),
                 std::runtime_error);
    EXPECT_TRUE(escaped.entries.empty());

    // A failure caught inside the action undoes nothing: the warning is still printed.
    Recorder caught;
    runLoggerT(caught.settings(LoggingLevel::NoDetail), [](Logger& logger) {
        try {
            logger.logWarning(someWarning);
            throw std::runtime_error("boom");
        } catch (const std::runtime_error&) {
        }
    });
    EXPECT_EQ(caught.entries,
              std::vector<std::string>{showCompileWarnings(groupWarnings({someWarning}))});
}

}  // namespace
}  // namespace quorlan
