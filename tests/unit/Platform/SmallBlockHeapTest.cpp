// The small-block allocator: every size gets a block of its own that holds it, aligned for any
// type; freed blocks are reused; blocks from malloc pass through; and threads allocate and free at
// once, also blocks that another thread allocated, without losing or sharing a block.

#include "Platform/SmallBlockHeap.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quorlan::allocfasttest {
namespace {

using platform::smallBlockAllocate;
using platform::smallBlockAllocateAligned;
using platform::smallBlockCapacity;
using platform::smallBlockFree;
using platform::smallBlockLimit;
using platform::smallBlockOwns;
using platform::smallBlockReallocate;

bool alignedTo(const void* block, std::size_t alignment) {
  return reinterpret_cast<std::uintptr_t>(block) % alignment == 0;
}

// A block filled with a byte of its own, checked before it is freed.
struct Filled {
  unsigned char* block;
  std::size_t size;
  unsigned char mark;

  bool intact() const {
    return std::all_of(block, block + size, [&](unsigned char byte) { return byte == mark; });
  }
};

Filled allocateFilled(std::size_t size, unsigned char mark) {
  auto* block = static_cast<unsigned char*>(smallBlockAllocate(size));
  if (block != nullptr) std::memset(block, mark, size);
  return {block, size, mark};
}

// Allocates and frees blocks of mixed sizes in rounds, keeping a changing set alive, and checks
// that no live block was overwritten. Returns the number of blocks found damaged or missing.
std::size_t churn(unsigned seed, std::size_t rounds) {
  std::vector<Filled> live;
  std::size_t damaged = 0;
  unsigned state = seed;
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (std::size_t i = 0; i < rounds; ++i) {
    std::size_t size = next() % 600;
    Filled filled = allocateFilled(size, static_cast<unsigned char>(next() >> 8));
    if (filled.block == nullptr) ++damaged;
    else live.push_back(filled);
    if (live.size() > 500 || next() % 3 == 0) {
      std::size_t victim = next() % live.size();
      if (!live[victim].intact()) ++damaged;
      smallBlockFree(live[victim].block);
      live[victim] = live.back();
      live.pop_back();
    }
  }
  for (const Filled& filled : live) {
    if (!filled.intact()) ++damaged;
    smallBlockFree(filled.block);
  }
  return damaged;
}

TEST(SmallBlockHeap, EverySizeGetsAnAlignedBlockThatHoldsIt) {
  const std::size_t sizes[] = {0,   1,   8,   15,  16,  17,  48,  100, 128, 129,
                               200, 255, 256, 257, 448, 511, 512, 513, 4096, 100000};
  std::vector<Filled> blocks;
  for (int copy = 0; copy < 50; ++copy) {
    for (std::size_t size : sizes) {
      SCOPED_TRACE(size);
      Filled filled = allocateFilled(size, static_cast<unsigned char>(blocks.size()));
      ASSERT_NE(filled.block, nullptr);
      EXPECT_TRUE(alignedTo(filled.block, alignof(std::max_align_t)));
      EXPECT_EQ(smallBlockOwns(filled.block), size <= smallBlockLimit);
      if (size <= smallBlockLimit) {
        EXPECT_GE(smallBlockCapacity(filled.block), std::max<std::size_t>(size, 1));
        EXPECT_LE(smallBlockCapacity(filled.block), std::max<std::size_t>(16, size + size / 4 + 16));
      }
      blocks.push_back(filled);
    }
  }
  // All live at once, so any two blocks that overlap show as a damaged fill.
  std::set<unsigned char*> distinct;
  for (const Filled& filled : blocks) {
    EXPECT_TRUE(filled.intact()) << filled.size;
    distinct.insert(filled.block);
  }
  EXPECT_EQ(distinct.size(), blocks.size());
  for (const Filled& filled : blocks) smallBlockFree(filled.block);
}

TEST(SmallBlockHeap, OverAlignedRequestsAreAlignedAndFreedLikeOthers) {
  for (std::size_t alignment : {std::size_t{1}, std::size_t{8}, alignof(std::max_align_t),
                                std::size_t{32}, std::size_t{64}, std::size_t{4096}}) {
    for (std::size_t size : {std::size_t{0}, std::size_t{24}, std::size_t{700}}) {
      void* block = smallBlockAllocateAligned(size, alignment);
      ASSERT_NE(block, nullptr);
      EXPECT_TRUE(alignedTo(block, std::max(alignment, alignof(std::max_align_t))))
          << alignment << " " << size;
      std::memset(block, 0xAB, size);
      smallBlockFree(block);
    }
  }
}

TEST(SmallBlockHeap, AFreedBlockIsReusedForItsClassOnly) {
  void* first = smallBlockAllocate(40);
  smallBlockFree(first);
  // The same class (33 to 48 bytes) takes it back; no other class does.
  void* larger = smallBlockAllocate(200);
  void* again = smallBlockAllocate(48);
  EXPECT_NE(larger, first);
  EXPECT_EQ(again, first);
  smallBlockFree(again);
  smallBlockFree(larger);
}

TEST(SmallBlockHeap, BlocksFromMallocAndNullPassThrough) {
  void* fromMalloc = std::malloc(24);
  ASSERT_NE(fromMalloc, nullptr);
  EXPECT_FALSE(smallBlockOwns(fromMalloc));
  int onStack = 0;
  EXPECT_FALSE(smallBlockOwns(&onStack));
  EXPECT_FALSE(smallBlockOwns(nullptr));
  smallBlockFree(fromMalloc);
  smallBlockFree(nullptr);
}

TEST(SmallBlockHeap, ReallocationKeepsTheContents) {
  struct Case {
    std::size_t from;
    std::size_t to;
    bool fromMalloc;
  };
  const Case cases[] = {
      {20, 30, false},   // same class: the block stays
      {20, 300, false},  // to a larger class
      {300, 20, false},  // to a smaller class
      {100, 5000, false},  // to malloc
      {5000, 100, true},   // from malloc to a class
      {5000, 9000, true},  // malloc to malloc
      {16, 16, true},      // a small block that malloc gave
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
    auto* block = static_cast<unsigned char*>(c.fromMalloc ? std::malloc(c.from) : smallBlockAllocate(c.from));
    ASSERT_NE(block, nullptr);
    for (std::size_t i = 0; i < c.from; ++i) block[i] = static_cast<unsigned char>(i * 7);
    auto before = reinterpret_cast<std::uintptr_t>(block);
    auto* moved = static_cast<unsigned char*>(smallBlockReallocate(block, c.from, c.to));
    ASSERT_NE(moved, nullptr);
    if (c.from == 20 && c.to == 30) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(moved), before);
    }
    EXPECT_EQ(smallBlockOwns(moved), c.to <= smallBlockLimit);
    for (std::size_t i = 0; i < std::min(c.from, c.to); ++i) {
      ASSERT_EQ(moved[i], static_cast<unsigned char>(i * 7)) << i;
    }
    std::memset(moved, 1, c.to);
    smallBlockFree(moved);
  }
  void* fresh = smallBlockReallocate(nullptr, 0, 64);
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(smallBlockOwns(fresh));
  smallBlockFree(fresh);
}

