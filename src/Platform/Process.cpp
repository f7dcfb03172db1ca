#include "Platform/Process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "Platform/Exceptions.hpp"
#include "Platform/StopSignals.hpp"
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

  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  if (::sigaction(SIGPIPE, &defaultAction, nullptr) != 0) fail();
  // The stop signals were blocked across the fork: the parent's handlers must never run here.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
        ::sigaction(signal, &defaultAction, nullptr) != 0) {
      fail();
    }
  }
  // A group of its own, which the parent can stop whole: the child and whatever it starts.
  if (::setpgid(0, 0) != 0) fail();
  sigset_t none;
  sigemptyset(&none);
  if (::sigprocmask(SIG_SETMASK, &none, nullptr) != 0) fail();

  if (::dup2(devNull, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) fail();
  // Keep only 0, 1, 2 and the error pipe, which closes itself on exec.
  long maxFd = ::sysconf(_SC_OPEN_MAX);
  int last = maxFd > 0 && maxFd < (1 << 20) ? static_cast<int>(maxFd) - 1 : (1 << 20) - 1;
  if (::close_range(3, static_cast<unsigned>(reportFd) - 1, 0) != 0) closeFrom(3, reportFd - 1);
  if (::close_range(static_cast<unsigned>(reportFd) + 1, ~0U, 0) != 0) closeFrom(reportFd + 1, last);

  ::execv(path, argv);
  failInChild(reportFd);
}

// Whether a stop signal has been caught; a wake-up without one is drained.
bool stopRequested(int stopFd) {
  if (receivedStopSignal() != 0) return true;
  char drain[64];
  while (::read(stopFd, drain, sizeof drain) > 0) {
  }
  return false;
}

// Reads both pipes until both are at end of file, in chunks, whatever order the child writes in.
// Returns false, leaving the rest unread, when a stop signal is caught (`stopFd`, -1 for none).
bool collectOutput(int outFd, int errFd, int stopFd, std::string& out, std::string& err) {
  constexpr std::size_t chunk = 64 * 1024;
  std::string buffer(chunk, '\0');
  struct pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  while (open > 0) {
    int ready = ::poll(fds, 3, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[2].fd >= 0 && fds[2].revents != 0 && stopRequested(stopFd)) return false;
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
  return true;
}

// A descriptor that becomes readable when the child ends, or -1 where the system has none.
int openProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = ::syscall(SYS_pidfd_open, pid, 0);
  if (fd >= 0) ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
  return static_cast<int>(fd);
#else
  (void)pid;
  return -1;
#endif
}

// Waits until the child has ended (without collecting its status), a stop signal is caught
// (returns false), or `timeoutMs` passes (-1: no limit; returns true). Without a process
// descriptor it polls the child's state every few milliseconds.
bool waitForEnd(pid_t pid, int stopFd, int timeoutMs) {
  Fd process(openProcessDescriptor(pid));
  int waited = 0;
  for (;;) {
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
      if (errno == EINTR) continue;
      return true;
    }
    if (info.si_pid == pid) return true;
    if (timeoutMs >= 0 && waited >= timeoutMs) return true;
    const int step = process.get() >= 0 ? (timeoutMs < 0 ? -1 : timeoutMs - waited) : 10;
    struct pollfd fds[2] = {{process.get(), POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, step);
    if (ready < 0 && errno != EINTR) return true;
    if (ready > 0 && fds[1].fd >= 0 && fds[1].revents != 0 && stopRequested(stopFd)) return false;
    waited += step < 0 ? 0 : step;
  }
}

// Stops the child's process group: the stop signal first, as the signal would have reached the
// child had it shared our group, then, once the child has ended or after a short grace, SIGKILL
// for whatever of the group is left. The child is reaped last, so its number cannot name another
// group meanwhile.
void stopProcessGroup(pid_t pid, int signal) {
  constexpr int graceMs = 2000;
  if (::kill(-pid, signal) != 0) ::kill(pid, signal);
  waitForEnd(pid, -1, graceMs);
  if (::kill(-pid, SIGKILL) != 0) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

  // A run already asked to stop starts nothing more.
  const int stopFd = stopSignalDescriptor();
  if (stopFd >= 0 && receivedStopSignal() != 0) throw ExitRequest{stopSignalExitCode(receivedStopSignal())};

  // The stop signals wait until the child has left the parent's handlers behind.
  sigset_t stops, saved;
  sigemptyset(&stops);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
  ::pthread_sigmask(SIG_BLOCK, &stops, &saved);
  pid_t pid = ::fork();
  if (pid == 0) {
    execChild(argvTexts[0].c_str(), argv.data(), devNull.get(), outPipe.write.get(),
              errPipe.write.get(), reportPipe.write.get());
  }
  const int forkError = errno;
  // Also done by the child; whichever comes first makes the group before it can be signalled.
  if (pid > 0) ::setpgid(pid, pid);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (pid < 0) throw ProcessStartError(executable, forkError);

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
  if (!collectOutput(outPipe.read.get(), errPipe.read.get(), stopFd, out, err) ||
      (stopFd >= 0 && !waitForEnd(pid, stopFd, -1))) {
    const int signal = receivedStopSignal();
    stopProcessGroup(pid, signal);
    throw ExitRequest{stopSignalExitCode(signal)};
  }
  ExitCode exitCode = waitFor(pid);
  return ProcessResult{exitCode, sanitiseUtf8(out), sanitiseUtf8(err)};
}

} // namespace quorlan::platform
