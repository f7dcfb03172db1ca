/*
 * Turns the first SIGTERM, SIGINT or SIGHUP into a recorded number and a byte in a pipe, so that
 * ordinary code can poll for it. The handler, the scope and the query functions share the
 * variables below, so two scopes must not overlap. The recorded number outlives the scope, and
 * `endByStopSignal` later compares it with the exit code to decide whether the process ends by
 * that signal.
 */
#include "Platform/StopSignals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>

namespace quorlan::platform {

namespace {

constexpr std::array<int, 3> stopSignals{SIGTERM, SIGINT, SIGHUP};

// Read by the handler, which may run on any thread.
volatile sig_atomic_t received = 0;
volatile sig_atomic_t wakeWrite = -1;
int wakeRead = -1;

struct Previous {
    bool installed = false;
    struct sigaction action {};
};
std::array<Previous, stopSignals.size()> previous;

extern "C" void onStopSignal(int signal) {
    // The write below may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    if (received == 0) received = signal;
    const int fd = wakeWrite;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already wakes its reader.
        [[maybe_unused]] const ssize_t ignored = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

StopSignalScope::StopSignalScope() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create a pipe");
    }
    // The record is cleared and both pipe ends are stored before any handler is installed, so a
    // signal arriving during the loop below is neither lost nor left without a descriptor.
    received = 0;
    wakeRead = fds[0];
    wakeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    // Interrupted system calls elsewhere go on; the waits that matter poll the descriptor.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    // Each stop signal is held back while the handler runs for another, so a second one cannot
    // interrupt the test and store of `received` on that thread.
    for (int signal : stopSignals) sigaddset(&action.sa_mask, signal);
    for (std::size_t i = 0; i < stopSignals.size(); ++i) {
        Previous& entry = previous[i];
        entry.installed = false;
        if (::sigaction(stopSignals[i], nullptr, &entry.action) != 0) continue;
        // Left uninstalled, so the destructor does not touch this signal either.
        if (entry.action.sa_handler == SIG_IGN) continue;
        entry.installed = ::sigaction(stopSignals[i], &action, nullptr) == 0;
    }
}

StopSignalScope::~StopSignalScope() {
    for (std::size_t i = 0; i < stopSignals.size(); ++i) {
        if (previous[i].installed) ::sigaction(stopSignals[i], &previous[i].action, nullptr);
        previous[i].installed = false;
    }
    const int write = wakeWrite;
    // Withdrawn before the close, so that a handler starting later finds -1 and not a number that
    // may have been reused.
    wakeWrite = -1;
    ::close(write);
    ::close(wakeRead);
    wakeRead = -1;
}

int receivedStopSignal() { return received; }

int stopSignalDescriptor() { return wakeRead; }

int stopSignalExitCode(int signal) { return 128 + signal; }

void endByStopSignal(int exitCode) {
    const int signal = received;
    // With SIGTERM (15) recorded, only exit code 143 goes on; a run that ended with another code
    // keeps it.
    if (signal == 0 || exitCode != stopSignalExitCode(signal)) return;
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    // A blocked signal would only stay pending after the raise.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

}  // namespace quorlan::platform