TEST(SmallBlockHeap, ThreadsAllocateAndFreeAtOnce) {
  std::vector<std::size_t> damaged(6);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < damaged.size(); ++i) {
    threads.emplace_back([&damaged, i] { damaged[i] = churn(i + 1, 60000); });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t count : damaged) EXPECT_EQ(count, 0u);
}

TEST(SmallBlockHeap, BlocksFreedOnAnotherThreadAreReusedIntact) {
  // One thread allocates, another frees them (more than a thread keeps of the larger classes, so
  // they also pass to the shared lists), over and over; then both go on churning, so blocks that
  // went through the other thread's lists are handed out again.
  constexpr std::size_t perRound = 20000;
  std::size_t damaged = 0;
  for (int round = 0; round < 5; ++round) {
    std::vector<Filled> made;
    std::thread maker([&] {
      for (std::size_t i = 0; i < perRound; ++i) {
        made.push_back(allocateFilled(8 + (i * 37) % 500, static_cast<unsigned char>(i)));
      }
    });
    maker.join();
    std::thread freer([&] {
      for (const Filled& filled : made) {
        if (!filled.intact()) ++damaged;
        smallBlockFree(filled.block);
      }
      damaged += churn(100 + round, 5000);
    });
    freer.join();
    damaged += churn(200 + round, 5000);
  }
  EXPECT_EQ(damaged, 0u);
}

