/*
 * Turns debug documents into logger entries and maps detail levels to and from their names. A
 * message passes the level test in logDebug, is indented by the logger's call depth in
 * logIndented, and reaches logMessage as laid-out text. One name table serves showing, parsing and
 * the help text.
 */
#include "Prelude/Logging/Class.hpp"

#include <algorithm>
#include <limits>

#include "Prelude/Misc.hpp"

namespace quorlan {

namespace {
// Indexed by the numeric value of LoggingLevel, so the order must match the enumerators.
constexpr const char* levelNames[] = {"NoDetail", "MinDetail", "MidDetail", "MaxDetail"};
}

std::string show(LoggingLevel level) { return levelNames[static_cast<int>(level)]; }

std::optional<LoggingLevel> readLoggingLevel(std::string_view text) {
    for (int i = 0; i < 4; ++i) {
        if (text == levelNames[i]) return static_cast<LoggingLevel>(i);
    }
    return std::nullopt;
}

std::vector<std::string> allLoggingLevels() {
    return std::vector<std::string>(std::begin(levelNames), std::end(levelNames));
}

std::string loggingLevelHelp() {
    // The log file option is hidden, so the help names only the default sink.
    return "Sets the level of detail of the debug output in the logs, which go to standard error. " +
           supportedOptions(allLoggingLevels());
}

std::string displayForm(const DebugMessage& message) {
    return setTextColour(Colour::Green, message.text);
}

void logIndented(Logger& logger, const platform::Doc& message) {
    std::int64_t depth = logger.getCallDepth();
    // Clamped before narrowing: a depth of -2 indents by 0, and a huge one cannot overflow int.
    int columns = static_cast<int>(
        std::clamp<std::int64_t>(depth, 0, std::numeric_limits<int>::max()));
    std::string text = platform::layoutAsText(platform::indent(columns, message));
    logger.logMessage(DebugMessage{std::move(text)});
}

void logDebug(Logger& logger, LoggingLevel level, const platform::Doc& message) {
    if (shouldLog(logger, level)) logIndented(logger, message);
}

void logCompilerPassOutput(Logger& logger, const platform::Doc& result) {
    logDebug(logger, LoggingLevel::MidDetail, platform::text("Result:"));
    // Raised even when the level test drops both messages, so it must stay paired with the
    // decrement below.
    logger.incrCallDepth();
    logDebug(logger, LoggingLevel::MidDetail, result);
    logger.decrCallDepth();
}

}  // namespace quorlan
