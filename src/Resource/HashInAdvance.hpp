#pragma once
// Hashing the run's network files on the background worker while the front end runs: a network
// file is hundreds of kilobytes, and its hash (a chain of dependent multiplications) took about
// half a millisecond of every compile's critical path.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Background.hpp"

namespace quorlan {

// Starts hashing each of the files on the worker; registered, for its lifetime, as what
// `generateResourceIntegrityInfo` consults on this thread. A file is open only while it is being
// hashed, so the number of files does not bound the run. Only regular files that open are hashed
// ahead; nothing is reported here, whatever fails: a file whose hash is not ready-made is hashed
// where it always was, with the same errors at the same point.
class FileHashesInAdvance {
public:
  FileHashesInAdvance(platform::BackgroundWorker& worker, const std::map<std::string, std::string>& files);
  // Waits for the hashing still under way.
  ~FileHashesInAdvance();
  FileHashesInAdvance(const FileHashesInAdvance&) = delete;
  FileHashesInAdvance& operator=(const FileHashesInAdvance&) = delete;

  // The hash of the file at `path` (as given), once the worker has it; none when it was not hashed
  // ahead, could not be read whole, or changed size while it was read.
  std::optional<std::int64_t> take(const std::string& path);

  struct Job;

private:
  platform::BackgroundWorker& worker_;
  std::map<std::string, std::unique_ptr<Job>> jobs_;
  FileHashesInAdvance* outer_;
};

// The ready-made hash of the file at `path` from the innermost `FileHashesInAdvance` of this
// thread, if any.
std::optional<std::int64_t> hashInAdvance(const std::string& path);

}  // namespace quorlan
