// Jobs handed to the background worker while allocations fail: an allocation made at any point of
// handing jobs over may fail, and the failure comes back as std::bad_alloc with every job the
// worker saw still owned until it has run. Each step fails the n-th allocation of the calling
// thread once, for every n until the step runs through; run under AddressSanitizer, a job freed
// while the worker used it is reported there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Background.hpp"
#include "Prelude/IO.hpp"
#include "Resource/HashInAdvance.hpp"

namespace {

// Allocations of this thread left before the one that fails; negative: none fails.
thread_local long allocationsBeforeFailure = -1;

void* allocate(std::size_t size) {
  if (allocationsBeforeFailure == 0) {
    allocationsBeforeFailure = -1;
    throw std::bad_alloc();
  }
  if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

// Kept out of line: inlined, the compiler would see blocks from `new` passed to `free`.
[[gnu::noinline]] void* operator new(std::size_t size) { return allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return allocate(size); }
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace quorlan::handovertest {
namespace {

namespace fs = std::filesystem;

class Folder {
public:
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "quorlan-hand-over-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Runs `step` with the n-th allocation failing, for n = 0, 1, ... until a run sees no failure;
// then, with every allocation served, `succeeded` checks the state after a run that threw nothing
// and `failed` the state after a failure. Returns the number of failures seen.
template <class Step, class Succeeded, class Failed>
int failEachAllocation(Step step, Succeeded succeeded, Failed failed) {
  int failures = 0;
  for (long n = 0;; ++n) {
    allocationsBeforeFailure = n;
    bool threw = false;
    try {
      step();
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    const bool reached = allocationsBeforeFailure < 0;
    allocationsBeforeFailure = -1;
    if (threw) {
      ++failures;
      failed();
    } else {
      succeeded();
      if (!reached) return failures;
    }
  }
}

TEST(HandOver, NetworkHashesStartedWhileAllocationsFail) {
  Folder folder;
  std::map<std::string, std::string> files;
  for (char name = 'a'; name < 'g'; ++name) {
    const fs::path path = folder.path() / std::string(4, name);
    std::ofstream(path, std::ios::binary) << std::string(200000 + static_cast<std::size_t>(name), name);
    files[std::string(1, name)] = path.string();
  }
  platform::BackgroundWorker worker;
  ASSERT_TRUE(worker.threaded());
  std::map<std::string, std::int64_t> expected;
  {
    FileHashesInAdvance hashes(worker, files);
    for (const auto& [name, path] : files) expected[path] = hashes.take(path).value();
  }
  std::map<std::string, std::optional<std::int64_t>> taken;
  const int failures = failEachAllocation(
      [&] {
        FileHashesInAdvance hashes(worker, files);
        for (const auto& [name, path] : files) taken[path] = hashes.take(path);
      },
      [&] {
        for (const auto& [path, hash] : taken) EXPECT_EQ(hash, expected[path]);
      },
      [&] { EXPECT_FALSE(hashInAdvance(files.begin()->second)); });
  EXPECT_GT(failures, 6);
}

TEST(HandOver, BackgroundWritesHandedOverWhileAllocationsFail) {
  Folder folder;
  const fs::path target = folder.path() / "plan.json";
  replaceFile(target, "old", false);
  platform::BackgroundWorker worker;
  ASSERT_TRUE(worker.threaded());
  platform::BackgroundScope scope(worker);
  // Several parts of about a megabyte each.
  const std::string big(3 << 20, 'x');
  const std::string small(1000, 'y');
  const std::string_view pieces[] = {small, big, small, big};
  const int failures = failEachAllocation(
      [&] {
        FileReplacement file(target, false);
        file.writeInBackground(pieces);
        file.writeInBackground(pieces);
        file.commit();
      },
      [&] {
        EXPECT_EQ(readFile(target).size(), 2 * (2 * small.size() + 2 * big.size()));
        replaceFile(target, "old", false);
      },
      [&] {
        EXPECT_EQ(readFile(target), "old");
        EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"plan.json"});
      });
  EXPECT_GT(failures, 8);
}

}  // namespace
}  // namespace quorlan::handovertest
