/*
 * Sends coloured debug entries to the log and, when a run finishes, its collected warnings as one
 * yellow block. The level decides which of two loggers a run uses, and each keeps its own warning
 * list. Grouped warnings become documents, are joined and laid out, and go out in a single
 * putLogLn call.
 */
#include "Prelude/Logging/Instance.hpp"

#include "Prelude/Misc.hpp"

namespace quorlan {

using namespace platform;

void LoggerT::logMessage(const DebugMessage& message) { settings_.putLogLn(displayForm(message)); }

std::string showCompileWarningDocuments(const std::vector<Doc>& summaries) {
    std::vector<Doc> parts;
    // An upper bound: three summaries give three blocks and two separators, 5 of the 6 reserved.
    parts.reserve(2 * summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
        if (i > 0) parts.push_back(line());
        parts.push_back(line() + text("Warning:") + space() + summaries[i] + line());
    }
    return setTextColour(Colour::Yellow, layoutAsText(cat(parts)));
}

std::string showCompileWarnings(const std::vector<SummarisedCompileWarning>& summaries) {
    std::vector<Doc> docs;
    docs.reserve(summaries.size());
    for (const SummarisedCompileWarning& summary : summaries) docs.push_back(pretty(summary));
    return showCompileWarningDocuments(docs);
}

namespace detail {

LoggerRun::LoggerRun(const LoggingSettings& settings) : settings_(settings), loud_(settings) {}

Logger& LoggerRun::logger() {
    // finish repeats this test to find the filled list, so the referenced settings must keep their
    // level between the two calls.
    if (settings_.loggingLevel == LoggingLevel::NoDetail) return silent_;
    return loud_;
}

void LoggerRun::finish() {
    const std::vector<CompileWarning>& warnings =
        settings_.loggingLevel == LoggingLevel::NoDetail ? silent_.warnings() : loud_.warnings();
    if (warnings.empty() || settings_.noWarnings) return;
    settings_.putLogLn(showCompileWarnings(groupWarnings(warnings)));
}

}  // namespace detail

}  // namespace quorlan
