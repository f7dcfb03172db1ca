/*
 * Keeps libraries installed as files in a store and gives back the path of a library's text. A
 * lookup reads the information file, decodes its JSON and compares the recorded version with the
 * one the program carries. Any failure on that path counts as "not installed" and leads to a fresh
 * install, so a damaged record repairs itself on the next lookup.
 */
#include "Libraries/Library.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "Platform/Json.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

namespace fs = std::filesystem;
using platform::Doc;
using platform::text;

fs::path getLibraryPath(std::string_view libraryName) { return getQuorlanPath() / "libraries" / libraryName; }

fs::path getLibraryInfoFile(const fs::path& libraryFolder) { return libraryFolder / quorlanLibraryExtension; }

// The name occurs twice in the full path: library "std" lies in the folder "std" as "std.qlx".
fs::path getLibraryContentFile(const fs::path& libraryFolder, std::string_view libraryName) {
    return libraryFolder / (std::string(libraryName) + std::string(specificationFileExtension));
}

std::string libraryInfoFileContents(const LibraryInfo& info) {
    platform::Json json = platform::Json::object({
        {"libraryName", platform::Json::string(info.libraryName)},
        {"libraryVersion", platform::Json::string(info.libraryVersion)},
    });
    return platform::writeJson(json, platform::libraryInfoJSONConfig);
}

std::optional<LibraryInfo> decodeLibraryInfo(const std::string& contents) {
    platform::Json json;
    try {
        json = platform::parseJson(contents);
    } catch (const platform::JsonError&) {
        // Malformed JSON becomes an empty result, which the caller treats as a reason to install
        // again; exceptions of other kinds pass through.
        return std::nullopt;
    }
    const platform::Json* name = json.find("libraryName");
    const platform::Json* version = json.find("libraryVersion");
    // The null tests come first, since the kinds are read through the pointers. A version written
    // as the number 3 instead of "3" is refused here, before `asString` is called on it.
    if (name == nullptr || version == nullptr || name->kind() != platform::JsonKind::String ||
        version->kind() != platform::JsonKind::String) {
        return std::nullopt;
    }
    return LibraryInfo{name->asString(), version->asString()};
}

namespace {

// The whole file, or nothing when it cannot be opened or read (a folder included).
std::optional<std::string> readWholeFile(const fs::path& path) {
    // `O_CLOEXEC` keeps the descriptor from leaking into a program that another thread might start
    // meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string contents;
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is simply repeated. Any other error discards what was
            // gathered, so a partial text is never returned.
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        // Zero bytes mean the end of the file. An empty file therefore yields an empty string,
        // which is distinct from the empty optional of a failed read.
        if (n == 0) break;
        // The count is passed because the buffer has no terminator and a read may fill less than
        // all of it.
        contents.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return contents;
}

Doc quoted(const std::string& s) { return text("'" + s + "'"); }

// Whether the store holds an up-to-date installation, with the decision logged.
bool isInstalledAndUpToDate(Logger& logger, const Library& library, const fs::path& folder, const fs::path& infoFile) {
    const std::string& name = library.libraryInfo.libraryName;
    const std::string& version = library.libraryInfo.libraryVersion;
    // Messages are passed as callables, so building their text is left to `logDebugM`.
    auto log = [&](auto makeMessage) { logDebugM(logger, LoggingLevel::MaxDetail, makeMessage); };

    std::optional<std::string> contents = readWholeFile(infoFile);
    if (!contents) {
        log([&] { return text("Unable to find or read") + platform::space() + quoted(infoFile.string()); });
        return false;
    }
    std::optional<LibraryInfo> installed = decodeLibraryInfo(*contents);
    if (!installed) {
        log([&] { return text("Unable to decode contents of") + platform::space() + quoted(infoFile.string()); });
        return false;
    }
    // Versions are compared as plain text for equality, not by order: a store holding a newer
    // version than the program's is overwritten too.
    if (installed->libraryVersion != version) {
        log([&] {
            return text("Installed version of") + platform::space() + quoted(name) + platform::space() +
                   text("(" + installed->libraryVersion + ")") + platform::space() +
                   text("does not match latest version") + platform::space() + text("(" + version + ")");
        });
        return false;
    }
    log([&] {
        return text("Found up-to-date installed version of") + platform::space() + quoted(name) + platform::space() +
               text("at") + platform::space() + quoted(folder.string());
    });
    return true;
}

}  // namespace

fs::path findLibraryContentFile(Logger& logger, const Library& library) {
    const std::string& name = library.libraryInfo.libraryName;
    fs::path folder = getLibraryPath(name);
    fs::path infoFile = getLibraryInfoFile(folder);
    fs::path contentFile = getLibraryContentFile(folder, name);
    if (!isInstalledAndUpToDate(logger, library, folder, infoFile)) {
        logDebugM(logger, LoggingLevel::MaxDetail,
                  [&] { return text("Installing library") + platform::space() + quoted(name); });
        // Creates missing parent folders as well, and accepts a folder that already exists, as it
        // does when a version is replaced.
        fs::create_directories(folder);
        // The text first: the information file vouches for it, so it is written last.
        replaceFile(contentFile, library.libraryContent, true);
        replaceFile(infoFile, libraryInfoFileContents(library.libraryInfo), true);
    }
    return contentFile;
}

}  // namespace quorlan
