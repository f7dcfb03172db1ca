#pragma once

// The pieces of the verify mode: choosing between a specification file and a compiled folder,
// locating the verifier, splitting the user's verifier arguments and the temporary folder that a
// run without a cache folder compiles into.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorlan {

class StdIO;
struct LoggingSettings;
struct CompileOptions;
struct VerifierSettings;
struct VerifyOptions;

enum class VerifyRoad {
    // A folder holding a cache index: verified as it is.
    Folder,
    // A path ending in ".qlx": compiled first.
    File,
    // Neither.
    Invalid,
};

// A folder road when the path holds a cache index (a file, not a folder); otherwise a file road
// when its extension is exactly ".qlx"; otherwise invalid. Whether a specification file exists is
// not looked at.
VerifyRoad chooseVerifyRoad(const std::string& specification);

// The last dot-suffix of the path's final component, dot included: ".qlx" for "a/b.qlx" and for
// ".qlx" itself; empty without a dot and for a path ending in "/".
std::string_view pathExtension(std::string_view path);

// The words of the text, split at runs of white space (ASCII blanks, U+00A0 and the other Unicode
// space separators). No quoting: a word can never hold a blank. An empty or all-blank text gives
// no words.
std::vector<std::string> splitVerifierArgs(std::string_view text);

// The first "<entry>/<name>" along the colon-separated search path that is a regular file (after
// following links) that we may execute. An empty entry stands for the current folder. The path is
// returned as built, so a relative entry gives a relative path. No search path, or an empty one,
// finds nothing.
std::optional<std::string> searchExecutable(std::string_view name, const char* searchPath);

// The absolute form of the path against the current folder, with "." components and repeated
// separators dropped; ".." is kept, since links may make it mean something else than its parent.
std::string absoluteLocation(const std::string& location);

// A fresh folder "specification<unique>" in $TMPDIR (/tmp when unset or empty), removed with
// everything in it when the object goes away, however that happens. Removal follows no link and
// never throws; its failure is ignored. Failing to create the folder throws
// std::filesystem::filesystem_error with the operating system's reason.
class TemporaryVerificationFolder {
public:
    TemporaryVerificationFolder();
    ~TemporaryVerificationFolder();
    TemporaryVerificationFolder(const TemporaryVerificationFolder&) = delete;
    TemporaryVerificationFolder& operator=(const TemporaryVerificationFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What the verify mode calls: the compile mode and the verification runner. Tests replace them.
struct VerifyServices {
    std::function<void(StdIO&, const LoggingSettings&, const CompileOptions&)> compile;
    std::function<void(StdIO&, const LoggingSettings&, const VerifierSettings&, const std::filesystem::path&)> run;
};

// The verify mode with the given services.
void verifyWith(StdIO& console, const LoggingSettings& settings, const VerifyOptions& options,
                const VerifyServices& services);

}  // namespace quorlan
