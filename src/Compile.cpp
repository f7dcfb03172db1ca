#include "Compile.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const CompileOptions& options) {
    return RecordText("CompileOptions")
        .field("target", show(options.target))
        .field("specification", showText(options.specification))
        .field("declarationsToCompile", showTexts(options.declarationsToCompile))
        .field("networkLocations", showTextMap(options.networkLocations))
        .field("datasetLocations", showTextMap(options.datasetLocations))
        .field("parameterValues", showTextMap(options.parameterValues))
        .field("output", showOptionalText(options.output))
        .field("moduleName", showOptionalText(options.moduleName))
        .field("verificationCache", showOptionalText(options.verificationCache))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const CompileOptions& options) { return out << show(options); }

void compile(StdIO&, const LoggingSettings&, const CompileOptions&) {
    throw std::runtime_error("The 'compile' mode is not yet supported.");
}

}  // namespace quorlan
