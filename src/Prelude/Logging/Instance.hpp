#pragma once

// The two runners of the logging interface and the printing of the warnings a run collected.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Warning.hpp"

namespace quorlan {

// Built once per run by the entry and handed to the mode.
struct LoggingSettings {
    // Writes one entry of log output and ends it with a line end.
    std::function<void(const std::string&)> putLogLn;
    LoggingLevel loggingLevel = defaultLoggingLevel;
    // True when the collected warnings must not be printed.
    bool noWarnings = false;
};

// Writes debug messages through the settings' putLogLn, keeps a call depth (from 0) and collects
// warnings in the order they are recorded.
class LoggerT final : public Logger {
public:
    explicit LoggerT(LoggingSettings settings) : settings_(std::move(settings)) {}

    void setCallDepth(std::int64_t depth) override { depth_ = depth; }
    std::int64_t getCallDepth() override { return depth_; }
    void incrCallDepth() override { ++depth_; }
    void decrCallDepth() override { --depth_; }
    LoggingLevel getDebugLevel() override { return settings_.loggingLevel; }
    void logMessage(const DebugMessage& message) override;
    void logWarning(const CompileWarning& warning) override { warnings_.push_back(warning); }

    const std::vector<CompileWarning>& warnings() const { return warnings_; }

private:
    LoggingSettings settings_;
    std::int64_t depth_ = 0;
    std::vector<CompileWarning> warnings_;
};

// Drops every debug message unbuilt and only collects warnings: depth 0, level NoDetail.
class SilentLoggerT final : public Logger {
public:
    void setCallDepth(std::int64_t) override {}
    std::int64_t getCallDepth() override { return 0; }
    void incrCallDepth() override {}
    void decrCallDepth() override {}
    LoggingLevel getDebugLevel() override { return LoggingLevel::NoDetail; }
    void logMessage(const DebugMessage&) override {}
    void logWarning(const CompileWarning& warning) override { warnings_.push_back(warning); }

    const std::vector<CompileWarning>& warnings() const { return warnings_; }

private:
    std::vector<CompileWarning> warnings_;
};

// The block of warnings: each summary's document after a line break, "Warning:" and a space, with
// a line break after it, the summaries joined by line breaks, laid out at 80 columns and wrapped
// whole in bright yellow (ESC [93m ... ESC [m).
std::string showCompileWarnings(const std::vector<SummarisedCompileWarning>& summaries);

// The same block from the summaries' documents.
std::string showCompileWarningDocuments(const std::vector<platform::Doc>& summaries);

namespace detail {
// One run of runLoggerT: the silent runner at NoDetail, otherwise LoggerT.
class LoggerRun {
public:
    explicit LoggerRun(const LoggingSettings& settings);
    Logger& logger();
    // Prints the collected warnings, grouped, in one putLogLn call, unless there are none or they
    // are suppressed.
    void finish();

private:
    const LoggingSettings& settings_;
    SilentLoggerT silent_;
    LoggerT loud_;
};
}  // namespace detail

// Runs the action with the logger the settings call for and then prints the warnings it
// collected. A failure leaving the action ends the run at once: nothing is printed.
template <class Action>
auto runLoggerT(const LoggingSettings& settings, Action&& action) {
    detail::LoggerRun run(settings);
    if constexpr (std::is_void_v<std::invoke_result_t<Action&, Logger&>>) {
        action(run.logger());
        run.finish();
    } else {
        auto result = action(run.logger());
        run.finish();
        return result;
    }
}

// Runs the action silently; gives its result and the warnings it collected (only the warnings
// when the action gives nothing).
template <class Action>
auto runSilentLoggerT(Action&& action) {
    SilentLoggerT logger;
    if constexpr (std::is_void_v<std::invoke_result_t<Action&, Logger&>>) {
        action(static_cast<Logger&>(logger));
        return logger.warnings();
    } else {
        auto result = action(static_cast<Logger&>(logger));
        return std::make_pair(std::move(result), logger.warnings());
    }
}

// Runs the action silently and drops the warnings.
template <class Action>
auto runSilentLogger(Action&& action) {
    SilentLoggerT logger;
    return action(static_cast<Logger&>(logger));
}

}  // namespace quorlan
