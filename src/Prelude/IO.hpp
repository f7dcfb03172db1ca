#pragma once

// The system's contact surface with the process: the console interface through which every pass
// writes, the two direct whole-document printers, the home folder, tolerant file removal, the
// description of generated file formats and the fixed file-name extensions.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Doc.hpp"
#include "Prelude/Version.hpp"

namespace quorlan {

// The console, supplied by the host that calls the entry; the system holds no implementation of
// its own for the bare process. Passed by reference to everything that writes to the console.
class StdIO {
public:
    virtual ~StdIO() = default;

    virtual void writeStdout(std::string_view text) = 0;
    virtual void writeStderr(std::string_view text) = 0;
    // The text and one line feed; by default through writeStdout / writeStderr.
    virtual void writeStdoutLn(std::string_view text);
    virtual void writeStderrLn(std::string_view text);
    // Whether standard output is an interactive terminal, where a progress bar may redraw itself.
    virtual bool stdoutIsTerminal() const { return false; }
};

// Lays the document out (80 columns, ribbon 1.0) and writes it with a line end directly to the
// process's standard output, not through the console.
void programOutput(const platform::Doc& doc);

// Lays the document out, writes it with a line end directly to the process's standard error and
// ends the run with failure code 1 (an exit request).
[[noreturn]] void fatalError(const platform::Doc& doc);

// Environment variables in the order the environment lists them.
using Environment = std::vector<std::pair<std::string, std::string>>;

// The environment of the process.
Environment currentEnvironment();

// The home folder: QUORLAN_PATH when set (even to an empty text), else HOME joined with
// ".quorlan". The folder is created when missing (only the last component; a missing parent is the
// operating system's failure). With neither variable set: an UnrecoverableError listing the names
// of the environment's variables.
std::filesystem::path getQuorlanPath();
std::filesystem::path getQuorlanPath(const Environment& environment);

// Deletes the file at the path; a path that names nothing is no error. Any other failure (a folder
// at the path, permissions) is thrown as std::filesystem::filesystem_error with the path.
void removeFileIfExists(const std::filesystem::path& path);

// Writes the contents to a temporary file in the target's folder and renames it over the target,
// so that the target holds either its previous contents or all of the new ones, never a part. The
// temporary file is named "." + the target's name + ".tmp-<pid>-<counter>" and is removed whenever
// the write fails. With `sync`, the data reaches the disk before the rename. A failure throws
// std::filesystem::filesystem_error naming the target, never the temporary file.
void replaceFile(const std::filesystem::path& target, std::string_view contents, bool sync);

// replaceFile for contents produced piece by piece: the temporary file is opened at construction,
// takes each `write`, and replaces the target at `commit`. Destroyed without a commit (a failure,
// an exception while producing the contents), it removes the temporary file and leaves the target
// as it was. Failures throw as replaceFile's do.
class FileReplacement {
public:
    FileReplacement(const std::filesystem::path& target, bool sync);
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    void write(std::string_view contents);
    // The pieces one after another, with as few system calls as the system allows.
    void write(std::span<const std::string_view> pieces);
    // `write`, done on the run's background worker (`platform::currentBackgroundWorker`) while the
    // caller goes on, or at once where there is none. The pieces' texts (not the list) must stay
    // unchanged until `settle` or `waitWritten` has returned. Each list goes where it belongs in
    // the file, after the ones before, whatever order the writes happen in.
    void writeInBackground(std::span<const std::string_view> pieces);
    // Waits for the lists being written in the background and raises the first failure among
    // them, as `write` would have raised it.
    void settle();
    // Waits for the lists being written in the background; a failure is raised later, by `settle`
    // or `commit`.
    void waitWritten() noexcept;
    // Waits for the lists being written in the background and closes the file, which `commit`
    // then renames over the target; a failure is kept and raised by `commit`. A file waiting so for
    // its commit holds no descriptor. Nothing more may be written to it.
    void closeUntilCommit() noexcept;
    // Settles, then replaces the target.
    void commit();

    struct BackgroundWrite;

private:
    [[noreturn]] void fail(const char* operation, int error);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool sync_;
    int fd_ = -1;
    // The bytes handed over so far: where the next ones go in the file.
    std::uint64_t written_ = 0;
    bool committed_ = false;
    // A failure kept by `closeUntilCommit`: the operation and its error number.
    const char* closeFailure_ = nullptr;
    int closeError_ = 0;
    std::vector<std::unique_ptr<BackgroundWrite>> background_;
};

// How a header line becomes a comment of a generated file format.
struct LineComment {
    platform::Doc token;  // the token that starts a line comment
};
struct BlockComment {
    platform::Doc open;
    platform::Doc close;
};
using CommentStyle = std::variant<LineComment, BlockComment>;

// A file format that the system generates for an outside tool.
struct ExternalOutputFormat {
    platform::Doc formatName;
    std::optional<Version> formatVersion;
    CommentStyle commentStyle;
    bool emptyLines;  // whether an empty line may separate the header from the content
};

inline constexpr std::string_view specificationFileExtension = ".qlx";
inline constexpr std::string_view quorlanObjectFileExtension = ".qlxo";
inline constexpr std::string_view quorlanLibraryExtension = ".qlxlib";
inline constexpr std::string_view specificationCacheIndexFileExtension = ".qlx-cache-index";
inline constexpr std::string_view propertyVerificationPlanFileExtension = ".qlx-plan";
inline constexpr std::string_view propertyVerificationResultFileExtension = ".qlx-result";

}  // namespace quorlan
