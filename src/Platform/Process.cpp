#include "Platform/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Utf8.hpp"

namespace quorlan::platform {

std::string show(ExitCode exitCode) {
  if (exitCode.code == 0) return "ExitSuccess";
  if (exitCode.code < 0) return "ExitFailure (" + std::to_string(exitCode.code) + ")";
  return "ExitFailure " + std::to_string(exitCode.code);
}

ProcessStartError::ProcessStartError(std::string executable, int error)
    : std::runtime_error("cannot start '" + executable + "': " + std::strerror(error)),
      executable_(std::move(executable)), error_(error) {}

std::string ProcessStartError::reason() const { return std::strerror(error_); }

namespace {

// A descriptor closed when it goes out of scope.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int* out() { return &fd_; }

private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

void openPipe(Pipe& pipe, const std::string& executable) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw ProcessStartError(executable, errno);
  *pipe.read.out() = fds[0];
  *pipe.write.out() = fds[1];
}

// Closes every descriptor from `from` up; the kernel call where it exists, else one by one.
void closeFrom(int from, int upTo) {
  if (from > upTo) return;
  if (::close_range(static_cast<unsigned>(from), static_cast<unsigned>(upTo), 0) == 0) return;
  for (int fd = from; fd <= upTo; ++fd) ::close(fd);
}

// Writes errno to the error pipe and ends the child.
[[noreturn]] void failInChild(int reportFd) {
  int error = errno;
  ssize_t ignored = ::write(reportFd, &error, sizeof error);
  (void)ignored;
  ::_exit(127);
}

// The child side between fork and exec: only async-signal-safe calls. A failure is reported on the
// error pipe; a successful exec closes that pipe unseen.
[[noreturn]] void execChild(const char* path, char* const* argv, int devNull, int outFd, int errFd,
                            int reportFd) {
  auto fail = [reportFd] { failInChild(reportFd); };

  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail();
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  if (::sigaction(SIGPIPE, &defaultAction, nullptr) != 0) fail();

  if (::dup2(devNull, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) fail();
  // Keep only 0, 1, 2 and the error pipe, which closes itself on exec.
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  int last = maxFd > 0 && maxFd < (1 << 20) ? static_cast<int>(maxFd) - 1 : (1 << 20) - 1;
  if (::close_range(3, static_cast<unsigned>(reportFd) - 1, 0) != 0) closeFrom(3, reportFd - 1);
  if (::close_range(static_cast<unsigned>(reportFd) + 1, ~0U, 0) != 0) closeFrom(reportFd + 1, last);

  ::execv(path, argv);
  failInChild(reportFd);
}

// Reads both pipes until both are at end of file, in chunks, whatever order the child writes in.
void collectOutput(int outFd, int errFd, std::string& out, std::string& err) {
  constexpr std::size_t chunk = 64 * 1024;
  std::string buffer(chunk, '\0');
  struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer.data(), chunk);
      if (n > 0) {
        sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        fds[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
}

ExitCode waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return ExitCode{1};
  }
  if (WIFSIGNALED(status)) return ExitCode{-WTERMSIG(status)};
  if (WIFEXITED(status)) return ExitCode{WEXITSTATUS(status)};
  return ExitCode{1};
}

} // namespace

ProcessResult runProcess(const std::string& executable, const std::vector<std::string>& arguments) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> argvTexts;
  argvTexts.reserve(arguments.size() + 1);
  argvTexts.push_back(executable);
  argvTexts.insert(argvTexts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argvTexts) argv.push_back(text.data());
  argv.push_back(nullptr);

  Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (devNull.get() < 0) throw ProcessStartError(executable, errno);
  Pipe outPipe, errPipe, reportPipe;
  openPipe(outPipe, executable);
  openPipe(errPipe, executable);
  openPipe(reportPipe, executable);

  pid_t pid = ::fork();
  if (pid < 0) throw ProcessStartError(executable, errno);
  if (pid == 0) {
    execChild(argvTexts[0].c_str(), argv.data(), devNull.get(), outPipe.write.get(),
              errPipe.write.get(), reportPipe.write.get());
  }

  devNull.reset();
  outPipe.write.reset();
  errPipe.write.reset();
  reportPipe.write.reset();

  // The error pipe is closed by a successful exec; anything read from it is the exec's errno.
  int childError = 0;
  std::size_t got = 0;
  while (got < sizeof childError) {
    ssize_t n = ::read(reportPipe.read.get(), reinterpret_cast<char*>(&childError) + got,
                       sizeof childError - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > 0) {
    waitFor(pid);
    throw ProcessStartError(executable, got == sizeof childError ? childError : EIO);
  }

  std::string out, err;
  collectOutput(outPipe.read.get(), errPipe.read.get(), out, err);
  ExitCode exitCode = waitFor(pid);
  return ProcessResult{exitCode, sanitiseUtf8(out), sanitiseUtf8(err)};
}

} // namespace quorlan::platform
