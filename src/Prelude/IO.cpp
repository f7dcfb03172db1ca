#include "Prelude/IO.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include "Platform/Background.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Failure.hpp"

extern char** environ;

namespace quorlan {

namespace fs = std::filesystem;

void StdIO::writeStdoutLn(std::string_view text) {
    std::string withEnd(text);
    withEnd += '\n';
    writeStdout(withEnd);
}

void StdIO::writeStderrLn(std::string_view text) {
    std::string withEnd(text);
    withEnd += '\n';
    writeStderr(withEnd);
}

namespace {

void writeDirectly(std::FILE* stream, const platform::Doc& doc) {
    std::string out = platform::layoutAsText(doc);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stream);
    std::fflush(stream);
}

std::string quotedName(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

const std::string* lookup(const Environment& environment, std::string_view name) {
    for (const auto& [key, value] : environment) {
        if (key == name) return &value;
    }
    return nullptr;
}

[[noreturn]] void throwSystemError(int error, const fs::path& path, const char* operation) {
    throw fs::filesystem_error(operation, path, std::error_code(error, std::generic_category()));
}

// Creates the last component of the path; an existing folder is fine, anything else in the way
// (or a missing parent) is the operating system's failure.
void createFolderIfMissing(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return;
    int error = errno;
    if (error == EEXIST) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    }
    throwSystemError(error, path, "cannot create directory");
}

}  // namespace

void programOutput(const platform::Doc& doc) { writeDirectly(stdout, doc); }

void fatalError(const platform::Doc& doc) {
    writeDirectly(stderr, doc);
    throw platform::ExitRequest{1};
}

Environment currentEnvironment() {
    Environment environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string_view text(*entry);
        std::size_t equals = text.find('=');
        if (equals == std::string_view::npos) {
            environment.emplace_back(std::string(text), "");
        } else {
            environment.emplace_back(std::string(text.substr(0, equals)),
                                     std::string(text.substr(equals + 1)));
        }
    }
    return environment;
}

fs::path getQuorlanPath() { return getQuorlanPath(currentEnvironment()); }

fs::path getQuorlanPath(const Environment& environment) {
    fs::path path;
    if (const std::string* quorlanPath = lookup(environment, "QUORLAN_PATH")) {
        path = *quorlanPath;
    } else if (const std::string* home = lookup(environment, "HOME")) {
        path = fs::path(*home) / ".quorlan";
    } else {
        std::string names = "[";
        for (std::size_t i = 0; i < environment.size(); ++i) {
            if (i > 0) names += ',';
            names += quotedName(environment[i].first);
        }
        names += ']';
        throw UnrecoverableError(
            "Could not find home directory via path variable HOME. But could find environment "
            "variables: " +
            names);
    }
    createFolderIfMissing(path);
    return path;
}

void removeFileIfExists(const fs::path& path) {
    if (::unlink(path.c_str()) == 0) return;
    int error = errno;
    if (error == ENOENT) return;
    throwSystemError(error, path, "cannot remove file");
}

FileReplacement::FileReplacement(const fs::path& target, bool sync) : target_(target), sync_(sync) {
    // Only makes temporary names unique within the process; the pid separates processes.
    static std::atomic<unsigned long> counter{0};
    std::string temporaryName = ".";
    temporaryName += target.filename().string();
    temporaryName += ".tmp-";
    temporaryName += std::to_string(::getpid());
    temporaryName += "-";
    temporaryName += std::to_string(counter++);
    temporary_ = target.parent_path() / temporaryName;
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throwSystemError(errno, target, "cannot open file for writing");
}

// Writes the vectors at `offset` of the descriptor until all are written; the error number of a
// failure, or 0. Each call writes at its own offset, so that writes to one file are independent of
// each other and of the descriptor's position.
template <class Pwritev>
int writeVectorsAt(int fd, std::vector<iovec>& vectors, std::uint64_t offset, Pwritev&& pwritev) {
    // At most this many vectors per call, well under every system's limit.
    constexpr std::size_t batch = 64;
    std::size_t next = 0;
    while (next < vectors.size()) {
        const auto count = static_cast<int>(std::min(batch, vectors.size() - next));
        const long n = pwritev(fd, vectors.data() + next, count, offset);
        if (n < 0) return static_cast<int>(-n);
        if (n == 0) return EIO;
        offset += static_cast<std::uint64_t>(n);
        // Moves past what was written, whole vectors first.
        auto written = static_cast<std::size_t>(n);
        while (next < vectors.size() && written >= vectors[next].iov_len) written -= vectors[next++].iov_len;
        if (written > 0) {
            vectors[next].iov_base = static_cast<char*>(vectors[next].iov_base) + written;
            vectors[next].iov_len -= written;
        }
    }
    return 0;
}

