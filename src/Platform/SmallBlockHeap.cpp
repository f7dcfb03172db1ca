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

#include "Platform/Heap.hpp"
#include "Platform/SmallBlockHeapInline.hpp"

namespace quorlan::platform::small_blocks {

// Zero-filled address space: a page of it takes memory only once a span of its part is handed out.
constinit SpanInfo* spans = nullptr;
constinit std::atomic<std::uintptr_t> rangeBase{0};
constinit std::atomic<std::size_t> rangeBytes{0};
__thread ThreadCache threadCache;

namespace {

// The range is made writable this many bytes at a time.
constexpr std::size_t commitStep = std::size_t{32} << 20;
constexpr std::size_t hugePageSize = std::size_t{2} << 20;
constexpr std::size_t bitmapBytes = bitmapWords * sizeof(std::uint64_t);

// Blocks freed by a thread other than their span's owner move to the shared depot of their class in
// whole chains of about this many blocks (some 32 KiB), so that neither side walks a list: a chain
// is handed over by its first block.
constexpr std::int64_t chainLength(std::size_t cls) {
  return std::max<std::int64_t>(64, (std::int64_t{32} << 10) / classSizes[cls]);
}

struct Depot {
  std::mutex lock;
  // Written under the lock; read without it only to see whether there is anything to take.
  std::atomic<FreeBlock*> chains = nullptr;
};

struct Range {
  std::mutex lock;
  bool reserveTried = false;
  char* bitmaps = nullptr;
  std::size_t nextSpan = 0;
  std::size_t writable = 0;
  // The spans given back with all their blocks free, linked through `nextAvailable`.
  SpanInfo* emptySpans = nullptr;
};

constinit Range range;
constinit std::array<Depot, classCount> depots;
// Set once the range can hand out no more fresh spans (its reservation was refused, it is used
// up, or a part of it could not be made writable): small blocks then come from malloc, without a
// lock, where the thread holds none of its own.
constinit std::atomic<bool> rangeClosed{false};

void reserveRange() {
  range.reserveTried = true;
  void* start = ::mmap(nullptr, rangeSize + hugePageSize, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (start == MAP_FAILED) return;
  // The spans' bitmaps: made writable along with the part of the range they describe.
  void* bitmaps = ::mmap(nullptr, spanCount * bitmapBytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (bitmaps == MAP_FAILED) {
    ::munmap(start, rangeSize + hugePageSize);
    return;
  }
  void* table = ::mmap(nullptr, spanCount * sizeof(SpanInfo), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (table == MAP_FAILED) {
    ::munmap(bitmaps, spanCount * bitmapBytes);
    ::munmap(start, rangeSize + hugePageSize);
    return;
  }
  spans = static_cast<SpanInfo*>(table);
  range.bitmaps = static_cast<char*>(bitmaps);
  // Aligned to a huge page, so that the kernel may back the touched part with huge pages.
  auto base = (reinterpret_cast<std::uintptr_t>(start) + hugePageSize - 1) & ~(hugePageSize - 1);
  rangeBase.store(base, std::memory_order_relaxed);
  rangeBytes.store(rangeSize, std::memory_order_release);
}

// A span for class `cls`, one given back or a fresh one, or nullptr when the range is used up or
// cannot be had.
char* takeSpan(std::size_t cls) {
  std::lock_guard<std::mutex> guard(range.lock);
  if (!range.reserveTried) reserveRange();
  std::uintptr_t base = rangeBase.load(std::memory_order_relaxed);
  std::size_t offset = 0;
  if (SpanInfo* empty = range.emptySpans) {
    range.emptySpans = empty->nextAvailable;
    offset = static_cast<std::size_t>(empty - spans) << spanShift;
  } else {
    if (base == 0 || range.nextSpan == rangeSize) {
      rangeClosed.store(true, std::memory_order_relaxed);
      return nullptr;
    }
    if (range.nextSpan == range.writable) {
      auto* step = reinterpret_cast<void*>(base + range.writable);
      char* stepBitmaps = range.bitmaps + (range.writable >> spanShift) * bitmapBytes;
      if (::mprotect(stepBitmaps, (commitStep >> spanShift) * bitmapBytes, PROT_READ | PROT_WRITE) != 0 ||
          ::mprotect(step, commitStep, PROT_READ | PROT_WRITE) != 0) {
        rangeClosed.store(true, std::memory_order_relaxed);
        return nullptr;
      }
      // Advice only: fewer, larger page faults where the kernel agrees.
      ::madvise(step, commitStep, MADV_HUGEPAGE);
      // The step's bitmaps are written span after span from the start: the first ones (those of
      // the first 8 MB of blocks, about what a one-image compile uses) are mapped in at once.
      prefaultPages(stepBitmaps, std::size_t{64} << 10, true);
      range.writable += commitStep;
    }
    offset = range.nextSpan;
    range.nextSpan += spanSize;
  }
  SpanInfo& span = spans[offset >> spanShift];
  span.freed = reinterpret_cast<std::uint64_t*>(range.bitmaps + (offset >> spanShift) * bitmapBytes);
  span.nextAvailable = nullptr;
  span.previousAvailable = nullptr;
  span.freeCount = 0;
  span.reciprocal = static_cast<std::uint32_t>(((std::uint64_t{1} << 32) + classSizes[cls] - 1) / classSizes[cls]);
  span.cls = static_cast<std::uint8_t>(cls);
  span.owner.store(&threadCache.classes[cls], std::memory_order_relaxed);
  return reinterpret_cast<char*>(base + offset);
}

void giveChain(std::size_t cls, FreeBlock* chain) {
  Depot& depot = depots[cls];
  std::lock_guard<std::mutex> guard(depot.lock);
  chain->nextChain = depot.chains.load(std::memory_order_relaxed);
  depot.chains.store(chain, std::memory_order_relaxed);
}

FreeBlock* takeChain(std::size_t cls) {
  Depot& depot = depots[cls];
  if (depot.chains.load(std::memory_order_relaxed) == nullptr) return nullptr;
  std::lock_guard<std::mutex> guard(depot.lock);
  FreeBlock* chain = depot.chains.load(std::memory_order_relaxed);
  if (chain != nullptr) depot.chains.store(chain->nextChain, std::memory_order_relaxed);
  return chain;
}

// The freed blocks of a span as a chain in address order; the span's bits are cleared.
FreeBlock* takeFreed(SpanInfo& span, char* start) {
  std::size_t size = classSizes[span.cls];
  std::uint64_t* words = span.freed;
  std::size_t count = (blocksPerSpan[span.cls] + 63) / 64;
  FreeBlock* first = nullptr;
  FreeBlock** tail = &first;
  for (std::size_t w = 0; w < count; ++w) {
    std::uint64_t bits = words[w];
    if (bits == 0) continue;
    words[w] = 0;
    char* wordStart = start + w * 64 * size;
    do {
      auto* block = reinterpret_cast<FreeBlock*>(
          wordStart + static_cast<std::size_t>(__builtin_ctzll(bits)) * size);
      *tail = block;
      tail = &block->next;
      bits &= bits - 1;
    } while (bits != 0);
  }
  *tail = nullptr;
  return first;
}

char* spanStart(const SpanInfo& span) {
  return reinterpret_cast<char*>(rangeBase.load(std::memory_order_relaxed) +
                                 (static_cast<std::size_t>(&span - spans) << spanShift));
}

// Hands what the thread holds back to the depots when it ends: what is left of its current spans,
// its allocation lists, its spans' freed blocks, then the other threads' blocks it freed, so that
// the blocks freed last, the ones most likely still in the processor's caches, are the first taken
// again. Its spans then belong to no thread: every later free of their blocks goes to a depot.
void endThread(void*) {
  threadCache.ended = true;
  {
    std::lock_guard<std::mutex> guard(range.lock);
    for (std::size_t i = 0; i < range.nextSpan >> spanShift; ++i) {
      if (spans[i].owner.load(std::memory_order_relaxed) == &threadCache.classes[spans[i].cls]) {
        spans[i].owner.store(nullptr, std::memory_order_relaxed);
      }
    }
  }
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
    if (own.head != nullptr) giveChain(cls, own.head);
    for (SpanInfo* span = own.available; span != nullptr; span = span->nextAvailable) {
      giveChain(cls, takeFreed(*span, spanStart(*span)));
      span->freeCount = 0;
    }
    if (own.foreign != nullptr) giveChain(cls, own.foreign);
    own = ClassCache{};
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
    threadCache.classes[cls].foreignRoom = chainLength(cls);
  }
}

}  // namespace

// The allocation when the thread's list of the class is empty and its span used up: the freed
// blocks of another of its spans of the class, in address order (the whole span carved again when
// all its blocks are free), else a chain from the depot, else a fresh span.
[[gnu::noinline]] void* allocateSlow(std::size_t cls) {
  if (!threadCache.started) startThread();
  // A thread that has ended holds nothing more: what it still allocates comes from malloc.
  if (threadCache.ended) return std::malloc(classSizes[cls]);
  ClassCache& own = threadCache.classes[cls];
  std::size_t size = classSizes[cls];
  own.current = nullptr;
  if (SpanInfo* span = own.available) {
    own.available = span->nextAvailable;
    if (own.available != nullptr) own.available->previousAvailable = nullptr;
    own.current = span;
    span->freeCount = 0;
    FreeBlock* block = takeFreed(*span, spanStart(*span));
    own.head = block->next;
    return block;
  }
  if (FreeBlock* chain = takeChain(cls)) {
    own.head = chain->next;
    return chain;
  }
  // Where the range has nothing more to give, the blocks come from malloc, without a lock.
  if (rangeClosed.load(std::memory_order_relaxed)) return std::malloc(size);
  char* start = takeSpan(cls);
  if (start == nullptr) return std::malloc(size);
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(start) - rangeBase.load(std::memory_order_relaxed);
  own.current = &spans[offset >> spanShift];
  own.carve = start + size;
  own.carveEnd = start + blocksPerSpan[cls] * size;
  return start;
}

// A span of the thread whose blocks are all free (marked in its bitmap, none in a list or in use)
// leaves the thread's spans of its class and goes back to the range, its bitmap cleared.
[[gnu::noinline]] void giveBackSpan(ClassCache& own, SpanInfo& span) {
  (span.previousAvailable != nullptr ? span.previousAvailable->nextAvailable : own.available) = span.nextAvailable;
  if (span.nextAvailable != nullptr) span.nextAvailable->previousAvailable = span.previousAvailable;
  std::memset(span.freed, 0, (blocksPerSpan[span.cls] + 63) / 64 * sizeof(std::uint64_t));
  span.freeCount = 0;
  span.owner.store(nullptr, std::memory_order_relaxed);
  std::lock_guard<std::mutex> guard(range.lock);
  span.previousAvailable = nullptr;
  span.nextAvailable = range.emptySpans;
  range.emptySpans = &span;
}

// A free of a block whose span the thread does not own (or of any block once the thread has
// ended, or before it has started): the block joins the thread's chain of such blocks of the
// class, which goes to the depot when full; once the thread has ended, each goes there alone.
[[gnu::noinline]] void freeForeign(std::size_t cls, FreeBlock* block) {
  if (!threadCache.started) startThread();
  if (threadCache.ended) {
    block->next = nullptr;
    giveChain(cls, block);
    return;
  }
  ClassCache& own = threadCache.classes[cls];
  block->next = own.foreign;
  own.foreign = block;
  if (--own.foreignRoom < 0) {
    giveChain(cls, own.foreign);
    own.foreign = nullptr;
    own.foreignRoom = chainLength(cls);
  }
}

}  // namespace quorlan::platform::small_blocks

namespace quorlan::platform {

using small_blocks::classOfSize;
using small_blocks::classSizes;
using small_blocks::inRange;
using small_blocks::spans;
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
  return classSizes[spans[offset >> spanShift].cls];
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
