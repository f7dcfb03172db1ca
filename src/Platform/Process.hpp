#pragma once
// Running an outside executable: an argument vector, never a shell.

#include <stdexcept>
#include <string>
#include <vector>

namespace quorlan::platform {

// How a process ended, in the usual convention: 0 is success, a positive code is the exit status
// of a failed run, and a negative code is minus the number of the signal that ended the process.
struct ExitCode {
  int code = 0;

  bool success() const { return code == 0; }
  friend bool operator==(const ExitCode&, const ExitCode&) = default;
};

// "ExitSuccess", "ExitFailure 3", "ExitFailure (-9)".
std::string show(ExitCode exitCode);

// What one finished run produced. Both streams are held whole, as UTF-8 text: any byte that is
// not part of a well-formed character is replaced by U+FFFD.
struct ProcessResult {
  ExitCode exitCode;
  std::string standardOutput;
  std::string standardError;
};

// The process could not be started at all: the executable is missing, not executable, a folder or
// of an unknown format, or the system refused a pipe or a fork. Never reported as an exit code.
class ProcessStartError : public std::runtime_error {
public:
  ProcessStartError(std::string executable, int error);

  const std::string& executable() const { return executable_; }
  int error() const { return error_; }
  // The operating system's description of the error, such as "No such file or directory".
  std::string reason() const;

private:
  std::string executable_;
  int error_;
};

// Runs the executable at exactly the given path (no search on PATH, no shell) with the arguments;
// argv[0] is the path itself. The child inherits the working folder and the environment, reads an
// empty standard input, has the default SIGPIPE action and an empty signal mask, and holds no
// descriptor other than 0, 1 and 2, and leads a process group of its own. Standard output and
// standard error are collected until both are closed, then the process is waited for; there is no
// time limit.
//
// Inside a `StopSignalScope` (Platform/StopSignals.hpp), a stop signal caught while the child runs
// stops the child's whole group (the signal itself, then SIGKILL for what is left after a short
// grace) and throws `ExitRequest` with the signal's exit code; one caught before the call throws it
// without starting anything.
ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace quorlan::platform