TEST(SmallBlockHeap, AnEndedThreadsBlocksServeLaterThreads) {
  // A class no other test uses much (385 to 448 bytes): what a thread freed and still held when it
  // ended is handed to the next thread that asks, rather than left unused.
  std::set<void*> freedByFirst;
  std::thread first([&] {
    std::vector<void*> blocks;
    for (int i = 0; i < 100; ++i) blocks.push_back(smallBlockAllocate(440));
    for (void* block : blocks) smallBlockFree(block);
    freedByFirst.insert(blocks.begin(), blocks.end());
  });
  first.join();
  void* reused = nullptr;
  std::thread second([&] {
    reused = smallBlockAllocate(400);
    smallBlockFree(reused);
  });
  second.join();
  EXPECT_TRUE(freedByFirst.count(reused) == 1);
}

}  // namespace
}  // namespace quorlan::allocfasttest

namespace quorlan::growthtest {
namespace {

using platform::smallBlockAllocate;
using platform::smallBlockFree;

constexpr std::size_t spanBytes = std::size_t{1} << 16;

std::uintptr_t spanOf(const void* block) { return reinterpret_cast<std::uintptr_t>(block) / spanBytes; }

// What a round of `FreedBlocksComeBackSpanBySpan` saw.
struct Reuse {
  bool sameBlocks = false;
  std::size_t spanChanges = 0;
  std::size_t outOfOrder = 0;
};

constexpr std::size_t blockSize = 500;  // 497 to 512 bytes: 128 blocks a span
constexpr std::size_t perSpan = spanBytes / 512;

// Takes four spans' worth of blocks, frees all but every `keepEvery`-th (none kept for 0) in a
// shuffled order, allocates as many again and frees those; the kept blocks join `held`.
Reuse reuseAfterScatteredFrees(std::size_t keepEvery, std::vector<void*>& held) {
  Reuse seen;
  std::vector<void*> freed;
  void* last = nullptr;
  for (std::size_t i = 0; i < 4 * perSpan; ++i) {
    last = smallBlockAllocate(blockSize);
    if (keepEvery != 0 && i % keepEvery == 0) held.push_back(last);
    else freed.push_back(last);
  }
  std::vector<void*> shuffled = freed;
  unsigned state = 7;
  for (std::size_t i = shuffled.size() - 1; i > 0; --i) {
    state = state * 1103515245u + 12345u;
    std::swap(shuffled[i], shuffled[(state >> 8) % (i + 1)]);
  }
  for (void* block : shuffled) smallBlockFree(block);

  std::vector<void*> again;
  for (std::size_t i = 0; i < freed.size(); ++i) again.push_back(smallBlockAllocate(blockSize));
  seen.sameBlocks = std::set<void*>(freed.begin(), freed.end()) == std::set<void*>(again.begin(), again.end());
  for (std::size_t i = 1; i < again.size(); ++i) {
    if (spanOf(again[i]) != spanOf(again[i - 1])) ++seen.spanChanges;
    // The span allocated from last takes its freed blocks back as they came; the others in order.
    else if (spanOf(again[i]) != spanOf(last) && again[i] < again[i - 1]) ++seen.outOfOrder;
  }
  for (void* block : again) smallBlockFree(block);
  return seen;
}

TEST(SmallBlockHeap, FreedBlocksComeBackSpanBySpan) {
  // Blocks freed in a scattered order must not be handed out again in that order, a block here and
  // the next one far away: each span's freed blocks are used before the next span's, in address
  // order, whether the whole span was freed (it is carved again) or some of its blocks live on.
  // On a thread of its own, which first takes blocks until it carves fresh spans, so that blocks
  // that other tests left are out of the way.
  std::vector<Reuse> rounds;
  std::thread worker([&] {
    std::vector<void*> held;
    // Until a whole span has come out in address order from its start.
    std::size_t ascending = 0;
    while (ascending < perSpan) {
      void* block = smallBlockAllocate(blockSize);
      if (block == nullptr) return;
      auto address = reinterpret_cast<std::uintptr_t>(block);
      if (address % spanBytes == 0) ascending = 1;
      else if (ascending > 0 && address == reinterpret_cast<std::uintptr_t>(held.back()) + 512) ++ascending;
      else ascending = 0;
      held.push_back(block);
    }
    for (std::size_t keepEvery : {std::size_t{0}, std::size_t{5}}) {
      rounds.push_back(reuseAfterScatteredFrees(keepEvery, held));
    }
    for (void* block : held) smallBlockFree(block);
  });
  worker.join();
  ASSERT_EQ(rounds.size(), 2u);
  for (const Reuse& seen : rounds) {
    EXPECT_TRUE(seen.sameBlocks);
    EXPECT_LT(seen.spanChanges, 4u);
    EXPECT_EQ(seen.outOfOrder, 0u);
  }
}

}  // namespace
}  // namespace quorlan::growthtest

