/*
 * Runs the command-line entry inside the test process and checks its exit code, what it writes to
 * which stream, and its log file. An `EntryRun` calls the entry from its constructor, so the
 * results can be read as soon as the object exists. Tests that need a mode to end in a certain way
 * pass a callback through `ModeEntries`, usually the one `checkThat` builds. Console output and
 * the direct streams are recorded separately, because help and argument errors must go to the
 * direct streams and everything else to the console. Tests that touch files work in a
 * `ScratchFolder`, which has to outlive the runs that use it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Quorlan.hpp"

namespace quorlan {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Keeps the two outputs apart, so the order within each is preserved but not the order between
// them.
class RecordingConsole final : public StdIO {
public:
    void writeStdout(std::string_view text) override { out += text; }
    void writeStderr(std::string_view text) override { err += text; }
    std::string out;
    std::string err;
};

// One run of the entry with recorded console and direct streams.
struct EntryRun {
    RecordingConsole console;
    std::ostringstream directOut;
    std::ostringstream directErr;
    int code = -1;

    // If the entry throws, so does this constructor, and nothing recorded can be read. The test
    // for log files that cannot be opened therefore calls the entry directly.
    EntryRun(const Args& args, const ModeEntries& modes = {}) {
        code = mainWithArgsAndExitCode(console, args, modes, directOut, directErr, "quorlan");
    }
};

// A file that cannot be opened reads as empty text.
std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Relies on Linux's `/proc`. The count includes the descriptor the iteration itself holds, so only
// the comparison of two counts means anything.
std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class ScratchFolder {
public:
    // The process id keeps test processes running side by side apart. Within one process the path
    // is the same each time, so only one such folder may exist at once. Removing it first clears
    // what an aborted run with the same id left behind.
    ScratchFolder() : path_(fs::temp_directory_path() / ("quorlan-entry-" + std::to_string(::getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A check mode that logs two lines and then ends as `finish` says.
ModeEntries checkThat(std::function<void()> finish) {
    ModeEntries modes;
    // `finish` is captured by value because the callback outlives this function's parameter. It
    // runs after both log lines, so they must survive whatever it throws.
    modes.check = [finish](StdIO&, const LoggingSettings& settings, const TypeCheckOptions&) {
        settings.putLogLn("one");
        settings.putLogLn("two");
        finish();
    };
    return modes;
}

const Args checkArgs{"check", "-s", "a.qlx"};

TEST(Entry, HowTheModeEndsGivesTheExitCode) {
    struct Case {
        std::string name;
        std::function<void()> finish;
        int code;
        std::string consoleErr;
    };
    // An exit request sets the code and adds no text, even when the code is 0. An exception's
    // message follows the log lines with a newline, and a thrown value that is no exception, such
    // as 42, gets a fixed message; both give code 1.
    const Case cases[] = {
        {"success", [] {}, 0, "one\ntwo\n"},
        {"exit request 3", [] { throw platform::ExitRequest{3}; }, 3, "one\ntwo\n"},
        {"exit request 0", [] { throw platform::ExitRequest{0}; }, 0, "one\ntwo\n"},
        {"ordinary failure", [] { throw std::runtime_error("boom"); }, 1, "one\ntwo\nboom\n"},
        {"developer error", [] { platform::developerError(platform::text("bad") + platform::hardline() + "state"); }, 1,
         "one\ntwo\nbad\nstate\n"},
        {"anything else", [] { throw 42; }, 1, "one\ntwo\nUnexpected internal failure.\n"},
    };
    for (const Case& c : cases) {
        EntryRun run(checkArgs, checkThat(c.finish));
        EXPECT_EQ(run.code, c.code) << c.name;
        EXPECT_EQ(run.console.err, c.consoleErr) << c.name;
        EXPECT_EQ(run.console.out, "") << c.name;
        EXPECT_EQ(run.directOut.str() + run.directErr.str(), "") << c.name;
    }
}

TEST(Entry, ModeGetsItsRecordAndTheLoggingSettings) {
    ModeEntries modes;
    std::optional<CompileOptions> received;
    LoggingLevel level = LoggingLevel::NoDetail;
    bool noWarnings = false;
    modes.compile = [&](StdIO&, const LoggingSettings& settings, const CompileOptions& options) {
        received = options;
        level = settings.loggingLevel;
        noWarnings = settings.noWarnings;
    };
    // One logging option stands before the mode and the other after the mode's own arguments, and
    // both must reach the settings.
    EntryRun run({"--logging", "MidDetail", "compile", "-t", "Rocq", "-s", "a.qlx", "--no-warnings"}, modes);
    EXPECT_EQ(run.code, 0);
    // Stops the test here if the callback never ran, since the lines below dereference the
    // optional.
    ASSERT_TRUE(received);
    EXPECT_EQ(received->target, Target(ITP::Rocq));
    EXPECT_EQ(received->specification, "a.qlx");
    EXPECT_EQ(level, LoggingLevel::MidDetail);
    EXPECT_TRUE(noWarnings);
}

TEST(Entry, DirectTextsNeverReachTheConsole) {
    EntryRun help({"compile", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.directOut.str().find("Usage: quorlan compile"), std::string::npos);
    EXPECT_TRUE(help.directOut.str().ends_with("\n"));

    EntryRun failure({"--bogus"});
    EXPECT_EQ(failure.code, 1);
    EXPECT_EQ(failure.directErr.str(),
              "The following argument was not expected: --bogus\nRun with --help for more information.\n");

    EntryRun noMode({"--no-warnings"});
    EXPECT_EQ(noMode.code, 1);
    EXPECT_EQ(noMode.directErr.str(),
              "No mode provided. Please use one of 'check', 'compile', 'verify', 'validate', 'export', 'list'\n");

    // Joining the two outputs checks both at once, as the result is empty only if each part is.
    for (const EntryRun* run : {&help, &failure, &noMode}) EXPECT_EQ(run->console.out + run->console.err, "");
    EXPECT_EQ(help.directErr.str() + failure.directOut.str() + noMode.directOut.str(), "");
}

TEST(Entry, VersionRunsNoMode) {
    bool ran = false;
    // A complete check command follows `--version`, so `ran` staying false shows that the mode was
    // skipped and not merely absent.
    EntryRun run({"--version", "check", "-s", "x.qlx"}, checkThat([&] { ran = true; }));
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.console.out, "0.18.0\n");
    EXPECT_FALSE(ran);
}

TEST(Entry, ExportReadsTheCacheIndexBeforeCompiling) {
    ScratchFolder scratch;
    const std::string cache = (scratch.path() / "cache").string();
    EntryRun run({"export", "-t", "Agda", "-c", cache});
    EXPECT_EQ(run.code, 1);
    // The cache folder is never created, so its index cannot be read. `rfind` with position 0
    // tests only how the message begins and leaves its ending open.
    EXPECT_EQ(run.console.err.rfind("Unable to read the verification cache from file '" + cache + "/.qlx-cache-index'", 0),
              0u)
        << run.console.err;
    EXPECT_EQ(run.console.out, "");
}

TEST(Entry, LogFileHoldsEveryLineWrittenBeforeTheRunEnded) {
    ScratchFolder scratch;
    // Neither `logs` nor `run` exists yet, so the entry has to create the folders itself.
    fs::path log = scratch.path() / "logs" / "run" / "out.txt";
    std::size_t before = openDescriptors();
    const std::pair<std::string, std::function<void()>> endings[] = {
        {"exit request", [] { throw platform::ExitRequest{3}; }},
        {"failure", [] { throw std::runtime_error("boom"); }},
        {"success", [] {}},
    };
    for (const auto& [name, finish] : endings) {
        Args args{"--redirect-logs", log.string()};
        args.insert(args.end(), checkArgs.begin(), checkArgs.end());
        EntryRun run(args, checkThat(finish));
        EXPECT_EQ(readFile(log), "one\ntwo\n") << name;  // truncated each run, failure text not in it
        // With the logs redirected, the two log lines no longer reach the console, and only the
        // failure text is left there.
        EXPECT_EQ(run.console.err, name == "failure" ? "boom\n" : "") << name;
        // An unchanged count means the log file was closed again, also when the mode ended by
        // throwing.
        EXPECT_EQ(openDescriptors(), before) << name;
    }
}

TEST(Entry, LogFileIsCreatedForTheVersionAndNotOnParseFailure) {
    ScratchFolder scratch;
    fs::path log = scratch.path() / "out.txt";
    {
        // The temporary stream closes at the end of the statement, so the old content is on disk
        // before the entry opens the file.
        std::ofstream(log) << "old content\n";
    }
    EntryRun version({"--redirect-logs", log.string(), "--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(readFile(log), "");

    fs::path never = scratch.path() / "never.txt";
    EntryRun failure({"--redirect-logs", never.string(), "--bogus"});
    EXPECT_EQ(failure.code, 1);
    // The arguments are rejected before the log file is opened, so no file may appear.
    EXPECT_FALSE(fs::exists(never));
}

TEST(Entry, LogFileThatCannotBeOpenedEscapesTheEntry) {
    ScratchFolder scratch;
    RecordingConsole console;
    std::ostringstream out, err;
    try {
        // The scratch folder itself is given as the log file, so opening it must fail because it
        // is a directory.
        mainWithArgsAndExitCode(console, {"--redirect-logs", scratch.path().string(), "--version"}, ModeEntries{}, out,
                                err, "quorlan");
        // `FAIL` returns from the test and does not throw, so the handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), "Could not open log file '" + scratch.path().string() + "': Is a directory");
    }
    // A file where a folder of the path should be.
    std::ofstream(scratch.path() / "file") << "x";
    EXPECT_THROW(mainWithArgsAndExitCode(console, {"--redirect-logs", (scratch.path() / "file" / "out.txt").string(),
                                                   "--version"},
                                         ModeEntries{}, out, err, "quorlan"),
                 std::runtime_error);
    EXPECT_EQ(console.out, "");
}

}  // namespace
}  // namespace quorlan
