#pragma once

#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Verify/Verifier/VerifierID.hpp"

namespace quorlan {

class StdIO;
struct LoggingSettings;

// The options of the verify mode.
struct VerifyOptions {
    // A .qlx specification, or a folder holding a cache index.
    std::string specification;
    std::vector<std::string> properties;
    std::map<std::string, std::string> networkLocations;
    std::map<std::string, std::string> datasetLocations;
    std::map<std::string, std::string> parameterValues;
    // Absent: a temporary folder.
    std::optional<std::string> verificationCache;
    VerifierID verifierID = VerifierID::Marabou;
    // Absent: searched for on PATH.
    std::optional<std::string> verifierLocation;
    // Further arguments for every verifier run, as one text.
    std::optional<std::string> verifierExtraArgs;
    bool noSatPrint = false;

    bool operator==(const VerifyOptions&) const = default;
};

std::string show(const VerifyOptions& options);
std::ostream& operator<<(std::ostream& out, const VerifyOptions& options);

// The verify mode.
void verify(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options);

}  // namespace quorlan
