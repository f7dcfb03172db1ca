#pragma once
// The signals that ask a run to stop (SIGTERM, SIGINT, SIGHUP), caught while a run has outside
// processes to stop first. Inside a `StopSignalScope` such a signal only records itself and wakes
// whoever waits on `stopSignalDescriptor`; the code that runs the outside process stops it and ends
// the run (with `platform::ExitRequest`), and the process's entry then ends the process by that
// same signal (`endByStopSignal`), so that its parent sees it terminated by the signal as usual.

namespace quorlan::platform {

// Catches the stop signals from construction to destruction, on one thread at a time. A signal that
// was ignored when the scope began stays ignored (a job started in the background of a shell
// ignores SIGINT). A scope forgets the signals of earlier scopes. The previous actions come back
// when the scope ends; a signal caught meanwhile stays recorded for `receivedStopSignal`.
class StopSignalScope {
public:
    StopSignalScope();
    ~StopSignalScope();
    StopSignalScope(const StopSignalScope&) = delete;
    StopSignalScope& operator=(const StopSignalScope&) = delete;
};

// The first stop signal caught by the latest scope, or 0.
int receivedStopSignal();

// A descriptor that becomes readable once a stop signal has been caught, for `poll`; -1 outside a
// scope. It is closed on exec.
int stopSignalDescriptor();

// The exit code of a run stopped by the signal: 128 plus its number, as a shell reports it.
int stopSignalExitCode(int signal);

// Where the run ended with the exit code of the signal recorded by the latest scope: restores the
// signal's default action and raises it, so that the process ends by it; the standard streams are
// flushed first. Returns when no such signal is recorded or the process survives it.
void endByStopSignal(int exitCode);

}  // namespace quorlan::platform
