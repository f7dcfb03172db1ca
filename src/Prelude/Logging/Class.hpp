#pragma once

// The logging interface every pass reports through: debug messages at four levels of detail,
// indented by a call depth, brackets around compiler passes and sections, and the recording of
// compile warnings. The runners that implement it are in Prelude/Logging/Instance.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"
#include "Prelude/Warning.hpp"

namespace quorlan {

// Levels of detail, in increasing order; also their order of comparison.
enum class LoggingLevel {
    NoDetail,   // no debug output; only ever chosen, never the level of a message
    MinDetail,
    MidDetail,
    MaxDetail,
};

inline constexpr LoggingLevel defaultLoggingLevel = LoggingLevel::NoDetail;

// The level's name, exactly as written above.
std::string show(LoggingLevel level);

// A level from exactly its name (case-sensitive); nothing for any other text.
std::optional<LoggingLevel> readLoggingLevel(std::string_view text);

// The four names in increasing order.
std::vector<std::string> allLoggingLevels();

// The help text of --logging, ending with the supported level names.
std::string loggingLevelHelp();

// The text of one debug message (possibly several lines).
struct DebugMessage {
    std::string text;
};

// The message in vivid green: ESC [92m, the text, ESC [m.
std::string displayForm(const DebugMessage& message);

// The logging service, passed by reference to every pass.
class Logger {
public:
    virtual ~Logger() = default;

    virtual void setCallDepth(std::int64_t depth) = 0;
    virtual std::int64_t getCallDepth() = 0;
    virtual void incrCallDepth() = 0;
    virtual void decrCallDepth() = 0;
    virtual LoggingLevel getDebugLevel() = 0;
    // Writes the message as one debug entry whatever the level; the level test belongs to the
    // operations below.
    virtual void logMessage(const DebugMessage& message) = 0;
    // Records the warning; the run prints its warnings, grouped, when it ends.
    virtual void logWarning(const CompileWarning& warning) = 0;
};

// Whether a message at `level` is written under the logger's chosen level.
inline bool shouldLog(Logger& logger, LoggingLevel level) { return logger.getDebugLevel() >= level; }

// Writes the document, indented by the call depth (a negative depth indents by 0), as one debug
// message. No level test.
void logIndented(Logger& logger, const platform::Doc& message);

// The message when the chosen level is at least `level`.
void logDebug(Logger& logger, LoggingLevel level, const platform::Doc& message);

// As logDebug, but the message is built by `makeMessage` only when it will be written.
template <class MakeMessage>
void logDebugM(Logger& logger, LoggingLevel level, MakeMessage&& makeMessage) {
    if (shouldLog(logger, level)) logIndented(logger, makeMessage());
}

namespace detail {
// Runs the action one call level deeper. The depth is restored only when the action returns
// normally: a caller that catches a failure sets the depth it wants itself.
template <class Action>
auto runOneLevelDeeper(Logger& logger, Action&& action) {
    logger.incrCallDepth();
    if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
        action();
        logger.decrCallDepth();
    } else {
        auto result = action();
        logger.decrCallDepth();
        return result;
    }
}

// Runs the action, then `after`, and gives the action's result.
template <class Action, class After>
auto runThen(Action&& action, After&& after) {
    if constexpr (std::is_void_v<std::invoke_result_t<Action&>>) {
        action();
        after();
    } else {
        auto result = action();
        after();
        return result;
    }
}
}  // namespace detail

// The message at the current depth, then the action one level deeper.
template <class Action>
auto logIndent(Logger& logger, LoggingLevel level, const platform::Doc& message, Action&& action) {
    logDebug(logger, level, message);
    return detail::runOneLevelDeeper(logger, action);
}

// "Starting <pass>", the pass one level deeper, then "Finished <pass>" and an empty line. The
// bracketing texts are only built when they will be written: passes run in the checker's inner
// loops, where building unused documents would cost more than the work itself.
template <class Action>
auto logCompilerPass(Logger& logger, LoggingLevel level, const platform::Doc& passName,
                     Action&& action) {
    return detail::runThen(
        [&] {
            return logIndent(logger, level,
                             shouldLog(logger, level) ? platform::text("Starting ") + passName : platform::empty(),
                             action);
        },
        [&] {
            logDebugM(logger, level,
                      [&] { return platform::text("Finished ") + passName + platform::hardline(); });
        });
}

// As logCompilerPass without the empty line after "Finished <pass>".
template <class Action>
auto logCompilerPassCompact(Logger& logger, LoggingLevel level, const platform::Doc& passName,
                            Action&& action) {
    return detail::runThen(
        [&] {
            return logIndent(logger, level,
                             shouldLog(logger, level) ? platform::text("Starting ") + passName : platform::empty(),
                             action);
        },
        [&] { logDebugM(logger, level, [&] { return platform::text("Finished ") + passName; }); });
}

// The heading, the section one level deeper, then an empty line.
template <class Action>
auto logCompilerSection(Logger& logger, LoggingLevel level, const platform::Doc& heading,
                        Action&& action) {
    return detail::runThen([&] { return logIndent(logger, level, heading, action); },
                           [&] { logDebug(logger, level, platform::empty()); });
}

// "Result:" and the result one level deeper, at MidDetail.
void logCompilerPassOutput(Logger& logger, const platform::Doc& result);

}  // namespace quorlan
