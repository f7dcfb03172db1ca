#pragma once
// The files of a verification folder and of a specification: the names of the cache index, the
// plans, the results and the query files; writing the index and the plans as JSON; reading the
// index and the results; writing a query file; and reading a specification text.
//
// Plans, the index and query files are written to a temporary file and renamed over their name,
// so that a failed or killed run never leaves a partly written file under its real name.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quorlan {

class Logger;
class StdIO;
struct PropertyAddress;
struct PropertyVerificationPlan;
struct QueryFormat;
struct QueryMetaData;
struct SpecificationCacheIndex;
enum class QueryFormatID;

// The whole text of the specification at the path. The extension (the last path component from
// its last dot; empty without a dot) must be exactly ".qlx". A wrong extension, a file that
// cannot be read (missing, a folder, no permission) or a text that is not valid UTF-8 is reported
// on the console's standard error and ends the run with an exit request of code 1. Other
// failures pass on.
std::string readSpecification(StdIO& console, const std::filesystem::path& specification);

// ---- Names -----------------------------------------------------------------------------------------
// A name joins the folder with "/": nothing is added to an empty folder or to one that already
// ends with "/". A property address renders as its name followed by "!" and each index; its
// identifier never shows.

// <folder>/.qlx-cache-index
std::filesystem::path specificationCacheIndexFileName(const std::filesystem::path& folder);
// <folder>/<address>.qlx-plan
std::filesystem::path propertyPlanFileName(const std::filesystem::path& folder, const PropertyAddress& address);
// <folder>/<address>.qlx-result
std::filesystem::path propertyResultFileName(const std::filesystem::path& folder, const PropertyAddress& address);
// <folder>/<address>-assignments, the folder of a witness's files
std::filesystem::path propertyWitnessFolderName(const std::filesystem::path& folder, const PropertyAddress& address);

// ---- Removing what earlier runs left -----------------------------------------------------------
// Only names that this program gives are touched, each in its own place: a link is removed itself,
// never followed, and no folder is entered but a witness folder, where only witness files and their
// temporary files go. A name of the program's held by something of another kind (a folder where a
// file belongs) is left alone. A failure other than a name that is already gone throws
// std::filesystem::filesystem_error with the path.

// Removes the position's result file and witness folder. The witness folder itself goes once it is
// empty; anything else found in it keeps it.
void removePropertyOutcome(const std::filesystem::path& folder, const PropertyAddress& address);

// Removes the temporary files (see `replaceFile`) that a run ended mid-write left in the folder:
// those of the index, of plans, of results and of query files, written by a process that is no
// longer running.
void removeStaleTemporaryFiles(const std::filesystem::path& folder);

// ---- Writing ---------------------------------------------------------------------------------------
// An input/output failure while writing (a missing folder, a folder or file in the way, no
// permission, a full disk) is reported on standard error in two lines, the path in single quotes
// and then "  error: " with the system's description, and ends the run with an exit request of
// code 1; the previous file of that name, if any, is left as it was. Other failures pass on.

// The index, as pretty JSON with no final line break, synced to disk. Logs nothing. Written after
// the last plan, so a folder with an index holds complete plans and queries.
void writeSpecificationCache(StdIO& console, const std::filesystem::path& folder, const SpecificationCacheIndex& index);

// The plan of one property address, as pretty JSON with no final line break. Logs
// "Creating file: <path>" at MinDetail.
void writePropertyVerificationPlan(StdIO& console, Logger& logger, const std::filesystem::path& folder,
                                   const PropertyAddress& address, const PropertyVerificationPlan& plan);

// The query file named by the query's address (calculateQueryFileName): the format's generated-file
// header, then the text. Logs "Creating file: <path>" at MinDetail and creates a missing folder.
// Catches nothing: an input/output failure reaches the caller as std::filesystem::filesystem_error.
void writeVerificationQuery(Logger& logger, const QueryFormat& format, const std::filesystem::path& folder,
                            const std::pair<QueryMetaData, std::string>& query);
