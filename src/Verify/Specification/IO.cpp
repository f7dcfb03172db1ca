#include "Verify/Specification/IO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>
#include <variant>

#include "Platform/Exceptions.hpp"
#include "Platform/Utf8.hpp"
#include "Prelude/IO.hpp"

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

// The whole file, or the description of why it cannot be read.
std::variant<std::string, std::string> readWholeFile(const fs::path& path) {
    using Result = std::variant<std::string, std::string>;
    auto failure = [&](int error) { return Result(std::in_place_index<1>, describeError(path, error)); };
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
        description = std::get<1>(read);
    }
    reportAndExit(console, "Error occured while reading specification " + singleQuoted(specification.string()) + ":\n  " +
                               description);
}

}  // namespace quorlan
