#include "Export.hpp"

#include <ostream>
#include <stdexcept>

#include "CommandLine/RecordText.hpp"

namespace quorlan {

std::string show(const ExportOptions& options) {
    return RecordText("ExportOptions")
        .field("target", show(options.target))
        .field("verificationCache", showText(options.verificationCache))
        .field("output", showOptionalText(options.output))
        .field("moduleName", showOptionalText(options.moduleName))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ExportOptions& options) { return out << show(options); }

void export_(StdIO&, const LoggingSettings&, const ExportOptions&) {
    throw std::runtime_error("The 'export' mode is not yet supported.");
}

}  // namespace quorlan
