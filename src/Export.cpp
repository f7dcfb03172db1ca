/*
 * Runs an export as a compilation whose inputs come from a verification cache instead of the
 * command line. The index is read first, then turned together with the export options into one set
 * of compile options, which is handed to the compile mode.
 */
#include "Export.hpp"

#include <ostream>

#include "CommandLine/RecordText.hpp"
#include "Compile.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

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

CompileOptions exportCompileOptions(const SpecificationCacheIndex& index, const ExportOptions& options) {
    const ResourcesIntegrityInfo& resources = index.resourcesIntegrityInfo;
    // The initialiser is positional and must follow the member order of `CompileOptions`. The
    // eight empty places are filled by name below.
    CompileOptions compileOptions{Target(options.target), {}, {}, {}, {}, {}, {}, {}, {}, false};
    compileOptions.specification = resources.specificationSummary.filePath;
    // Only the names are taken; what the index holds for each property is not used here.
    for (const auto& [name, property] : index.properties) compileOptions.declarationsToCompile.push_back(name);
    compileOptions.networkLocations = reparseResourceType(resources.networkSummaries);
    compileOptions.datasetLocations = reparseResourceType(resources.datasetSummaries);
    compileOptions.parameterValues = resources.parameterSummaries;
    compileOptions.output = options.output;
    compileOptions.moduleName = options.moduleName;
    compileOptions.verificationCache = options.verificationCache;
    compileOptions.outputAsJSON = false;
    return compileOptions;
}

void export_(StdIO& console, const LoggingSettings& settings, const ExportOptions& options) {
    // Read to completion before `compile` starts, so an exception from reading leaves no
    // compilation begun.
    const SpecificationCacheIndex index =
        readSpecificationCacheIndex(console, specificationCacheIndexFileName(options.verificationCache));
    compile(console, settings, exportCompileOptions(index, options));
}

}  // namespace quorlan
