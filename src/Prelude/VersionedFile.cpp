#include "Prelude/VersionedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Prelude/Version.hpp"

namespace quorlan {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwFileError(const char* what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

IOError ioError(const fs::path& path, int error) {
    std::error_code code(error, std::generic_category());
    return IOError{code, path.string() + ": " + code.message()};
}

// The whole file, or the error number of the failure.
std::variant<platform::Bytes, int> readWholeFile(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        int error = errno;
        ::close(fd);
        return error;
    }
    // Opening a folder for reading succeeds on Linux; reading it is what fails.
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return EISDIR;
    }
    // Read straight into the result: one byte more than the size reported, so that a file of that
    // size ends with one read and one empty read; a file that has grown meanwhile grows the buffer.
    platform::Bytes contents(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 0) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == contents.size()) contents.resize(contents.size() * 2);
        ssize_t n = ::read(fd, contents.data() + used, contents.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return error;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    contents.resize(used);
    return contents;
}

}  // namespace

void writeVersionedBytes(const fs::path& path, std::span<const std::uint8_t> payload) {
    platform::ByteWriter writer;
    writer.characters(impreciseQuorlanVersion);
    writer.byteBlock(payload);
    const platform::Bytes& bytes = writer.bytes();

    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwFileError("cannot open file for writing", path, errno);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            throwFileError("cannot write file", path, error);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) throwFileError("cannot close file", path, errno);
}

namespace detail {

std::variant<IOError, InexplicableDecodingError, OpenedEnvelope> openEnvelope(const fs::path& path) {
    auto read = readWholeFile(path);
    if (auto* error = std::get_if<int>(&read)) return ioError(path, *error);

    OpenedEnvelope envelope;
    envelope.contents = std::move(std::get<platform::Bytes>(read));
    try {
        platform::ByteReader reader(std::span<const std::uint8_t>(envelope.contents));
        envelope.version = reader.characters();
        std::span<const std::uint8_t> payload = reader.byteBlock();
        envelope.payloadOffset = static_cast<std::size_t>(payload.data() - envelope.contents.data());
        envelope.payloadLength = payload.size();
    } catch (const platform::DecodeError& e) {
        return InexplicableDecodingError{e.message()};
    }
    return envelope;
}

bool isCurrentVersion(const std::string& version) { return version == impreciseQuorlanVersion; }

std::string currentVersion() { return std::string(impreciseQuorlanVersion); }

}  // namespace detail

}  // namespace quorlan
