#include "Validate.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const ValidateOptions& options) {
    return RecordText("ValidateOptions")
        .field("verificationCache", showText(options.verificationCache))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ValidateOptions& options) { return out << show(options); }

void validate(StdIO&, const LoggingSettings&, const ValidateOptions&) {
    throw std::runtime_error("The 'validate' mode is not yet supported.");
}

}  // namespace quorlan
