/*
 * Turns resource files into hash records and later compares such records with the files on disk.
 * Records are made by generateResourcesIntegrityInfo, which passes files to
 * generateResourceIntegrityInfo; that takes a hash made ahead for this thread if there is one and
 * otherwise reads the file through hashFileContents. Checking runs from checkIntegrityOfResources
 * through checkResourcesIntegrity to checkResourceIntegrity, which calls hashFileContents directly
 * and so reads the file afresh. Read failures travel as filesystem_error: making records turns
 * them into a message and an exit request, checking turns them into the Missing status.
 */
#include "Resource/Integrity.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Platform/Binary.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Platform/Hash.hpp"
#include "Prelude/IO.hpp"
#include "Resource/HashInAdvance.hpp"

namespace quorlan {

namespace fs = std::filesystem;

namespace {

// The error number comes in as an argument, so the errno of the failing call is fixed before
// building the exception can change it, and a caller can also name an error that no call has set,
// as is done for folders.
[[noreturn]] void throwReadError(const char* operation, const fs::path& path, int error) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

// Closes the descriptor when the scope ends, however it ends.
class FileDescriptor {
public:
    // Takes over a descriptor that is already open; the caller rules out a negative one first,
    // because the destructor closes without a test.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    // A copy would close the same number twice, and the second close could hit a descriptor opened
    // in between.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Reads up to `size` bytes; 0 at the end of the file.
std::size_t readSome(int fd, const fs::path& path, std::uint8_t* buffer, std::size_t size) {
    // Goes round again only when a signal interrupted the read before it delivered anything. A
    // short count is returned as it is, so callers keep calling until they get 0.
    for (;;) {
        ssize_t n = ::read(fd, buffer, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) throwReadError("cannot read file", path, errno);
    }
}

// Starts at the current offset and gathers the bytes in memory first, because their number must be
// known before hashing starts. Memory use grows with the file.
std::int64_t hashRestOfFile(int fd, const fs::path& path) {
    platform::Bytes contents;
    std::uint8_t buffer[65536];
    while (std::size_t n = readSome(fd, path, buffer, sizeof buffer)) contents.insert(contents.end(), buffer, buffer + n);
    return platform::fnv1Hash(contents);
}

// The error's text as shown to users: the path and the operating system's reason.
std::string ioErrorText(const fs::filesystem_error& error) {
    return error.path1().string() + ": " + error.code().message();
}

}  // namespace

std::int64_t hashFileContents(const fs::path& path) {
    // Without O_NONBLOCK, opening a named pipe here waits until something opens it for writing.
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (raw < 0) throwReadError("cannot open file", path, errno);
    FileDescriptor fd(raw);
    // Asking the descriptor rather than the path gives the type and size of the file being read,
    // even if the path has been pointed elsewhere since the open.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) throwReadError("cannot read file", path, errno);
    // A folder opens on Linux; reading it is what fails.
    if (S_ISDIR(info.st_mode)) throwReadError("cannot read file", path, EISDIR);
    // For pipes and devices st_size does not tell how many bytes will come.
    if (!S_ISREG(info.st_mode)) return hashRestOfFile(fd.get(), path);

    // The hash takes the byte count first, so a regular file is hashed in chunks after its size.
    const auto size = static_cast<std::uint64_t>(info.st_size);
    platform::Fnv1Hasher hasher(size);
    std::uint64_t total = 0;
    std::uint8_t buffer[65536];
    // Reads to the end of the file instead of stopping at `size`, so that growth shows up in
    // `total` too.
    while (std::size_t n = readSome(fd.get(), path, buffer, sizeof buffer)) {
        hasher.update(std::span<const std::uint8_t>(buffer, n));
        total += n;
    }
    // The hasher was given `size` at the start, so its result holds only for exactly that many
    // bytes. With a size of 100 and 140 bytes read, the result is dropped and the file is read
    // again.
    if (total == size) return hasher.finish();
    // The file changed size while it was read: hash what it holds now, read whole.
    if (::lseek(fd.get(), 0, SEEK_SET) != 0) throwReadError("cannot read file", path, errno);
    // The loop left the offset at the end; without the rewind this would hash zero bytes.
    return hashRestOfFile(fd.get(), path);
}

ResourceIntegrityInfo generateResourceIntegrityInfo(StdIO& io, const std::pair<std::string, std::string>& resource) {
    const auto& [name, filePath] = resource;
    // A network file hashed on the background worker while the front end ran.
    if (std::optional<std::int64_t> ready = hashInAdvance(filePath)) return ResourceIntegrityInfo{name, filePath, *ready};
    try {
        return ResourceIntegrityInfo{name, filePath, hashFileContents(filePath)};
    } catch (const fs::filesystem_error& error) {
        platform::Doc message = platform::text("Error occured while reading") + platform::space() +
                                platform::text("'" + filePath + "'") + platform::text(":") + platform::hardline() +
                                platform::indent(2, platform::text(ioErrorText(error)));
        io.writeStderrLn(platform::layoutAsText(message));
        throw platform::ExitRequest{1};
    }
}

ResourcesIntegrityInfo generateResourcesIntegrityInfo(StdIO& io, const Resources& resources,
                                                      const std::map<std::string, std::int64_t>& datasetsRead) {
    ResourcesIntegrityInfo info;
    info.specificationSummary = generateResourceIntegrityInfo(io, {specificationResourceName, resources.specification});
    for (const auto& network : resources.networks) info.networkSummaries.push_back(generateResourceIntegrityInfo(io, network));
    for (const auto& dataset : resources.datasets) {
        // Looked up by path, not by name, so two datasets naming the same path get the same hash.
        const auto read = datasetsRead.find(dataset.second);
        info.datasetSummaries.push_back(read != datasetsRead.end()
                                            ? ResourceIntegrityInfo{dataset.first, dataset.second, read->second}
                                            : generateResourceIntegrityInfo(io, dataset));
    }
    info.parameterSummaries = resources.parameters;
    return info;
}

ResourceIntegrityStatus checkResourceIntegrity(const ResourceIntegrityInfo& info) {
    std::int64_t hash = 0;
    try {
        hash = hashFileContents(info.filePath);
    } catch (const fs::filesystem_error&) {
        // Only filesystem errors count as Missing, a refused permission among them; other
        // exceptions, such as running out of memory, pass through.
        return ResourceIntegrityStatus::Missing;
    }
    return hash == info.fileHash ? ResourceIntegrityStatus::Unchanged : ResourceIntegrityStatus::Altered;
}

std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>> checkResourcesIntegrity(
    const std::vector<ResourceIntegrityInfo>& infos) {
    std::pair<std::vector<ResourceIntegrityInfo>, std::vector<ResourceIntegrityInfo>> result;
    for (const ResourceIntegrityInfo& info : infos) {
        switch (checkResourceIntegrity(info)) {
            case ResourceIntegrityStatus::Unchanged: break;
            case ResourceIntegrityStatus::Missing: result.first.push_back(info); break;
            case ResourceIntegrityStatus::Altered: result.second.push_back(info); break;
        }
    }
    return result;
}

std::optional<ResourceIntegrityError> checkIntegrityOfResources(const ResourcesIntegrityInfo& info) {
    std::vector<ResourceIntegrityInfo> files{info.specificationSummary};
    files.insert(files.end(), info.networkSummaries.begin(), info.networkSummaries.end());
    files.insert(files.end(), info.datasetSummaries.begin(), info.datasetSummaries.end());
    // The files are all hashed before anything is decided, so one missing file does not hide
    // another. With one missing and two altered files the result is MissingResources holding one
    // record.
    auto [missing, altered] = checkResourcesIntegrity(files);
    if (!missing.empty()) return MissingResources{std::move(missing)};
    if (!altered.empty()) return AlteredResources{std::move(altered)};
    return std::nullopt;
}

std::vector<std::string> supportedFileFormats(ExternalResource kind) {
    switch (kind) {
        case ExternalResource::Network: return {".onnx"};
        case ExternalResource::Dataset: return {std::string(platform::idxFileExtension)};
        case ExternalResource::Parameter: return {};
    }
    // Reached only by a value outside the enumerators; it keeps the function from ending without a
    // return.
    return {};
}

std::map<std::string, std::string> reparseResourceType(const std::vector<ResourceIntegrityInfo>& infos) {
    std::map<std::string, std::string> paths;
    for (const ResourceIntegrityInfo& info : infos) paths.emplace(info.name, info.filePath);
    return paths;
}

Resources reparseResources(const ResourcesIntegrityInfo& info) {
    return Resources{info.specificationSummary.filePath, reparseResourceType(info.networkSummaries),
                     reparseResourceType(info.datasetSummaries), info.parameterSummaries};
}

}  // namespace quorlan
