#include "Platform/Process.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorlan::platform;

namespace {

ProcessResult sh(const std::string& script, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"-c", script, "sh"});
  return runProcess("/bin/sh", args);
}

TEST(Process, ArgumentsArriveVerbatimWithoutAShell) {
  std::vector<std::string> args = {" a  b ", "", ";", "$(id)", "*", "größe", "'\"\\"};
  ProcessResult result = sh("for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done", args);
  std::string expected;
  for (const std::string& arg : args) expected += "<" + arg + ">\n";
  EXPECT_EQ(result.exitCode, ExitCode{0});
  EXPECT_EQ(result.standardOutput, expected);
  EXPECT_EQ(result.standardError, "");
}

TEST(Process, StandardInputIsEmpty) {
  ProcessResult result = sh("cat; echo end");
  EXPECT_EQ(result.standardOutput, "end\n");
}

TEST(Process, BothStreamsCapturedWholeInEitherOrder) {
  const std::size_t size = 8 * 1024 * 1024;
  for (const char* script : {"head -c 8388608 /dev/zero; head -c 8388608 /dev/zero >&2",
                             "head -c 8388608 /dev/zero >&2; head -c 8388608 /dev/zero"}) {
    ProcessResult result = sh(script);
    EXPECT_EQ(result.exitCode, ExitCode{0}) << script;
    EXPECT_EQ(result.standardOutput.size(), size) << script;
    EXPECT_EQ(result.standardError.size(), size) << script;
  }
  ProcessResult silent = runProcess("/bin/true", {});
  EXPECT_EQ(silent.exitCode, ExitCode{0});
  EXPECT_EQ(silent.standardOutput, "");
  EXPECT_EQ(silent.standardError, "");
}

TEST(Process, ExitStatusesAndTheirShowForm) {
  struct Case {
    const char* script;
    int code;
    const char* shown;
  };
  for (const Case& c : {Case{"exit 0", 0, "ExitSuccess"}, Case{"exit 3", 3, "ExitFailure 3"},
                        Case{"kill -9 $$", -9, "ExitFailure (-9)"},
                        Case{"kill -11 $$", -11, "ExitFailure (-11)"}}) {
    ProcessResult result = sh(c.script);
    EXPECT_EQ(result.exitCode.code, c.code) << c.script;
    EXPECT_EQ(show(result.exitCode), c.shown) << c.script;
  }
}

TEST(Process, StartFailuresAreErrorsNotExitCodes) {
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("quorlan-process-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path plain = folder / "plain";
  std::ofstream(plain) << "#!/bin/sh\necho hi\n";
  ::chmod(plain.c_str(), 0644);
  std::filesystem::path garbage = folder / "garbage";
  std::ofstream(garbage) << "\x01\x02\x03 not a program";
  ::chmod(garbage.c_str(), 0755);

  struct Case {
    std::string path;
    int error;
  };
  for (const Case& c : {Case{(folder / "missing").string(), ENOENT}, Case{plain.string(), EACCES},
                        Case{folder.string(), EACCES}, Case{garbage.string(), ENOEXEC}}) {
    try {
      runProcess(c.path, {"x"});
      ADD_FAILURE() << "started " << c.path;
    } catch (const ProcessStartError& e) {
      EXPECT_EQ(e.error(), c.error) << c.path;
      EXPECT_EQ(e.executable(), c.path);
      EXPECT_FALSE(e.reason().empty());
    }
  }
  std::filesystem::remove_all(folder);
}

TEST(Process, ChildHoldsOnlyTheStandardDescriptors) {
  // A descriptor the parent holds without close-on-exec must not leak into the child.
  int held = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 0);
  // The trailing command keeps the shell from replacing itself by ls, so $$ is the shell.
  ProcessResult result = sh("ls /proc/$$/fd; exit 0");
  ::close(held);
  EXPECT_EQ(result.standardOutput, "0\n1\n2\n");
}

TEST(Process, InvalidUtf8IsReplaced) {
  ProcessResult result = sh("printf 'a\\377b'; printf '\\300' >&2");
  EXPECT_EQ(result.standardOutput, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(result.standardError, "\xEF\xBF\xBD");
}

} // namespace