// A part of the file written on the background worker, at its place in the file; the failure's
// error number is kept for the main thread, which raises it.
struct FileReplacement::BackgroundWrite final : platform::BackgroundJob {
    platform::BackgroundWorker* worker = nullptr;
    int fd = -1;
    std::uint64_t offset = 0;
    std::vector<iovec> vectors;
    int error = 0;

    void run() noexcept override { error = writeVectorsAt(fd, vectors, offset, &platform::BackgroundJob::pwritev); }
};

FileReplacement::~FileReplacement() {
    // The worker may still be writing to the descriptor.
    waitWritten();
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(temporary_.c_str());
}

void FileReplacement::fail(const char* operation, int error) {
    waitWritten();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
    committed_ = true;  // nothing left for the destructor to remove
    throwSystemError(error, target_, operation);
}

void FileReplacement::write(std::string_view contents) { write(std::span<const std::string_view>(&contents, 1)); }

void FileReplacement::write(std::span<const std::string_view> pieces) {
    // After anything still being written in the background.
    settle();
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    std::uint64_t bytes = 0;
    for (std::string_view piece : pieces) {
        if (piece.empty()) continue;
        vectors.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
        bytes += piece.size();
    }
    const int error = writeVectorsAt(fd_, vectors, written_, [](int fd, const iovec* v, int count, std::uint64_t at) {
        for (;;) {
            const ssize_t n = ::pwritev(fd, v, count, static_cast<off_t>(at));
            if (n >= 0) return static_cast<long>(n);
            if (errno != EINTR) return static_cast<long>(-errno);
        }
    });
    if (error != 0) fail("cannot write file", error);
    written_ += bytes;
}

void FileReplacement::writeInBackground(std::span<const std::string_view> pieces) {
    platform::BackgroundWorker* worker = platform::currentBackgroundWorker();
    if (worker == nullptr || !worker->threaded()) {
        write(pieces);
        return;
    }
    // Parts of about a megabyte, each written at its place: a part the worker has not taken up when
    // it is waited for is written by the waiting thread, while the worker writes another.
    constexpr std::size_t partBytes = std::size_t{1} << 20;
    std::unique_ptr<BackgroundWrite> job;
    std::size_t jobBytes = 0;
    auto handOver = [&] {
        if (job && !job->vectors.empty()) {
            // Owned by the list before the worker sees it: should the list fail to grow, the job
            // is destroyed unseen.
            background_.push_back(std::move(job));
            worker->submit(*background_.back());
        }
        job.reset();
        jobBytes = 0;
    };
    for (std::string_view piece : pieces) {
        while (!piece.empty()) {
            if (!job) {
                job = std::make_unique<BackgroundWrite>();
                job->worker = worker;
                job->fd = fd_;
                job->offset = written_;
            }
            const std::size_t take = std::min(piece.size(), partBytes - jobBytes);
            job->vectors.push_back(iovec{const_cast<char*>(piece.data()), take});
            jobBytes += take;
            written_ += take;
            piece.remove_prefix(take);
            if (jobBytes == partBytes) handOver();
        }
    }
    handOver();
}

void FileReplacement::waitWritten() noexcept {
    for (const std::unique_ptr<BackgroundWrite>& job : background_) job->worker->wait(*job);
}

void FileReplacement::settle() {
    waitWritten();
    int error = 0;
    for (const std::unique_ptr<BackgroundWrite>& job : background_) {
        if (job->error != 0) {
            error = job->error;
            break;
        }
    }
    background_.clear();
    if (error != 0) fail("cannot write file", error);
}

void FileReplacement::closeUntilCommit() noexcept {
    if (fd_ < 0) return;
    waitWritten();
    for (const std::unique_ptr<BackgroundWrite>& job : background_) {
        if (job->error != 0) {
            closeFailure_ = "cannot write file";
            closeError_ = job->error;
            break;
        }
    }
    background_.clear();
    if (closeFailure_ == nullptr && sync_ && ::fsync(fd_) != 0) {
        closeFailure_ = "cannot write file";
        closeError_ = errno;
    }
    if (::close(fd_) != 0 && closeFailure_ == nullptr) {
        closeFailure_ = "cannot close file";
        closeError_ = errno;
    }
    fd_ = -1;
}

void FileReplacement::commit() {
    settle();
    if (closeFailure_ != nullptr) fail(closeFailure_, closeError_);
    if (fd_ >= 0) {
        if (sync_ && ::fsync(fd_) != 0) fail("cannot write file", errno);
        int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail("cannot close file", errno);
    }
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) fail("cannot replace file", errno);
    committed_ = true;
}

void replaceFile(const fs::path& target, std::string_view contents, bool sync) {
    FileReplacement file(target, sync);
    file.write(contents);
    file.commit();
}

}  // namespace quorlan
