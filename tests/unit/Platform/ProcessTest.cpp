/*
 * Runs real child processes through runProcess and checks what comes back: captured output, exit
 * codes, start errors, and the ExitRequest raised when a stop signal arrives. Most tests go
 * through a helper that hands a script to /bin/sh, so the shell plays the child's part. Several
 * depend on Linux, reading /proc to see descriptors and process states. The last test sends
 * signals to the test program itself, so a StopSignalScope has to be in place before any signal is
 * sent.
 */
#include "Platform/Process.hpp"

#include "Platform/Exceptions.hpp"
#include "Platform/StopSignals.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorlan::platform;

namespace {

// The word after the script becomes $0, so args start at $1: sh("touch \"$1\"", {p}) runs /bin/sh
// -c 'touch "$1"' sh p.
ProcessResult sh(const std::string& script, std::vector<std::string> args = {}) {
  args.insert(args.begin(), {"-c", script, "sh"});
  return runProcess("/bin/sh", args);
}

TEST(Process, ArgumentsArriveVerbatimWithoutAShell) {
  // Values that a shell would split, drop, expand or run. The script prints each one between angle
  // brackets, so the empty argument still shows up, as <>.
  std::vector<std::string> args = {" a  b ", "", ";", "$(id)", "*", "größe", "'\"\\"};
  ProcessResult result = sh("for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done", args);
  std::string expected;
  for (const std::string& arg : args) expected += "<" + arg + ">\n";
  EXPECT_EQ(result.exitCode, ExitCode{0});
  EXPECT_EQ(result.standardOutput, expected);
  EXPECT_EQ(result.standardError, "");
}

TEST(Process, StandardInputIsEmpty) {
  // cat returns at once when its input is at its end; with an inherited terminal it would wait for
  // typing.
  ProcessResult result = sh("cat; echo end");
  EXPECT_EQ(result.standardOutput, "end\n");
}

TEST(Process, BothStreamsCapturedWholeInEitherOrder) {
  // Must match the 8388608 in the scripts. It is far beyond what a pipe holds, so a runner that
  // drained one stream before the other would leave the child blocked on the full one; trying both
  // orders catches either mistake.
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
  // Death by a signal is reported as the negated signal number. $$ is the shell itself, so the
  // direct child is what dies.
  for (const Case& c : {Case{"exit 0", 0, "ExitSuccess"}, Case{"exit 3", 3, "ExitFailure 3"},
                        Case{"kill -9 $$", -9, "ExitFailure (-9)"},
                        Case{"kill -11 $$", -11, "ExitFailure (-11)"}}) {
    ProcessResult result = sh(c.script);
    EXPECT_EQ(result.exitCode.code, c.code) << c.script;
    EXPECT_EQ(show(result.exitCode), c.shown) << c.script;
  }
}

TEST(Process, StartFailuresAreErrorsNotExitCodes) {
  // The process id keeps test programs running at the same time out of each other's folder.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("quorlan-process-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::path plain = folder / "plain";
  // The content is a working script, so the missing execute permission is the sole reason for
  // EACCES.
  std::ofstream(plain) << "#!/bin/sh\necho hi\n";
  ::chmod(plain.c_str(), 0644);
  std::filesystem::path garbage = folder / "garbage";
  // Executable but in no known format, hence ENOEXEC. The temporary stream closes at the end of
  // the statement, so the file is no longer open for writing when it is run.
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
      // Records a failure without leaving the test, so the remaining cases and the folder's
      // removal still happen.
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
  // printf turns the octal escapes into the bytes 0xFF and 0xC0; the second is a lead byte with
  // nothing after it.
  ProcessResult result = sh("printf 'a\\377b'; printf '\\300' >&2");
  EXPECT_EQ(result.standardOutput, "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(result.standardError, "\xEF\xBF\xBD");
}

// Whether the process is still there and not just waiting to be reaped, a few seconds after it was
// killed (a signal takes effect a little after it is sent).
bool running(const std::string& pid) {
  // Polls up to 500 times, 10 ms apart, so about five seconds, and returns early once the process
  // is gone or a zombie.
  for (int i = 0; i < 500; ++i) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat;
    if (!std::getline(in, stat)) return false;
    // The command name stands in parentheses and may contain one itself, so the last one is
    // sought. In "42 (sleep) S 1" the state letter is two characters after it.
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 2 >= stat.size() || stat[end + 2] == 'Z') return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(Process, AStopSignalEndsTheChildsWholeGroupAndThenTheRun) {
  // mkdtemp overwrites the X's in place, so this must be a writable array, and it holds the real
  // path afterwards.
  char name[] = "/tmp/quorlan-stop-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const std::filesystem::path folder = name;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signal);
    // A file per signal, so the line count starts from zero in each round.
    const std::filesystem::path pids = folder / ("pids-" + std::to_string(signal));
    // Set up before the sender thread exists; otherwise the signal's default action could end the
    // test program.
    StopSignalScope scope;
    // Once the child and the grandchild (which ignores every stop signal) have written their
    // numbers, the signal comes, as from a user.
    std::thread sender([&] {
      // Gives up waiting after about ten seconds and sends the signal anyway, so a script that
      // fails to start cannot hang the test.
      for (int i = 0; i < 2000; ++i) {
        std::ifstream in(pids);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        if (lines == 2) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      ::kill(::getpid(), signal);
    });
    const auto start = std::chrono::steady_clock::now();
    std::optional<int> code;
    try {
      // The ignored signals stay ignored across exec, so the sleeping grandchild has to be ended
      // by something stronger. wait keeps the shell alive until the signal comes.
      sh("echo $$ >> \"$1\"; (trap '' TERM INT HUP; exec sleep 60) & echo $! >> \"$1\"; wait", {pids.string()});
    } catch (const ExitRequest& request) {
      code = request.code;
    }
    // Joined before the checks, since destroying a thread that is still joinable would terminate
    // the program.
    sender.join();
    // Follows the shell convention, so SIGTERM (15) gives 143. If the run returns normally, code
    // stays empty and the comparison fails.
    EXPECT_EQ(code, 128 + signal);
    EXPECT_EQ(receivedStopSignal(), signal);
    // Well under the grandchild's 60 seconds, so the run cannot have simply waited for sleep to
    // finish.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    std::ifstream in(pids);
    int count = 0;
    for (std::string pid; std::getline(in, pid); ++count) EXPECT_FALSE(running(pid)) << pid;
    // Without this count an empty file would pass the loop above with nothing checked.
    EXPECT_EQ(count, 2);
  }
  {
    // A signal already caught starts nothing.
    StopSignalScope scope;
    ::raise(SIGTERM);
    // The file would exist if the shell had run at all, so its absence shows that no child did the
    // work before the exception.
    EXPECT_THROW(sh("touch \"$1\"", {(folder / "started").string()}), ExitRequest);
    EXPECT_FALSE(std::filesystem::exists(folder / "started"));
  }
  // Outside a scope nothing is recorded and runs go on as ever.
  EXPECT_EQ(stopSignalDescriptor(), -1);
  EXPECT_EQ(sh("exit 4").exitCode, ExitCode{4});
  std::filesystem::remove_all(folder);
}

} // namespace
