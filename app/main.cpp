#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Stack.hpp"
#include "Quorlan.hpp"

namespace {

// The console on the process's own streams. Every write is flushed at once, so that the output on
// each stream keeps program order with what the library writes to it directly.
class ProcessConsole final : public quorlan::StdIO {
public:
    void writeStdout(std::string_view text) override { write(stdout, text); }
    void writeStderr(std::string_view text) override { write(stderr, text); }
    bool stdoutIsTerminal() const override { return ::isatty(1) == 1; }

private:
    static void write(std::FILE* stream, std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stream);
        std::fflush(stream);
    }
};

#if defined(__SANITIZE_ADDRESS__)
#define QUORLAN_FULL_TEARDOWN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLAN_FULL_TEARDOWN 1
#endif
#endif

// Ends the process with `code` once the entry has returned, from the thread that ran it. By then
// every output file has been written, closed and renamed into place, and only memory is left: the
// run's caches and memos (in static and thread-local storage) and the large stack, which the kernel
// takes back with the process anyway. Taking them apart one by one cost a run about 4 million
// instructions, so only the standard streams are flushed, and the process ends without running
// destructors or exit handlers. Instrumented builds run them (`exit`), so that the leak checker
// sees the whole teardown, while the thread and its thread-local caches are still alive.
[[noreturn]] void finish(int code) {
#ifdef QUORLAN_FULL_TEARDOWN
    std::exit(code);
#else
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
    std::_Exit(code);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    // A file-size limit makes a write fail with "File too large" like any other write failure,
    // on whichever thread writes, instead of ending the process with a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    ProcessConsole console;
    // What escapes the entry (a log file that cannot be opened) is reported here, never left to
    // std::terminate. The entry runs on a large stack, so deep but legal programs do not overflow it.
    try {
        quorlan::platform::runWithLargeStack([&] { finish(quorlan::mainWithArgsAndExitCode(console, args)); });
    } catch (const std::exception& failure) {
        console.writeStderrLn(failure.what());
    } catch (...) {
        console.writeStderrLn("Unexpected internal failure.");
    }
    finish(1);
}
