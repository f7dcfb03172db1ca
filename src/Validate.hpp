#pragma once

#include <iosfwd>
#include <string>

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the validate mode.
struct ValidateOptions {
    // The folder holding the cache index and the result files.
    std::string verificationCache;
    bool outputAsJSON = false;

    bool operator==(const ValidateOptions&) const = default;
};

std::string show(const ValidateOptions& options);
std::ostream& operator<<(std::ostream& out, const ValidateOptions& options);

// The validate mode.
void validate(StdIO& console, const LoggingSettings& settings, const ValidateOptions& options);

}  // namespace quorlan
