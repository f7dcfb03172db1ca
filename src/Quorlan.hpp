#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "Compile.hpp"
#include "Export.hpp"
#include "List.hpp"
#include "Prelude/IO.hpp"
#include "TypeCheck.hpp"
#include "Validate.hpp"
#include "Verify.hpp"

namespace quorlan {

struct LoggingSettings;

// The library's one entry. Parses the arguments (without the program name), runs the chosen mode
// with the console and returns the exit code: 0 on success, n when the run ends with an exit
// request of code n, 1 for parse failures, a missing mode and every other failure of a mode.
// Help, parse failures and the missing-mode message go directly to the process's streams. A
// failure to open the log file is not turned into a code: it escapes to the host. Nothing here
// exits the process or leaves a file open, so a host may call it repeatedly; the one exception is
// a verify run stopped by SIGTERM, SIGINT or SIGHUP, which, once unwound (its verifier stopped),
// ends the process by that signal, as the signal would have without the run's handler.
int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args);

// The mode entries the entry dispatches to; the defaults are the real modes.
struct ModeEntries {
    std::function<void(StdIO&, const LoggingSettings&, const TypeCheckOptions&)> check = typeCheck;
    std::function<void(StdIO&, const LoggingSettings&, const CompileOptions&)> compile = quorlan::compile;
    std::function<void(StdIO&, const LoggingSettings&, const VerifyOptions&)> verify = quorlan::verify;
    std::function<void(StdIO&, const LoggingSettings&, const ValidateOptions&)> validate = quorlan::validate;
    std::function<void(StdIO&, const LoggingSettings&, const ExportOptions&)> export_ = quorlan::export_;
    std::function<void(StdIO&, const LoggingSettings&, const ListOptions&)> list = quorlan::list;
};

// The entry with its surroundings made explicit, for tests: the modes, the two process streams
// that help, parse failures and the missing-mode message are written to, and the program name.
int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args, const ModeEntries& modes,
                            std::ostream& directStdout, std::ostream& directStderr, std::string_view programName);

// "No mode provided. Please use one of 'check', ..., 'list'": one line, no full stop.
std::string missingModeMessage();

}  // namespace quorlan
