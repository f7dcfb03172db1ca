/*
 * Runs the program's entry function with given arguments and checks the exit code and where the
 * text goes. Version output must pass through the StdIO object, while argument errors go to the
 * process's real standard error.
 */
#include "Quorlan.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

// Keeps the three kinds of output apart, so a test can tell a whole line written to standard
// output from loose text.
struct RecordingConsole : StdIO {
    std::vector<std::string> stdoutLines;
    std::string out;
    std::string err;
    void writeStdout(std::string_view text) override { out += text; }
    void writeStderr(std::string_view text) override { err += text; }
    void writeStdoutLn(std::string_view text) override { stdoutLines.emplace_back(text); }
};

TEST(Entry, VersionGoesThroughTheConsole) {
    for (const char* flag : {"--version", "-v"}) {
        RecordingConsole console;
        EXPECT_EQ(mainWithArgsAndExitCode(console, {flag}), 0);
        EXPECT_EQ(console.stdoutLines, std::vector<std::string>{"0.18.0"});
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err, "");
    }
}

TEST(Entry, OtherArgumentsFailOnStandardError) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The last row shows that --version does not win once a mode is given: check still asks for
    // its specification.
    for (const Case& c : std::vector<Case>{
             {{},
              "No mode provided. Please use one of 'check', 'compile', 'verify', 'validate', "
              "'export', 'list'\n"},
             {{"check"}, "--specification is required\nRun with --help for more information.\n"},
             {{"--version", "check"},
              "--specification is required\nRun with --help for more information.\n"},
         }) {
        RecordingConsole console;
        // Capturing must start before the call, as the message bypasses the console object, whose
        // err stays empty.
        testing::internal::CaptureStderr();
        int code = mainWithArgsAndExitCode(console, c.args);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(console.stdoutLines.empty());
        EXPECT_EQ(console.err, "");
    }
}

}  // namespace
}  // namespace quorlan
