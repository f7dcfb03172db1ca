#include "Validate.hpp"

#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "CommandLine/RecordText.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Json.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Resource.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {

namespace fs = std::filesystem;
using platform::Doc;
using platform::Json;

std::string show(const ValidateOptions& options) {
    return RecordText("ValidateOptions")
        .field("verificationCache", showText(options.verificationCache))
        .field("outputAsJSON", showBool(options.outputAsJSON))
        .str();
}

std::ostream& operator<<(std::ostream& out, const ValidateOptions& options) { return out << show(options); }

namespace {

// What validation concludes about a folder.
struct Verified {};
struct Unverified {};
using ValidateResult = std::variant<Verified, Unverified, ResourceIntegrityError>;

Doc prettyResult(const ValidateResult& result) {
    if (std::holds_alternative<Verified>(result)) return platform::text("Status: verified");
    if (std::holds_alternative<Unverified>(result)) return platform::text("Status: unverified");
    return platform::text("Status: unknown") + platform::hardline() + platform::hardline() +
           pretty(std::get<ResourceIntegrityError>(result));
}

Json resultToJson(const ValidateResult& result) {
    if (std::holds_alternative<Verified>(result)) return Json::object({{"tag", Json::string("Verified")}});
    if (std::holds_alternative<Unverified>(result)) return Json::object({{"tag", Json::string("Unverified")}});
    return Json::object({{"tag", Json::string("IntegrityError")},
                         {"contents", toJson(std::get<ResourceIntegrityError>(result))}});
}

// Reads every result file of the index before looking at any, so that a missing or unreadable
// file always fails the run, even after a result that reads False. Only then are the texts parsed,
// in the same order, up to the first False: a malformed result after it is never reached.
ValidateResult storedResults(const fs::path& folder, const SpecificationCacheIndex& index) {
    std::vector<std::pair<fs::path, std::string>> texts;
    for (const auto& [name, property] : index.properties) {
        for (const PropertyAddress& address : multiPropertyAddresses(property)) {
            texts.emplace_back(propertyResultFileName(folder, address), readPropertyResultText(folder, address));
        }
    }
    for (const auto& [path, text] : texts) {
        if (!parsePropertyResult(path, text)) return Unverified{};
    }
    return Verified{};
}

ValidateResult validateFolder(StdIO& console, const fs::path& folder) {
    const SpecificationCacheIndex index = readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder));
    if (std::optional<ResourceIntegrityError> error = checkIntegrityOfResources(index.resourcesIntegrityInfo)) {
        return *error;
    }
    return storedResults(folder, index);
}

}  // namespace

void validate(StdIO& console, const LoggingSettings& settings, const ValidateOptions& options) {
    runLoggerT(settings, [&](Logger&) {
        const ValidateResult result = validateFolder(console, options.verificationCache);
        // Nothing reaches standard output until the whole decision is made, so a failure on the
        // way leaves it empty.
        programOutput(options.outputAsJSON
                          ? platform::text(platform::writeJson(resultToJson(result), platform::prettyJSONConfig))
                          : prettyResult(result));
    });
}

}  // namespace quorlan
