#pragma once

// The resources of a specification (its own file, network and dataset files, parameter values),
// the integrity records that tie each resource file to the content it had when its queries were
// compiled, and the error that reports missing or changed files: their printed and JSON forms.
// Making and checking the records: "Resource/Integrity.hpp".

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::platform {
class Json;
class JsonCursor;
}  // namespace quorlan::platform

namespace quorlan {

// The kind of an external resource of a specification. Compared by alternative order.
enum class ExternalResource {
    Network,
    Dataset,
    Parameter,
};

// The debug form: the constructor name ("Network", "Dataset", "Parameter").
std::string show(ExternalResource kind);

// The form shown to users: "network", "dataset", "parameter".
platform::Doc pretty(ExternalResource kind);

// The printer's standard list of the kinds' user forms.
platform::Doc pretty(const std::vector<ExternalResource>& kinds);

// The resources given for one specification. Every map is keyed by name.
struct Resources {
    std::string specification;                      // path of the specification file
    std::map<std::string, std::string> networks;    // name -> file path
    std::map<std::string, std::string> datasets;    // name -> file path
    std::map<std::string, std::string> parameters;  // name -> value text, as the user gave it

    friend bool operator==(const Resources&, const Resources&) = default;
};

// The name under which the specification file is recorded.
inline constexpr const char* specificationResourceName = "specification";

// The integrity record of one file: its path exactly as given, and the hash of its whole content.
struct ResourceIntegrityInfo {
    std::string name;
    std::string filePath;
    std::int64_t fileHash = 0;

    friend bool operator==(const ResourceIntegrityInfo&, const ResourceIntegrityInfo&) = default;
};

// The integrity records of one specification. Parameters are recorded by value, never hashed.
struct ResourcesIntegrityInfo {
    ResourceIntegrityInfo specificationSummary;
    std::vector<ResourceIntegrityInfo> networkSummaries;  // ascending name order
    std::vector<ResourceIntegrityInfo> datasetSummaries;  // ascending name order
    std::map<std::string, std::string> parameterSummaries;

    friend bool operator==(const ResourcesIntegrityInfo&, const ResourcesIntegrityInfo&) = default;
};

// Records whose files can no longer be read. Never empty.
struct MissingResources {
    std::vector<ResourceIntegrityInfo> resources;
    friend bool operator==(const MissingResources&, const MissingResources&) = default;
};

// Records whose files now hash to another value. Never empty.
struct AlteredResources {
    std::vector<ResourceIntegrityInfo> resources;
    friend bool operator==(const AlteredResources&, const AlteredResources&) = default;
};

using ResourceIntegrityError = std::variant<MissingResources, AlteredResources>;

// The outcome of comparing one record with its file.
enum class ResourceIntegrityStatus {
    Unchanged,
    Altered,
    Missing,
};

// "name (path)".
platform::Doc pretty(const ResourceIntegrityInfo& info);
// The printer's standard list of the records.
platform::Doc pretty(const std::vector<ResourceIntegrityInfo>& infos);
// The explanation shown to users, with the records one per line and the way to fix it.
platform::Doc pretty(const ResourceIntegrityError& error);
// The detailed debug form: the specification, then the three maps under their headings.
platform::Doc pretty(const Resources& resources);

// JSON forms: a record is an object keyed by its field names; "fileHash" is a JSON integer.
platform::Json toJson(const ResourceIntegrityInfo& info);
platform::Json toJson(const ResourcesIntegrityInfo& info);
// {"tag": "MissingResources" or "AlteredResources", "contents": [records]}. Written, never read.
platform::Json toJson(const ResourceIntegrityError& error);

// Readers of the two record forms: every member is required, other members are ignored, and
// "fileHash" must be an integer token (optional minus, digits) within the signed 64-bit range.
// A failure throws platform::JsonError located at the offending value.
ResourceIntegrityInfo decodeResourceIntegrityInfo(const platform::JsonCursor& cursor);
ResourcesIntegrityInfo decodeResourcesIntegrityInfo(const platform::JsonCursor& cursor);

}  // namespace quorlan
