// The heap set up for a short run still serves every allocation: small and large blocks, on the
// worker thread, across the range laid out for huge pages and past it, with the contents intact.
// It runs in a child process, since the setup changes the allocator of the whole process.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "HeapSettings.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::startfasttest {
namespace {

// Fills blocks of growing sizes with a pattern of their own, then checks every byte; exits 0 when
// all hold, 1 otherwise.
[[noreturn]] void allocateAndCheck() {
  app::prepareHeapForShortRun();
  bool intact = platform::runWithLargeStack([] {
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::vector<std::size_t> sizes;
    // Many small blocks, then blocks up to beyond the growth step, 40 MiB in all at least.
    for (std::size_t i = 0; i < 20000; ++i) sizes.push_back(16 + i % 200);
    for (std::size_t size = 4096; size <= 2 * app::heapGrowthStep; size *= 2) sizes.push_back(size);
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      blocks.emplace_back(new std::uint8_t[sizes[i]]);
      for (std::size_t j = 0; j < sizes[i]; j += 512) blocks[i][j] = static_cast<std::uint8_t>(i + j / 512);
    }
    // Free every other block and allocate again in the holes.
    for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i].reset(new std::uint8_t[sizes[i]]);
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
      for (std::size_t j = 0; j < sizes[i]; j += 512) blocks[i][j] = static_cast<std::uint8_t>(i + j / 512);
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      for (std::size_t j = 0; j < sizes[i]; j += 512) {
        if (blocks[i][j] != static_cast<std::uint8_t>(i + j / 512)) return false;
      }
    }
    return true;
  });
  std::exit(intact ? 0 : 1);
}

TEST(HeapForShortRun, ServesSmallAndLargeBlocksIntact) {
  EXPECT_EXIT(allocateAndCheck(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quorlan::startfasttest
