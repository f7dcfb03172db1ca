#pragma once

// Libraries and the library store: each library lies as an ordinary specification text in its
// own folder under the home folder, beside an information file that records which version of it
// is installed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quorlan {

class Logger;

// The identity of a library; its name is also that of its folder and text file in the store.
struct LibraryInfo {
    std::string libraryName;
    std::string libraryVersion;
    friend bool operator==(const LibraryInfo&, const LibraryInfo&) = default;
};

// A library as the program carries it: its identity and its whole text.
struct Library {
    LibraryInfo libraryInfo;
    std::string libraryContent;
};

// <home>/libraries/<name>. Asks for the home folder on every call.
std::filesystem::path getLibraryPath(std::string_view libraryName);

// <folder>/.qlxlib
std::filesystem::path getLibraryInfoFile(const std::filesystem::path& libraryFolder);

// <folder>/<name>.qlx
std::filesystem::path getLibraryContentFile(const std::filesystem::path& libraryFolder, std::string_view libraryName);

// The record of an information file's text: one JSON value whose two members hold strings (other
// members are ignored), or nothing when the text is not that.
std::optional<LibraryInfo> decodeLibraryInfo(const std::string& contents);

// The exact bytes of the information file: four-space indentation, keys ascending, no final
// newline.
std::string libraryInfoFileContents(const LibraryInfo& info);

// The path of the library's text in the store, after installing the library when the store holds
// no up-to-date installation: when the information file cannot be read, does not decode, or
// records another version. The text is written before the information file, each through a
// temporary file in the library folder renamed over its target, so an interrupted install never
// leaves an information file that vouches for a missing or partial text. Decisions are logged at
// MaxDetail. A failure to create the folder or write a file throws
// std::filesystem::filesystem_error; a home folder that cannot be found fails as getQuorlanPath
// does.
std::filesystem::path findLibraryContentFile(Logger& logger, const Library& library);

}  // namespace quorlan