// The allocator in a process of its own (this program run again with one test selected), so that
// the range is reserved, or refused, from the start: with the address space limited below the
// range's size, small blocks come from malloc and still work on several threads; and phases of
// different block sizes, each freed before the next, keep the memory of one phase resident, since
// an empty span serves any class again.
namespace quorlan::childtest {
namespace {

using platform::smallBlockAllocate;
using platform::smallBlockFree;
using platform::smallBlockOwns;
using platform::smallBlockReallocate;

constexpr const char* childVariable = "QUORLAN_SMALL_BLOCK_CHILD";

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif

// Runs this program again with only `test` selected and the child's variable set; its exit status.
int runInChild(const std::string& test) {
  std::string filter = "--gtest_filter=SmallBlockHeapChild." + test;
  std::string program = "/proc/self/exe";
  std::vector<char*> argv{program.data(), filter.data(), nullptr};
  std::vector<std::string> environment{std::string(childVariable) + "=1"};
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool inChild() { return std::getenv(childVariable) != nullptr; }

// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in kB.
std::size_t statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key, 0) == 0) return std::stoul(line.substr(key.size()));
  }
  return 0;
}

TEST(SmallBlockHeapChild, WithoutTheReservation) {
  if (!inChild()) GTEST_SKIP() << "run by SmallBlockHeap.FallsBackToMallocWithoutTheReservation";
  // Room for the process as it is and a gigabyte more, far below the 32 GiB range.
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = statusKilobytes("VmSize:") * 1024 + (std::size_t{1} << 30);
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
  std::vector<std::size_t> damaged(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < damaged.size(); ++t) {
    threads.emplace_back([&damaged, t] {
      std::vector<unsigned char*> blocks;
      for (std::size_t i = 0; i < 20000; ++i) {
        const std::size_t size = 1 + (i * 37 + t) % 512;
        auto* block = static_cast<unsigned char*>(smallBlockAllocate(size));
        if (block == nullptr || smallBlockOwns(block)) {
          ++damaged[t];
          continue;
        }
        std::memset(block, static_cast<int>(i & 0xff), size);
        blocks.push_back(block);
      }
      for (std::size_t i = 0; i < blocks.size(); i += 2) {
        const unsigned char first = blocks[i][0];
        auto* moved = static_cast<unsigned char*>(smallBlockReallocate(blocks[i], 1, 300));
        if (moved == nullptr || moved[0] != first) ++damaged[t];
        blocks[i] = moved;
      }
      for (unsigned char* block : blocks) smallBlockFree(block);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t count : damaged) EXPECT_EQ(count, 0u);
}

TEST(SmallBlockHeap, FallsBackToMallocWithoutTheReservation) {
  if (instrumented) GTEST_SKIP() << "the sanitizers' own reservations need the address space";
  EXPECT_EQ(runInChild("WithoutTheReservation"), 0);
}

TEST(SmallBlockHeapChild, PhasesOfSizes) {
  if (!inChild()) GTEST_SKIP() << "run by SmallBlockHeap.PhasesOfDifferentSizesReuseTheSameMemory";
  // Each phase takes 32 MB in blocks of one class and frees them all before the next phase.
  constexpr std::size_t phaseBytes = std::size_t{32} << 20;
  const std::size_t sizes[] = {16, 32, 48, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512};
  std::vector<void*> blocks;
  blocks.reserve(phaseBytes / 16);
  const std::size_t before = statusKilobytes("VmRSS:");
  for (std::size_t size : sizes) {
    for (std::size_t i = 0; i < phaseBytes / size; ++i) {
      void* block = smallBlockAllocate(size);
      ASSERT_NE(block, nullptr);
      static_cast<char*>(block)[0] = 1;
      blocks.push_back(block);
    }
    for (void* block : blocks) smallBlockFree(block);
    blocks.clear();
  }
  const std::size_t peak = statusKilobytes("VmHWM:");
  // The pointers' vector (16 MB) and one phase's blocks; sixteen phases would take 512 MB.
  EXPECT_LT(peak - std::min(peak, before), std::size_t{96} << 10);
}

TEST(SmallBlockHeap, PhasesOfDifferentSizesReuseTheSameMemory) {
  if (instrumented) GTEST_SKIP() << "the sanitizers' shadow memory adds to the resident size";
  EXPECT_EQ(runInChild("PhasesOfSizes"), 0);
}

}  // namespace
}  // namespace quorlan::childtest
