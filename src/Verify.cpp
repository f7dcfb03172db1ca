#include "Verify.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const VerifyOptions& options) {
    return RecordText("VerifyOptions")
        .field("specification", showText(options.specification))
        .field("properties", showTexts(options.properties))
        .field("networkLocations", showTextMap(options.networkLocations))
        .field("datasetLocations", showTextMap(options.datasetLocations))
        .field("parameterValues", showTextMap(options.parameterValues))
        .field("verificationCache", showOptionalText(options.verificationCache))
        .field("verifierID", show(options.verifierID))
        .field("verifierLocation", showOptionalText(options.verifierLocation))
        .field("verifierExtraArgs", showOptionalText(options.verifierExtraArgs))
        .field("noSatPrint", showBool(options.noSatPrint))
        .str();
}

std::ostream& operator<<(std::ostream& out, const VerifyOptions& options) { return out << show(options); }

void verify(StdIO&, const LoggingSettings&, const VerifyOptions&) {
    throw std::runtime_error("The 'verify' mode is not yet supported.");
}

}  // namespace quorlan
