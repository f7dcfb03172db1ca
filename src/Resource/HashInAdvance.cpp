#include "Resource/HashInAdvance.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Hash.hpp"

namespace quorlan {

namespace {
thread_local FileHashesInAdvance* current = nullptr;
}  // namespace

// Reads the open file through and hashes it; runs on the worker, so it only computes and reads.
struct FileHashesInAdvance::Job final : platform::BackgroundJob {
  int fd = -1;
  std::uint64_t size = 0;
  // Results: the hash, valid when `complete`.
  std::int64_t hash = 0;
  bool complete = false;
  std::uint8_t buffer[65536];

  void run() noexcept override {
    platform::Fnv1Hasher hasher(size);
    std::uint64_t total = 0;
    for (;;) {
      const long n = read(fd, buffer, sizeof buffer);
      if (n < 0) return;
      if (n == 0) break;
      hasher.update(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
      total += static_cast<std::uint64_t>(n);
    }
    hash = hasher.finish();
    complete = total == size;
  }

  ~Job() {
    if (fd >= 0) ::close(fd);
  }
};

FileHashesInAdvance::FileHashesInAdvance(platform::BackgroundWorker& worker,
                                         const std::map<std::string, std::string>& files)
    : worker_(worker), outer_(current) {
  current = this;
  for (const auto& [name, path] : files) {
    if (jobs_.contains(path)) continue;
    // Anything but a regular file (a pipe, a device, a folder) is left to the usual road: opening
    // some of them would wait, or have effects of its own.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    auto job = std::make_unique<Job>();
    job->fd = fd;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) continue;
    job->size = static_cast<std::uint64_t>(info.st_size);
    worker_.submit(*job);
    jobs_.emplace(path, std::move(job));
  }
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
