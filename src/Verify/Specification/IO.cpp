#include "Verify/Specification/IO.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "Backend/Prelude/ResultWriter.hpp"
#include "Platform/Background.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Json.hpp"
#include "Platform/JsonStream.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/Failure.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Core.hpp"
#include "Verify/QueryFormat/Interface.hpp"
#include "Verify/Specification.hpp"
#include "Verify/Specification/Records.hpp"

namespace quorlan {

namespace fs = std::filesystem;

namespace {

// The last component's text from its last dot; dots in folder names do not count. A name that is
// nothing but the extension (".qlx") has that extension.
std::string lastExtension(const fs::path& path) {
    std::string name = path.filename().string();
    std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string singleQuoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('\'');
    out.append(text);
    out.push_back('\'');
    return out;
}

// The operating system's description of the failure, with the path, as every file reader of the
// system words it.
std::string describeError(const fs::path& path, int error) {
    return path.string() + ": " + std::error_code(error, std::generic_category()).message();
}

// The whole file, or the error number of why it cannot be read.
std::variant<std::string, int> readWholeFile(const fs::path& path) {
    using Result = std::variant<std::string, int>;
    auto failure = [](int error) { return Result(std::in_place_index<1>, error); };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return failure(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return failure(error);
    }
    // Opening a folder succeeds on Linux; only reading it fails.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return failure(EISDIR);
    }
    std::string contents;
    if (info.st_size > 0) contents.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return failure(error);
        }
        if (n == 0) break;
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return Result(std::in_place_index<0>, std::move(contents));
}

// The offset of the first byte that is not part of a well-formed UTF-8 character.
std::optional<std::size_t> firstInvalidUtf8Byte(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t length = platform::utf8CharLength(text, at);
        if (length == 0) return at;
        at += length;
    }
    return std::nullopt;
}

[[noreturn]] void reportAndExit(StdIO& console, const std::string& report) {
    console.writeStderrLn(report);
    throw platform::ExitRequest{1};
}

}  // namespace

std::string readSpecification(StdIO& console, const fs::path& specification) {
    std::string extension = lastExtension(specification);
    if (extension != specificationFileExtension) {
        // One line whatever its length: the report is never re-flowed.
        reportAndExit(console, "Specification " + singleQuoted(specification.string()) + " has unsupported extension " +
                                   singleQuoted(extension) + ". Only files with a " + singleQuoted(specificationFileExtension) +
                                   " extension are supported.");
    }
    auto read = readWholeFile(specification);
    std::string description;
    if (read.index() == 0) {
        std::string& text = std::get<0>(read);
        std::optional<std::size_t> bad = firstInvalidUtf8Byte(text);
        if (!bad) return std::move(text);
        description = "invalid UTF-8 at byte " + std::to_string(*bad);
    } else {
        description = describeError(specification, std::get<1>(read));
    }
    reportAndExit(console, "Error occured while reading specification " + singleQuoted(specification.string()) + ":\n  " +
                               description);
}

// ---- Names -----------------------------------------------------------------------------------------

