#pragma once

// Hashing of resource files, making the integrity records of a specification, comparing stored
// records with the files as they are now, and rebuilding the resources from stored records.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Resource.hpp"

namespace quorlan {

class StdIO;

// The hash of the file's raw bytes (the system's one FNV-1 text hash, read in chunks). A failure
// to open or read, a folder included, throws std::filesystem::filesystem_error.
std::int64_t hashFileContents(const std::filesystem::path& path);

// The record of one file under the given name; the path is kept exactly as given. When the file
// cannot be read, writes "Error occured while reading '<path>':" and the error indented by two on
// standard error and raises platform::ExitRequest{1}.
ResourceIntegrityInfo generateResourceIntegrityInfo(StdIO& io, const std::pair<std::string, std::string>& resource);

// The records of the specification, then of each network and each dataset in name order; the
// parameters are copied. The first unreadable file ends the run as above; no later file is read.
// A dataset whose path is in `datasetsRead` (path to the hash of the bytes the run read from it)
// takes that hash instead of being read again.
ResourcesIntegrityInfo generateResourcesIntegrityInfo(StdIO& io, const Resources& resources,
                                                      const std::map<std::string, std::int64_t>& datasetsRead = {});

// Compares the file at the record's path with the record. A file that cannot be opened or read (a
// folder, a missing file) is Missing; no message.
ResourceIntegrityStatus checkResourceIntegrity(const ResourceIntegrityInfo& info);

// The records found missing and those found altered, each in input order.
std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>> checkResourcesIntegrity(
    const std::vector<ResourceIntegrityInfo>& infos);

// Checks the specification, network and dataset files (never the parameters): MissingResources
// when any is missing (the altered ones are then not reported), else AlteredResources when any is
// altered, else nothing.
std::optional<ResourceIntegrityError> checkIntegrityOfResources(const ResourcesIntegrityInfo& info);

// The file extensions accepted for a kind of resource: ".onnx", ".idx", none for parameters.
std::vector<std::string> supportedFileFormats(ExternalResource kind);

// Name -> path of the records; of two records with the same name the first wins.
std::map<std::string, std::string> reparseResourceType(const std::vector<ResourceIntegrityInfo>& infos);

// The resources that the records were made from (hashes dropped).
Resources reparseResources(const ResourcesIntegrityInfo& info);

}  // namespace quorlan
