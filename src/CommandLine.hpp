#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Compile.hpp"
#include "Export.hpp"
#include "List.hpp"
#include "Prelude/Logging/Class.hpp"
#include "TypeCheck.hpp"
#include "Validate.hpp"
#include "Verify.hpp"

namespace quorlan {

// The options that concern the whole run.
struct GlobalOptions {
    bool version = false;
    // Absent: log lines go to standard error.
    std::optional<std::string> logFile;
    LoggingLevel loggingLevel = LoggingLevel::NoDetail;
    bool noWarnings = false;

    bool operator==(const GlobalOptions&) const = default;
};

// The global options when none is given.
inline const GlobalOptions defaultGlobalOptions{};

// The chosen mode with its options; the alternatives, in order, are Check, Compile, Verify,
// Validate, Export and List.
using ModeOptions =
    std::variant<TypeCheckOptions, CompileOptions, VerifyOptions, ValidateOptions, ExportOptions, ListOptions>;

// A parsed command line.
struct Options {
    GlobalOptions globalOptions;
    // Absent when the command line names no mode.
    std::optional<ModeOptions> modeOptions;

    bool operator==(const Options&) const = default;
};

// The six mode words, in declaration order.
extern const std::vector<std::string> modeWords;

std::string show(const GlobalOptions& options);
std::string show(const ModeOptions& options);
std::string show(const Options& options);
std::ostream& operator<<(std::ostream& out, const GlobalOptions& options);
std::ostream& operator<<(std::ostream& out, const Options& options);

// A text the parser asks the entry to write directly on a process stream (help, a parse failure,
// completion candidates), with the exit code that ends the run.
struct ParserOutput {
    enum class Stream { Stdout, Stderr };
    Stream stream;
    std::string text;
    int exitCode;

    bool operator==(const ParserOutput&) const = default;
};

using ParseResult = std::variant<Options, ParserOutput>;

// Parses the argument list (without the program name) against the option table. Help requests
// give their text on standard output with 0, every other failure its text on standard error with
// 1. When the first argument is "--complete", the rest is a typed command line whose last word is
// to be completed: the candidates that start with it, one per line, on standard output with 0.
// `programName` appears in usage lines and help texts.
ParseResult parseCommandLine(const std::vector<std::string>& args, std::string_view programName);

}  // namespace quorlan