// The same for a query known by its address alone (a `QueryAddress`).
void writeVerificationQuery(Logger& logger, const QueryFormat& format, const std::filesystem::path& folder,
                            const std::pair<PropertyAddress, std::int64_t>& address, std::string_view text);

// The query files and plans of a compile run written on the run's background worker
// (`platform::currentBackgroundWorker`) while the run goes on, for the lifetime of this scope on
// this thread. A file's target is replaced (its temporary file renamed) only by `finish`, in the
// order the files were handed over, so that the folder goes through the same states as when each
// file is written at once: the first failure is raised by `finish`, as the direct write would have
// raised it, and no later file replaces its target. Nothing is deferred, and every file is written
// at once as before, where there is no worker thread or the log would show the files' creation
// (its lines keep their places among the others).
class BackgroundOutputs {
public:
    BackgroundOutputs(StdIO& console, Logger& logger);
    // Waits for the writes still under way and removes the temporary files not renamed.
    ~BackgroundOutputs();
    BackgroundOutputs(const BackgroundOutputs&) = delete;
    BackgroundOutputs& operator=(const BackgroundOutputs&) = delete;

    // Waits for every write handed over and replaces the targets in order.
    void finish();
    // For a failure under way (call it in a handler): `finish`, whose own failure, which happened
    // first, is raised instead; otherwise the failure under way is raised again.
    [[noreturn]] void finishAfterFailure();

    struct Pending;

private:
    friend struct BackgroundOutputsAccess;
    StdIO& console_;
    std::vector<std::unique_ptr<Pending>> pending_;
    BackgroundOutputs* outer_;
    bool active_;
};

// ---- Reading ---------------------------------------------------------------------------------------

// The index at the path of the index file itself. A file that cannot be read is reported in two
// lines ("Unable to read the verification cache from file '<path>'", then "  error: " and the
// system's description); content that does not decode in one line ("Unabled to decode the
// verification cache from file '<path>'."). Either ends the run with an exit request of code 1, so
// no partial index ever reaches the caller.
SpecificationCacheIndex readSpecificationCacheIndex(StdIO& console, const std::filesystem::path& indexFile);

// The plan of one property address. A file that cannot be read is reported in two lines ("Unable
// to read the verification plan from file '<path>'", then "  error: " and the system's
// description); content that does not decode in one line ("Unabled to decode verification plan
// from file '<path>'."). Either ends the run with an exit request of code 1.
PropertyVerificationPlan readPropertyVerificationPlan(StdIO& console, const std::filesystem::path& folder,
                                                      const PropertyAddress& address);

// A result file that cannot be read. It is an input/output error (a filesystem_error naming the
// file); its display text, what(), is "Unable to read the verification result from file '<path>'",
// a line break, and "  error: " with the system's description.
class PropertyResultReadError : public std::filesystem::filesystem_error {
public:
    PropertyResultReadError(const std::filesystem::path& path, std::error_code code);
    const char* what() const noexcept override { return display_.c_str(); }

private:
    std::string display_;
};

// The read step of a result: the whole text of the address's result file. Throws
// PropertyResultReadError.
std::string readPropertyResultText(const std::filesystem::path& folder, const PropertyAddress& address);

// The parse step of a result read from the file at the path: ASCII white space and balanced
// parentheses around exactly "True" or "False". Anything else throws UnrecoverableError with the
// text "Unable to parse the verification result in file '<path>': expected True or False.".
bool parsePropertyResult(const std::filesystem::path& path, std::string_view text);

// The read step, then the parse step. Catches nothing.
bool readPropertyResult(const std::filesystem::path& folder, const PropertyAddress& address);

// The query format that the folder's index records; nothing when the index records none or
// cannot be read or decoded (reading it for the run reports that). Reports nothing.
std::optional<QueryFormatID> recordedQueryFormat(const std::filesystem::path& folder);

// Whether the folder holds a cache index: a regular file, or a link to one. A failure while
// looking (such as a permission denied) gives false.
bool isValidQueryFolder(const std::filesystem::path& folder);

}  // namespace quorlan
