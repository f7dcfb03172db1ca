#include "Platform/SmallBlockHeap.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/SmallBlockHeapInline.hpp"

namespace quorlan::platform::small_blocks {

// Zero-filled address space: a page of it takes memory only once a span of its part is handed out.
constinit std::array<std::uint8_t, spanCount> spanClasses{};
constinit std::atomic<std::uintptr_t> rangeBase{0};
constinit std::atomic<std::size_t> rangeBytes{0};
__thread ThreadCache threadCache;

namespace {

// The range is made writable this many bytes at a time.
constexpr std::size_t commitStep = std::size_t{32} << 20;
constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Freed blocks move between a thread and the shared depot of their class in whole chains of about
// this many blocks (some 32 KiB), so that neither side walks a list: a chain is handed over by its
// first block.
constexpr std::int64_t chainLength(std::size_t cls) {
  return std::max<std::int64_t>(64, (std::int64_t{32} << 10) / classSizes[cls]);
}

struct Depot {
  std::mutex lock;
  FreeBlock* chains = nullptr;
};

struct Range {
  std::mutex lock;
  bool reserveTried = false;
  std::size_t nextSpan = 0;
  std::size_t writable = 0;
};

constinit Range range;
constinit std::array<Depot, classCount> depots;

void reserveRange() {
  range.reserveTried = true;
  void* start = ::mmap(nullptr, rangeSize + hugePageSize, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (start == MAP_FAILED) return;
  // Aligned to a huge page, so that the kernel may back the touched part with huge pages.
  auto base = (reinterpret_cast<std::uintptr_t>(start) + hugePageSize - 1) & ~(hugePageSize - 1);
  rangeBase.store(base, std::memory_order_relaxed);
  rangeBytes.store(rangeSize, std::memory_order_release);
}

// A fresh span for class `cls`, or nullptr when the range is used up or cannot be had.
char* takeSpan(std::size_t cls) {
  std::lock_guard<std::mutex> guard(range.lock);
  if (!range.reserveTried) reserveRange();
  std::uintptr_t base = rangeBase.load(std::memory_order_relaxed);
  if (base == 0 || range.nextSpan == rangeSize) return nullptr;
  if (range.nextSpan == range.writable) {
    auto* step = reinterpret_cast<void*>(base + range.writable);
    if (::mprotect(step, commitStep, PROT_READ | PROT_WRITE) != 0) return nullptr;
    // Advice only: fewer, larger page faults where the kernel agrees.
    ::madvise(step, commitStep, MADV_HUGEPAGE);
    range.writable += commitStep;
  }
  std::size_t offset = range.nextSpan;
  range.nextSpan += spanSize;
  spanClasses[offset >> spanShift] = static_cast<std::uint8_t>(cls);
  return reinterpret_cast<char*>(base + offset);
}

void giveChain(std::size_t cls, FreeBlock* chain) {
  Depot& depot = depots[cls];
  std::lock_guard<std::mutex> guard(depot.lock);
  chain->nextChain = depot.chains;
  depot.chains = chain;
}

FreeBlock* takeChain(std::size_t cls) {
  Depot& depot = depots[cls];
  std::lock_guard<std::mutex> guard(depot.lock);
  FreeBlock* chain = depot.chains;
  if (chain != nullptr) depot.chains = chain->nextChain;
  return chain;
}

// Hands what the thread holds back to the depots when it ends: what is left of its spans, its spare
// chains, then its current ones, so that the blocks freed last, the ones most likely still in the
// processor's caches, are the first taken again.
void endThread(void*) {
  threadCache.ended = true;
  for (std::size_t cls = 0; cls < classCount; ++cls) {
    ClassCache& own = threadCache.classes[cls];
    if (own.carve != own.carveEnd) {
      auto* chain = reinterpret_cast<FreeBlock*>(own.carve);
      for (char* carved = own.carve; carved != own.carveEnd; carved += classSizes[cls]) {
        char* following = carved + classSizes[cls];
        reinterpret_cast<FreeBlock*>(carved)->next =
            following == own.carveEnd ? nullptr : reinterpret_cast<FreeBlock*>(following);
      }
      giveChain(cls, chain);
    }
    if (threadCache.spares[cls] != nullptr) giveChain(cls, threadCache.spares[cls]);
    if (own.head != nullptr) giveChain(cls, own.head);
    own = ClassCache{};
    threadCache.spares[cls] = nullptr;
  }
}

pthread_key_t threadEndKey;
pthread_once_t threadEndKeyOnce = PTHREAD_ONCE_INIT;
bool threadEndKeyMade = false;

void startThread() {
  threadCache.started = true;
  ::pthread_once(&threadEndKeyOnce, [] {
    threadEndKeyMade = ::pthread_key_create(&threadEndKey, endThread) == 0;
  });
  // Without the key a thread's blocks stay unused after it ends; nothing else changes.
  if (threadEndKeyMade) ::pthread_setspecific(threadEndKey, &threadCache);
  for (std::size_t cls = 0; cls < classCount; ++cls) {
    threadCache.classes[cls].room += chainLength(cls);
  }
}

}  // namespace

// The allocation when the thread's chain of the class is empty and its span used up: the spare
// chain, else one from the depot, else a fresh span.
[[gnu::noinline]] void* allocateSlow(std::size_t cls) {
  if (!threadCache.started) startThread();
  // A thread that has ended holds nothing more: what it still allocates comes from malloc.
  if (threadCache.ended) return std::malloc(classSizes[cls]);
  ClassCache& own = threadCache.classes[cls];
  FreeBlock* chain = threadCache.spares[cls];
  if (chain != nullptr) threadCache.spares[cls] = nullptr;
  else chain = takeChain(cls);
  if (chain != nullptr) {
    own.head = chain->next;
    // Taken as full: the count only bounds what a thread holds.
    own.room = 1;
    return chain;
  }
  char* span = takeSpan(cls);
  if (span == nullptr) return std::malloc(classSizes[cls]);
  std::size_t size = classSizes[cls];
  own.carve = span + size;
  own.carveEnd = span + spanSize / size * size;
  return span;
}

// A free that filled the thread's chain of the class: the chain becomes the spare one, and the
// spare one goes to the depot. Once the thread has ended, each freed block goes to the depot
// alone. Also the first free of a thread, which sets the thread up.
[[gnu::noinline]] void freeSlow(std::size_t cls) {
  if (!threadCache.started) {
    startThread();
    if (threadCache.classes[cls].room >= 0) return;
  }
  ClassCache& own = threadCache.classes[cls];
  if (threadCache.ended) {
    giveChain(cls, own.head);
    own.head = nullptr;
    own.room = 0;
    return;
  }
  if (threadCache.spares[cls] != nullptr) giveChain(cls, threadCache.spares[cls]);
  threadCache.spares[cls] = own.head;
  own.head = nullptr;
  own.room = chainLength(cls);
}

}  // namespace quorlan::platform::small_blocks

namespace quorlan::platform {

using small_blocks::classOfSize;
using small_blocks::classSizes;
using small_blocks::inRange;
using small_blocks::spanClasses;
using small_blocks::spanShift;

void* smallBlockAllocate(std::size_t size) noexcept { return small_blocks::allocateBlock(size); }

void* smallBlockAllocateAligned(std::size_t size, std::size_t alignment) noexcept {
  if (alignment <= alignof(std::max_align_t)) return smallBlockAllocate(size);
  void* block = nullptr;
  return ::posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void smallBlockFree(void* block) noexcept { small_blocks::freeBlock(block); }

bool smallBlockOwns(const void* block) noexcept {
  std::uintptr_t offset;
  return inRange(block, offset);
}

std::size_t smallBlockCapacity(const void* block) noexcept {
  std::uintptr_t offset;
  if (!inRange(block, offset)) return 0;
  return classSizes[spanClasses[offset >> spanShift]];
}

void* smallBlockReallocate(void* block, std::size_t oldSize, std::size_t newSize) noexcept {
  if (block == nullptr) return smallBlockAllocate(newSize);
  bool owned = smallBlockOwns(block);
  if (owned && newSize <= smallBlockLimit &&
      classSizes[classOfSize(newSize)] == smallBlockCapacity(block)) {
    return block;
  }
  if (!owned && newSize > smallBlockLimit) return std::realloc(block, newSize);
  void* moved = smallBlockAllocate(newSize);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, std::min(oldSize, newSize));
  smallBlockFree(block);
  return moved;
}

}  // namespace quorlan::platform
