#include "Quorlan.hpp"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>

#include "CommandLine.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/StopSignals.hpp"
#include "Platform/RunStep.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Prelude/Version.hpp"

namespace quorlan {

namespace {

// The file named by --redirect-logs: its folder created, the file truncated, every line written
// whole and flushed at once, closed when the run ends by whatever route.
class LogFile {
public:
    explicit LogFile(const std::string& path) : path_(path) {
        std::size_t slash = path.rfind('/');
        if (slash != std::string::npos && slash > 0) {
            std::error_code error;
            std::filesystem::create_directories(path.substr(0, slash), error);
            if (error) fail("open", error.message());
        }
        file_ = std::fopen(path.c_str(), "w");
        if (file_ == nullptr) fail("open", std::strerror(errno));
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { std::fclose(file_); }

    void writeLine(const std::string& text) {
        std::string line = text + "\n";
        if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
            fail("write to", std::strerror(errno));
        }
    }

private:
    [[noreturn]] void fail(const std::string& action, const std::string& reason) const {
        throw std::runtime_error("Could not " + action + " log file '" + path_ + "': " + reason);
    }

    std::string path_;
    std::FILE* file_ = nullptr;
};

// The one line that ends a run out of memory. By the time it is written the unwinding has freed
// the run's data, so the console can usually write it; if not, it goes straight to the standard
// error stream.
void reportOutOfMemory(StdIO& console) noexcept {
    const char* line = platform::outOfMemoryLine();
    try {
        console.writeStderrLn(line);
    } catch (...) {
        std::fputs(line, stderr);
        std::fputc('\n', stderr);
    }
}

// Runs the version request or the mode. Exit requests pass on unchanged; any other failure is
// written through the console and gives 1.
int runGuarded(StdIO& console, const LoggingSettings& settings, const Options& options, const ModeEntries& modes,
               std::ostream& directStderr) {
    try {
        if (options.globalOptions.version) {
            console.writeStdoutLn(impreciseQuorlanVersion);
            return 0;
        }
        if (!options.modeOptions) {
            directStderr << missingModeMessage() << '\n' << std::flush;
            return 1;
        }
        switch (options.modeOptions->index()) {
            case 0:
                platform::inRunStep("checking", [&] { modes.check(console, settings, std::get<0>(*options.modeOptions)); });
                break;
            case 1:
                platform::inRunStep("compiling", [&] { modes.compile(console, settings, std::get<1>(*options.modeOptions)); });
                break;
            case 2:
                platform::inRunStep("verifying", [&] { modes.verify(console, settings, std::get<2>(*options.modeOptions)); });
                break;
            case 3:
                platform::inRunStep("validating", [&] { modes.validate(console, settings, std::get<3>(*options.modeOptions)); });
                break;
            case 4:
                platform::inRunStep("exporting", [&] { modes.export_(console, settings, std::get<4>(*options.modeOptions)); });
                break;
            case 5:
                platform::inRunStep("listing", [&] { modes.list(console, settings, std::get<5>(*options.modeOptions)); });
                break;
        }
        return 0;
    } catch (const platform::ExitRequest&) {
        throw;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(console);
    } catch (const platform::DeveloperError& error) {
        console.writeStderrLn(platform::layoutAsText(error.doc()));
    } catch (const std::exception& error) {
        console.writeStderrLn(error.what());
    } catch (...) {
        console.writeStderrLn("Unexpected internal failure.");
    }
    return 1;
}

}  // namespace

std::string missingModeMessage() {
    std::string message = "No mode provided. Please use one of ";
    for (std::size_t i = 0; i < modeWords.size(); ++i) message += (i > 0 ? ", '" : "'") + modeWords[i] + "'";
    return message;
}

int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args, const ModeEntries& modes,
                            std::ostream& directStdout, std::ostream& directStderr, std::string_view programName) {
    // All text is UTF-8 bytes throughout, so no encoding needs to be set.
    try {
        ParseResult parsed = parseCommandLine(args, programName);
        if (const auto* output = std::get_if<ParserOutput>(&parsed)) {
            std::ostream& stream = output->stream == ParserOutput::Stream::Stdout ? directStdout : directStderr;
            if (!output->text.empty()) stream << output->text << '\n' << std::flush;
            return output->exitCode;
        }
        const Options& options = std::get<Options>(parsed);
        const GlobalOptions& global = options.globalOptions;

        // Opened outside the guard around the mode: failing to open it escapes to the host.
        std::optional<LogFile> logFile;
        LoggingSettings settings{[&console](const std::string& line) { console.writeStderrLn(line); },
                                 global.loggingLevel, global.noWarnings};
        if (global.logFile) {
            logFile.emplace(*global.logFile);
            settings.putLogLn = [&logFile](const std::string& line) { logFile->writeLine(line); };
        }
        return runGuarded(console, settings, options, modes, directStderr);
    } catch (const platform::ExitRequest& request) {
        return request.code;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(console);
        return 1;
    }
}

int mainWithArgsAndExitCode(StdIO& console, const std::vector<std::string>& args) {
    const int code =
        mainWithArgsAndExitCode(console, args, ModeEntries{}, std::cout, std::cerr, program_invocation_short_name);
    // A run stopped by a signal, once everything is unwound, ends the process by that signal.
    platform::endByStopSignal(code);
    return code;
}

}  // namespace quorlan