namespace {

// The join of query file names: nothing added to an empty folder or after a final "/".
fs::path inFolder(const fs::path& folder, std::string_view name) {
    std::string out = folder.string();
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace

fs::path specificationCacheIndexFileName(const fs::path& folder) {
    return inFolder(folder, specificationCacheIndexFileExtension);
}

fs::path propertyPlanFileName(const fs::path& folder, const PropertyAddress& address) {
    return inFolder(folder, prettyPropertyAddress(address) + std::string(propertyVerificationPlanFileExtension));
}

fs::path propertyResultFileName(const fs::path& folder, const PropertyAddress& address) {
    return inFolder(folder, prettyPropertyAddress(address) + std::string(propertyVerificationResultFileExtension));
}

fs::path propertyWitnessFolderName(const fs::path& folder, const PropertyAddress& address) {
    return inFolder(folder, prettyPropertyAddress(address) + "-assignments");
}

// ---- Removing what earlier runs left -----------------------------------------------------------

namespace {

bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The target's name and the writer's process number of a temporary file of `replaceFile`, named
// "." + the target's name + ".tmp-<pid>-<counter>".
std::optional<std::pair<std::string_view, pid_t>> temporaryFileParts(std::string_view name) {
    const std::size_t marker = name.rfind(".tmp-");
    if (!name.starts_with('.') || marker == std::string_view::npos || marker < 2) return std::nullopt;
    const std::string_view numbers = name.substr(marker + 5);
    const std::size_t dash = numbers.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view pid = numbers.substr(0, dash);
    if (!allDigits(pid) || pid.size() > 9 || !allDigits(numbers.substr(dash + 1))) return std::nullopt;
    return std::pair{name.substr(1, marker - 1), static_cast<pid_t>(std::stol(std::string(pid)))};
}

// A witness file: a variable's name between double quotes (see `witnessFileName`).
bool isWitnessFileName(std::string_view name) { return name.size() >= 2 && name.front() == '"' && name.back() == '"'; }

bool hasStemAndSuffix(std::string_view name, std::string_view suffix) {
    return name.size() > suffix.size() && name.ends_with(suffix);
}

// The names of the files that compiling and verifying write directly in a verification folder:
// the index, plans, results and query files ("<address>-query<N>.txt").
bool isVerificationFolderFileName(std::string_view name) {
    if (name == specificationCacheIndexFileExtension) return true;
    if (hasStemAndSuffix(name, propertyVerificationPlanFileExtension)) return true;
    if (hasStemAndSuffix(name, propertyVerificationResultFileExtension)) return true;
    if (!hasStemAndSuffix(name, ".txt")) return false;
    const std::string_view stem = name.substr(0, name.size() - 4);
    const std::size_t query = stem.rfind("-query");
    return query != std::string_view::npos && query > 0 && allDigits(stem.substr(query + 6));
}

// Whether the process may still be writing its temporary files.
bool processIsRunning(pid_t pid) { return pid == ::getpid() || ::kill(pid, 0) == 0 || errno == EPERM; }

[[noreturn]] void throwRemovalError(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// What is at the path itself, links not followed; nullopt when nothing is.
std::optional<mode_t> entryKind(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) return info.st_mode & S_IFMT;
    if (errno == ENOENT) return std::nullopt;
    throwRemovalError("cannot examine file", path, errno);
}

// Removes the entry unless it is a folder.
void removeUnlessFolder(const fs::path& path) {
    const std::optional<mode_t> kind = entryKind(path);
    if (kind && *kind != S_IFDIR) removeFileIfExists(path);
}

// Each entry of the folder (links not followed into); `visit` may remove the entry it is given.
template <class Visit>
void forEachEntry(const fs::path& folder, Visit&& visit) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) visit(it->path());
    if (error) throw fs::filesystem_error("cannot read folder", folder, error);
}

}  // namespace

