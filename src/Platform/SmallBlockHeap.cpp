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

namespace quorlan::platform {

namespace {

// The reserved range is cut into spans; each span, once handed out, serves one size class for
// the rest of the run. The class of a block is that of its span, found in `spanClasses`.
constexpr std::size_t spanShift = 16;
constexpr std::size_t spanSize = std::size_t{1} << spanShift;
// Address space only: pages are made writable a step at a time and take memory when touched.
constexpr std::size_t rangeSize = std::size_t{32} << 30;
constexpr std::size_t spanCount = rangeSize >> spanShift;
constexpr std::size_t commitStep = std::size_t{32} << 20;
constexpr std::size_t hugePageSize = std::size_t{2} << 20;

// Steps of 16 bytes up to 128, then four classes per doubling: at most a fifth of a block unused
// above 128 bytes. Every class size is a multiple of 16, so every block is aligned to 16 bytes.
constexpr std::array<std::uint32_t, 16> classSizes = {16,  32,  48,  64,  80,  96,  112, 128,
                                                      160, 192, 224, 256, 320, 384, 448, 512};
constexpr std::size_t classCount = classSizes.size();
static_assert(classSizes.back() == smallBlockLimit);
static_assert(alignof(std::max_align_t) <= 16);

// The class of a request, indexed by its size rounded up to 16 bytes, divided by 16.
constexpr auto classOfSixteenths = [] {
  std::array<std::uint8_t, smallBlockLimit / 16 + 1> table{};
  std::size_t cls = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    while (classSizes[cls] < std::max<std::size_t>(i, 1) * 16) ++cls;
    table[i] = static_cast<std::uint8_t>(cls);
  }
  return table;
}();

std::size_t classOfSize(std::size_t size) { return classOfSixteenths[(size + 15) >> 4]; }

// Freed blocks move between a thread and the shared depot of their class in whole chains of about
// this many blocks (some 32 KiB), so that neither side walks a list: a chain is handed over by its
// first block.
constexpr std::int64_t chainLength(std::size_t cls) {
  return std::max<std::int64_t>(64, (std::int64_t{32} << 10) / classSizes[cls]);
}

// A free block; the first block of a chain in a depot also links the next chain there. Every
// class holds at least 16 bytes, room for both.
struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextChain;
};

struct Depot {
  std::mutex lock;
  FreeBlock* chains = nullptr;
};

struct Range {
  // Zero until the range is reserved, so that no address is taken for one of its blocks before.
  std::atomic<std::uintptr_t> base{0};
  std::atomic<std::size_t> size{0};
  std::mutex lock;
  bool reserveTried = false;
  std::size_t nextSpan = 0;
  std::size_t writable = 0;
};

constinit Range range;
constinit std::array<Depot, classCount> depots;
// Zero-filled address space: a page of it takes memory only once a span of its part is handed out.
constinit std::array<std::uint8_t, spanCount> spanClasses{};

// What a thread holds of a class: the chain it allocates from and frees to, and the unused part of
// its current span. Besides, in `ThreadCache::spares`, one full chain held back, so that a thread
// that frees and allocates around the length of a chain does not go to the depot each time.
struct ClassCache {
  FreeBlock* head;
  char* carve;
  char* carveEnd;
  // How many more frees the chain takes before it is full. Zero or less until the thread is set up
  // and once it has ended, so that every free then takes the slow path.
  std::int64_t room;
};
static_assert(sizeof(ClassCache) == 32);

struct ThreadCache {
  std::array<ClassCache, classCount> classes;
  std::array<FreeBlock*, classCount> spares;
  bool started;
  bool ended;
};

// Zero-filled for each thread, with nothing to run at its start or end, so that reaching it costs
// no more than any thread-local access.
thread_local ThreadCache cache;

