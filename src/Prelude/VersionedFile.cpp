#include "Prelude/VersionedFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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

namespace {

// Writes all the bytes at the file's current offset, or at `offset` when given; on a failure
// closes the file and throws.
void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path, std::optional<off_t> offset = {}) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = offset ? ::pwrite(fd, bytes.data() + written, bytes.size() - written,
                                      *offset + static_cast<off_t>(written))
                           : ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            throwFileError("cannot write file", path, error);
        }
        written += static_cast<std::size_t>(n);
    }
}

int openForWriting(const fs::path& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throwFileError("cannot open file for writing", path, errno);
    return fd;
}

void closeWritten(int fd, const fs::path& path) {
    if (::close(fd) != 0) throwFileError("cannot close file", path, errno);
}

constexpr std::size_t pieceBytes = std::size_t{1} << 20;

}  // namespace

void writeVersionedBytes(const fs::path& path, std::span<const std::uint8_t> payload) {
    // The envelope's head (the version and the payload's byte count) goes out before the payload,
    // which is not copied: an object file's payload can be tens of megabytes.
    platform::ByteWriter head;
    head.characters(impreciseQuorlanVersion);
    head.count(payload.size());
    int fd = openForWriting(path);
    writeAll(fd, head.bytes(), path);
    writeAll(fd, payload, path);
    closeWritten(fd, path);
}

void writeVersionedInPieces(const fs::path& path,
                            const std::function<void(platform::ByteWriter&, const std::function<void()>&)>& produce) {
    platform::ByteWriter head;
    head.characters(impreciseQuorlanVersion);
    const auto countOffset = static_cast<off_t>(head.bytes().size());
    head.int64(-1);
    int fd = openForWriting(path);
    writeAll(fd, head.bytes(), path);
    std::uint64_t payloadBytes = 0;
    platform::ByteWriter writer;
    auto write = [&](std::span<const std::uint8_t> piece) {
        writeAll(fd, piece, path);
        payloadBytes += piece.size();
    };
    auto pass = [&] {
        const platform::Bytes piece = writer.take();
        write(piece);
    };
    // A single declaration as large as the specification is passed on in pieces too.
    writer.spillTo(pieceBytes, write);
    try {
        produce(writer, [&] {
            if (writer.bytes().size() >= pieceBytes) pass();
        });
    } catch (...) {
        ::close(fd);
        throw;
    }
    pass();
    platform::ByteWriter count;
    count.count(payloadBytes);
    writeAll(fd, count.bytes(), path, countOffset);
    closeWritten(fd, path);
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