void removePropertyOutcome(const fs::path& folder, const PropertyAddress& address) {
    removeFileIfExists(propertyResultFileName(folder, address));
    const fs::path witness = propertyWitnessFolderName(folder, address);
    const std::optional<mode_t> kind = entryKind(witness);
    if (!kind) return;
    if (*kind == S_IFLNK) return removeFileIfExists(witness);
    if (*kind != S_IFDIR) return;
    forEachEntry(witness, [](const fs::path& entry) {
        const std::string name = entry.filename().string();
        const auto temporary = temporaryFileParts(name);
        if (isWitnessFileName(name) || (temporary && isWitnessFileName(temporary->first))) removeUnlessFolder(entry);
    });
    if (::rmdir(witness.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT) {
        throwRemovalError("cannot remove folder", witness, errno);
    }
}

void removeStaleTemporaryFiles(const fs::path& folder) {
    forEachEntry(folder, [](const fs::path& entry) {
        const std::string name = entry.filename().string();
        const auto temporary = temporaryFileParts(name);
        if (temporary && isVerificationFolderFileName(temporary->first) && !processIsRunning(temporary->second)) {
            removeUnlessFolder(entry);
        }
    });
}

// ---- Writing ---------------------------------------------------------------------------------------

namespace {

// The two-line report of a failed input/output operation on a file.
std::string ioFailureReport(std::string_view heading, const fs::path& path, const std::string& description) {
    std::string out(heading);
    out += ' ';
    out += singleQuoted(path.string());
    out += "\n  error: ";
    out += description;
    return out;
}

void writeJsonFile(StdIO& console, std::string_view heading, const fs::path& path, const platform::Json& json, bool sync) {
    const std::string text = platform::writeJson(json, platform::prettyJSONConfig);
    try {
        replaceFile(path, text, sync);
    } catch (const fs::filesystem_error& error) {
        reportAndExit(console, ioFailureReport(heading, path, describeError(error.path1(), error.code().value())));
    }
}

}  // namespace

// A file handed to the background worker, whose target is replaced by `BackgroundOutputs::finish`.
// A plan keeps its stream writer, whose buffers hold the text being written; a query keeps its text.
struct BackgroundOutputs::Pending {
    fs::path path;
    bool isPlan = false;
    std::string text;
    std::unique_ptr<FileReplacement> file;
    std::unique_ptr<platform::JsonStreamWriter> plan;

    ~Pending() {
        // The writer's buffers and the file's descriptor stay until the worker is done with them.
        if (file) file->waitWritten();
    }
};

namespace {
thread_local BackgroundOutputs* currentOutputs = nullptr;
}  // namespace

struct BackgroundOutputsAccess {
    static BackgroundOutputs* current() { return currentOutputs; }
    // At most this many of the files handed over are open at once, however many queries a
    // position has.
    static constexpr std::size_t openFiles = 16;
    static void add(BackgroundOutputs& outputs, std::unique_ptr<BackgroundOutputs::Pending> pending) {
        outputs.pending_.push_back(std::move(pending));
        // The file that leaves the window of open ones is closed once written; `finish` renames it.
        const std::size_t count = outputs.pending_.size();
        if (count > openFiles) outputs.pending_[count - 1 - openFiles]->file->closeUntilCommit();
    }
};

BackgroundOutputs::BackgroundOutputs(StdIO& console, Logger& logger)
    : console_(console), outer_(currentOutputs) {
    const platform::BackgroundWorker* worker = platform::currentBackgroundWorker();
    active_ = worker != nullptr && worker->threaded() && !shouldLog(logger, LoggingLevel::MinDetail);
    if (active_) currentOutputs = this;
}

BackgroundOutputs::~BackgroundOutputs() {
    if (active_) currentOutputs = outer_;
}

void BackgroundOutputs::finish() {
    // Each entry leaves the list before it is committed, so that a failure leaves only the later
    // ones, whose temporary files are removed when the list goes.
    std::vector<std::unique_ptr<Pending>> pending = std::move(pending_);
    pending_.clear();
    for (std::unique_ptr<Pending>& entry : pending) {
        std::unique_ptr<Pending> taken = std::move(entry);
        try {
            taken->file->commit();
        } catch (const fs::filesystem_error& error) {
            if (!taken->isPlan) throw;
            reportAndExit(console_, ioFailureReport("Unable to write the verification plan to file", taken->path,
                                                    describeError(error.path1(), error.code().value())));
        }
    }
}

void BackgroundOutputs::finishAfterFailure() {
    finish();
    throw;
}

void writeSpecificationCache(StdIO& console, const fs::path& folder, const SpecificationCacheIndex& index) {
    // After every file it vouches for.
    if (BackgroundOutputs* outputs = BackgroundOutputsAccess::current()) outputs->finish();
    // Written last and renamed into place whole, like every other file of the folder, so a reader
    // never sees part of it. It is not synced to disk: the queries and plans it vouches for are not
    // either (thousands of synced plans would dominate a compile), so a sync of the index alone
    // would not make the folder survive a crash, and on a short run it was a millisecond or two of
    // waiting. After a crash a missing or empty index makes the verify mode refuse the folder.
    writeJsonFile(console, "Unable to write the verification cache to file", specificationCacheIndexFileName(folder),
                  toJson(index), false);
}

void writePropertyVerificationPlan(StdIO& console, Logger& logger, const fs::path& folder, const PropertyAddress& address,
                                   const PropertyVerificationPlan& plan) {
    const fs::path path = propertyPlanFileName(folder, address);
    logDebugM(logger, LoggingLevel::MinDetail,
              [&] { return platform::text("Creating file:") + platform::space() + platform::text(path.string()); });
    // A plan holds every query's variable names, megabytes for a large network: it is streamed to
    // the file in chunks rather than built as a document and rendered whole. The properties of a
    // `foreach` are written one after another and usually hold the same names, mapping and steps,
    // whose texts are then rendered once for all of them.
    thread_local PlanWriterCache cache;
    BackgroundOutputs* outputs = BackgroundOutputsAccess::current();
    try {
        if (outputs != nullptr) {
            // The kept texts may still be being written for an earlier plan.
            outputs->finish();
            // Written on the background worker while the run goes on: its target is replaced by
            // the next `finish`.
            auto pending = std::make_unique<BackgroundOutputs::Pending>();
            pending->path = path;
            pending->isPlan = true;
            pending->file = std::make_unique<FileReplacement>(path, false);
            FileReplacement& file = *pending->file;
            pending->plan = std::make_unique<platform::JsonStreamWriter>(
                platform::prettyJSONConfig,
                platform::JsonStreamWriter::GatherSink(
                    [&file](std::span<const std::string_view> pieces) { file.writeInBackground(pieces); }),
                [&file] { file.waitWritten(); });
            writeJson(*pending->plan, plan, cache);
            BackgroundOutputsAccess::add(*outputs, std::move(pending));
            return;
        }
        FileReplacement file(path, false);
        // The pieces (the rendered texts without a copy) are written about a megabyte at a time, one
        // system call each.
        platform::JsonStreamWriter out(platform::prettyJSONConfig,
                                       platform::JsonStreamWriter::GatherSink(
                                           [&](std::span<const std::string_view> pieces) { file.write(pieces); }));
        writeJson(out, plan, cache);
        file.commit();
    } catch (const fs::filesystem_error& error) {
        reportAndExit(console, ioFailureReport("Unable to write the verification plan to file", path,
                                               describeError(error.path1(), error.code().value())));
    }
}

void writeVerificationQuery(Logger& logger, const QueryFormat& format, const fs::path& folder,
                            const std::pair<QueryMetaData, std::string>& query) {
    writeVerificationQuery(logger, format, folder, query.first.queryAddress, query.second);
}

void writeVerificationQuery(Logger& logger, const QueryFormat& format, const fs::path& folder,
                            const QueryAddress& address, std::string_view text) {
    const fs::path path = calculateQueryFileName(folder.string(), address);
    if (BackgroundOutputs* outputs = BackgroundOutputsAccess::current()) {
        // As `writeTextToFileReplacing` writes it (the log is off here), on the background worker;
        // its target is replaced by the next `finish`.
        auto pending = std::make_unique<BackgroundOutputs::Pending>();
        pending->path = path;
        pending->text = platform::layoutAsText(prependfileHeader(platform::Doc(), format.queryOutputFormat));
        pending->text += text;
        const fs::path parent = path.parent_path();
        if (!parent.empty()) fs::create_directories(parent);
        pending->file = std::make_unique<FileReplacement>(path, false);
        const std::string_view whole = pending->text;
        pending->file->writeInBackground(std::span<const std::string_view>(&whole, 1));
        BackgroundOutputsAccess::add(*outputs, std::move(pending));
        return;
    }
    // The bytes are the header's, then the query's own.
    writeTextToFileReplacing(logger, format.queryOutputFormat, path, text);
}

// ---- Reading ---------------------------------------------------------------------------------------

SpecificationCacheIndex readSpecificationCacheIndex(StdIO& console, const fs::path& indexFile) {
    auto read = readWholeFile(indexFile);
    if (read.index() == 1) {
        reportAndExit(console, ioFailureReport("Unable to read the verification cache from file", indexFile,
                                               describeError(indexFile, std::get<1>(read))));
    }
    try {
        const platform::Json json = platform::parseJson(std::get<0>(read));
        return decodeSpecificationCacheIndex(platform::JsonCursor(json));
    } catch (const platform::JsonError&) {
        reportAndExit(console, "Unabled to decode the verification cache from file " + singleQuoted(indexFile.string()) + ".");
    }
}

PropertyVerificationPlan readPropertyVerificationPlan(StdIO& console, const fs::path& folder, const PropertyAddress& address) {
    const fs::path path = propertyPlanFileName(folder, address);
    auto read = readWholeFile(path);
    if (read.index() == 1) {
        reportAndExit(console, ioFailureReport("Unable to read the verification plan from file", path,
                                               describeError(path, std::get<1>(read))));
    }
    try {
        const platform::Json json = platform::parseJson(std::get<0>(read));
        return decodePropertyVerificationPlan(platform::JsonCursor(json));
    } catch (const platform::JsonError&) {
        reportAndExit(console, "Unabled to decode verification plan from file " + singleQuoted(path.string()) + ".");
    }
}

PropertyResultReadError::PropertyResultReadError(const fs::path& path, std::error_code code)
    : fs::filesystem_error("cannot read file", path, code),
      display_(ioFailureReport("Unable to read the verification result from file", path, describeError(path, code.value()))) {}

std::string readPropertyResultText(const fs::path& folder, const PropertyAddress& address) {
    const fs::path path = propertyResultFileName(folder, address);
    auto read = readWholeFile(path);
    if (read.index() == 1) throw PropertyResultReadError(path, std::error_code(std::get<1>(read), std::generic_category()));
    return std::move(std::get<0>(read));
}

namespace {

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// White space, any number of "(", the word, as many ")", white space between every two tokens.
// Counts the parentheses instead of recursing, so deep nesting costs no stack.
std::optional<bool> parseBooleanLiteral(std::string_view text) {
    std::size_t at = 0;
    auto skipSpaces = [&] {
        while (at < text.size() && isAsciiSpace(text[at])) ++at;
    };
    std::size_t open = 0;
    skipSpaces();
    while (at < text.size() && text[at] == '(') {
        ++open;
        ++at;
        skipSpaces();
    }
    std::optional<bool> value;
    for (auto [word, meaning] : {std::pair<std::string_view, bool>{"True", true}, {"False", false}}) {
        if (text.substr(at, word.size()) == word) {
            value = meaning;
            at += word.size();
            break;
        }
    }
    if (!value) return std::nullopt;
    skipSpaces();
    while (open > 0 && at < text.size() && text[at] == ')') {
        --open;
        ++at;
        skipSpaces();
    }
    if (open != 0 || at != text.size()) return std::nullopt;
    return value;
}

}  // namespace

bool parsePropertyResult(const fs::path& path, std::string_view text) {
    if (std::optional<bool> value = parseBooleanLiteral(text)) return *value;
    throw UnrecoverableError("Unable to parse the verification result in file " + singleQuoted(path.string()) +
                             ": expected True or False.");
}

bool readPropertyResult(const fs::path& folder, const PropertyAddress& address) {
    const std::string text = readPropertyResultText(folder, address);
    return parsePropertyResult(propertyResultFileName(folder, address), text);
}

std::optional<QueryFormatID> recordedQueryFormat(const fs::path& folder) {
    auto read = readWholeFile(specificationCacheIndexFileName(folder));
    if (read.index() == 1) return std::nullopt;
    try {
        const platform::Json json = platform::parseJson(std::get<0>(read));
        return decodeSpecificationCacheIndex(platform::JsonCursor(json)).queryFormat;
    } catch (const platform::JsonError&) {
        return std::nullopt;
    }
}

bool isValidQueryFolder(const fs::path& folder) {
    struct stat info {};
    return ::stat(specificationCacheIndexFileName(folder).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace quorlan