void reserveRange() {
  range.reserveTried = true;
  void* start = ::mmap(nullptr, rangeSize + hugePageSize, PROT_NONE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (start == MAP_FAILED) return;
  // Aligned to a huge page, so that the kernel may back the touched part with huge pages.
  auto base = (reinterpret_cast<std::uintptr_t>(start) + hugePageSize - 1) & ~(hugePageSize - 1);
  range.size.store(rangeSize, std::memory_order_relaxed);
  range.base.store(base, std::memory_order_release);
}

// A fresh span for class `cls`, or nullptr when the range is used up or cannot be had.
char* takeSpan(std::size_t cls) {
  std::lock_guard<std::mutex> guard(range.lock);
  if (!range.reserveTried) reserveRange();
  std::uintptr_t base = range.base.load(std::memory_order_relaxed);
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
  cache.ended = true;
  for (std::size_t cls = 0; cls < classCount; ++cls) {
    ClassCache& own = cache.classes[cls];
    if (own.carve != own.carveEnd) {
      auto* chain = reinterpret_cast<FreeBlock*>(own.carve);
      for (char* carved = own.carve; carved != own.carveEnd; carved += classSizes[cls]) {
        char* following = carved + classSizes[cls];
        reinterpret_cast<FreeBlock*>(carved)->next =
            following == own.carveEnd ? nullptr : reinterpret_cast<FreeBlock*>(following);
      }
      giveChain(cls, chain);
    }
    if (cache.spares[cls] != nullptr) giveChain(cls, cache.spares[cls]);
    if (own.head != nullptr) giveChain(cls, own.head);
    own = ClassCache{};
    cache.spares[cls] = nullptr;
  }
}

pthread_key_t threadEndKey;
pthread_once_t threadEndKeyOnce = PTHREAD_ONCE_INIT;
bool threadEndKeyMade = false;

void startThread() {
  cache.started = true;
  ::pthread_once(&threadEndKeyOnce, [] {
    threadEndKeyMade = ::pthread_key_create(&threadEndKey, endThread) == 0;
  });
  // Without the key a thread's blocks stay unused after it ends; nothing else changes.
  if (threadEndKeyMade) ::pthread_setspecific(threadEndKey, &cache);
  for (std::size_t cls = 0; cls < classCount; ++cls) cache.classes[cls].room += chainLength(cls);
}

// The allocation when the thread's chain of the class is empty and its span used up: the spare
// chain, else one from the depot, else a fresh span.
[[gnu::noinline]] void* allocateSlow(std::size_t cls) {
  if (!cache.started) startThread();
  // A thread that has ended holds nothing more: what it still allocates comes from malloc.
  if (cache.ended) return std::malloc(classSizes[cls]);
  ClassCache& own = cache.classes[cls];
  FreeBlock* chain = cache.spares[cls];
  if (chain != nullptr) cache.spares[cls] = nullptr;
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
  if (!cache.started) {
    startThread();
    if (cache.classes[cls].room >= 0) return;
  }
  ClassCache& own = cache.classes[cls];
  if (cache.ended) {
    giveChain(cls, own.head);
    own.head = nullptr;
    own.room = 0;
    return;
  }
  if (cache.spares[cls] != nullptr) giveChain(cls, cache.spares[cls]);
  cache.spares[cls] = own.head;
  own.head = nullptr;
  own.room = chainLength(cls);
}

// The offset of `block` in the range, or a value at least `rangeSize` for any other address
// (every address before the range is reserved, whose size is zero until then).
std::uintptr_t offsetInRange(const void* block, std::size_t& size) {
  size = range.size.load(std::memory_order_relaxed);
  return reinterpret_cast<std::uintptr_t>(block) - range.base.load(std::memory_order_relaxed);
}

}  // namespace

void* smallBlockAllocate(std::size_t size) noexcept {
  if (size > smallBlockLimit) return std::malloc(size);
  std::size_t cls = classOfSize(size);
  ClassCache& own = cache.classes[cls];
  if (FreeBlock* block = own.head) {
    own.head = block->next;
    ++own.room;
    // The next allocation reads the link in the block after this one, likely long out of the
    // processor's caches: start that load now.
    __builtin_prefetch(own.head, 1);
    return block;
  }
  if (own.carve != own.carveEnd) {
    char* block = own.carve;
    own.carve += classSizes[cls];
    return block;
  }
  return allocateSlow(cls);
}

void* smallBlockAllocateAligned(std::size_t size, std::size_t alignment) noexcept {
  if (alignment <= alignof(std::max_align_t)) return smallBlockAllocate(size);
  void* block = nullptr;
  return ::posix_memalign(&block, alignment, size == 0 ? 1 : size) == 0 ? block : nullptr;
}

void smallBlockFree(void* block) noexcept {
  std::size_t size;
  std::uintptr_t offset = offsetInRange(block, size);
  if (offset >= size) {
    std::free(block);
    return;
  }
  std::size_t cls = spanClasses[offset >> spanShift];
  ClassCache& own = cache.classes[cls];
  auto* free = static_cast<FreeBlock*>(block);
  free->next = own.head;
  own.head = free;
  if (--own.room < 0) freeSlow(cls);
}

bool smallBlockOwns(const void* block) noexcept {
  std::size_t size;
  return offsetInRange(block, size) < size;
}

std::size_t smallBlockCapacity(const void* block) noexcept {
  std::size_t size;
  std::uintptr_t offset = offsetInRange(block, size);
  return offset < size ? classSizes[spanClasses[offset >> spanShift]] : 0;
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
