#include "Resource/HashInAdvance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "Platform/Hash.hpp"

namespace quorlan {

namespace {
thread_local FileHashesInAdvance* current = nullptr;
}  // namespace

// Opens the file, reads it through, hashes it and closes it again, so that at most the files being
// hashed at the moment are open, however many there are.
struct FileHashesInAdvance::Job final : platform::BackgroundJob {
  std::string path;
  // Results: the hash, valid when `complete`.
  std::int64_t hash = 0;
  bool complete = false;

  void run() noexcept override {
    // Anything but a regular file (a pipe, a device, a folder) is left to the usual road: opening
    // some of them would wait, or have effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) hashOpenFile(fd, static_cast<std::uint64_t>(info.st_size));
    ::close(fd);
  }

  void hashOpenFile(int fd, std::uint64_t size) noexcept {
    std::array<std::uint8_t, 65536> buffer;
    platform::Fnv1Hasher hasher(size);
    std::uint64_t total = 0;
    for (;;) {
      const long n = read(fd, buffer.data(), buffer.size());
      if (n < 0) return;
      if (n == 0) break;
      hasher.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      total += static_cast<std::uint64_t>(n);
    }
    hash = hasher.finish();
    complete = total == size;
  }
};

FileHashesInAdvance::FileHashesInAdvance(platform::BackgroundWorker& worker,
                                         const std::map<std::string, std::string>& files)
    : worker_(worker), outer_(current) {
  try {
    for (const auto& [name, path] : files) {
      if (jobs_.contains(path)) continue;
      // The job is in the map before the worker can see it: a failure below leaves nothing that
      // the worker uses unowned.
      auto& job = jobs_[path];
      job = std::make_unique<Job>();
      job->path = path;
      worker_.submit(*job);
    }
  } catch (...) {
    for (auto& [path, job] : jobs_) {
      if (job) worker_.wait(*job);
    }
    throw;
  }
  current = this;
}

FileHashesInAdvance::~FileHashesInAdvance() {
  for (auto& [path, job] : jobs_) worker_.wait(*job);
  current = outer_;
}

std::optional<std::int64_t> FileHashesInAdvance::take(const std::string& path) {
  const auto found = jobs_.find(path);
  if (found == jobs_.end()) return std::nullopt;
  Job& job = *found->second;
  worker_.wait(job);
  if (!job.complete) return std::nullopt;
  return job.hash;
}

std::optional<std::int64_t> hashInAdvance(const std::string& path) {
  if (current == nullptr) return std::nullopt;
  return current->take(path);
}

}  // namespace quorlan
