#pragma once
// The layout of the small-block allocator and its common paths, inline, for the executable's
// operator new and delete. Everything else uses `Platform/SmallBlockHeap.hpp`.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Platform/SmallBlockHeap.hpp"

namespace quorlan::platform::small_blocks {

// The reserved range is cut into spans; a span handed out serves one size class until all of its
// blocks are free again, when it goes back to the range and may serve any class. The class of a
// block is that of its span, found in `spans`.
inline constexpr std::size_t spanShift = 16;
inline constexpr std::size_t spanSize = std::size_t{1} << spanShift;
// Address space only: pages are made writable a step at a time and take memory when touched.
inline constexpr std::size_t rangeSize = std::size_t{32} << 30;
inline constexpr std::size_t spanCount = rangeSize >> spanShift;

// Steps of 16 bytes up to 128, then four classes per doubling: at most a fifth of a block unused
// above 128 bytes. Every class size is a multiple of 16, so every block is aligned to 16 bytes.
inline constexpr std::array<std::uint32_t, 16> classSizes = {16,  32,  48,  64,  80,  96,  112, 128,
                                                             160, 192, 224, 256, 320, 384, 448, 512};
inline constexpr std::size_t classCount = classSizes.size();
static_assert(classSizes.back() == smallBlockLimit);
static_assert(alignof(std::max_align_t) <= 16);

// The class of a request, indexed by its size rounded up to 16 bytes, divided by 16.
inline constexpr auto classOfSixteenths = [] {
  std::array<std::uint8_t, smallBlockLimit / 16 + 1> table{};
  std::size_t cls = 0;
  for (std::size_t i = 0; i < table.size(); ++i) {
    while (classSizes[cls] < std::max<std::size_t>(i, 1) * 16) ++cls;
    table[i] = static_cast<std::uint8_t>(cls);
  }
  return table;
}();

inline std::size_t classOfSize(std::size_t size) { return classOfSixteenths[(size + 15) >> 4]; }

// The blocks of a span of each class.
inline constexpr auto blocksPerSpan = [] {
  std::array<std::uint16_t, classCount> blocks{};
  for (std::size_t cls = 0; cls < classCount; ++cls) blocks[cls] = static_cast<std::uint16_t>(spanSize / classSizes[cls]);
  return blocks;
}();

// A free block; the first block of a chain in a depot also links the next chain there. Every
// class holds at least 16 bytes, room for both.
struct FreeBlock {
  FreeBlock* next;
  FreeBlock* nextChain;
};

struct ClassCache;

// Words of the bitmap of a span's freed blocks: one bit per block of the smallest class.
inline constexpr std::size_t bitmapWords = spanSize / classSizes.front() / 64;

// What the allocator knows of one span. The blocks of a span that its owner frees (outside the
// span it is allocating from) are marked in the span's bitmap and handed out again, in address
// order, when the owner next allocates from the span. So a thread's consecutive allocations of a
// class come from one span, next to each other, instead of from wherever the blocks freed last
// happen to lie: over a long run a single free list per class mixes the blocks of the whole heap
// ever more, and every allocation then touches memory far from the previous one. Marking a bit
// also leaves the freed block itself untouched, where it is often long out of cache.
//
// A span whose blocks are all marked free is taken out of its owner's spans and goes back to the
// range, from which any thread takes it again for any class: a run that moves from one size of
// blocks to another reuses the memory the earlier sizes held.
struct SpanInfo {
  // The bitmap of the owner's freed blocks of this span (`bitmapWords` words), and their count;
  // only the owner reads or writes them. The span is in its owner's list of spans with freed
  // blocks exactly while the count is not zero.
  std::uint64_t* freed;
  // The next and previous spans in that list; the next one also links the spans given back to the
  // range.
  SpanInfo* nextAvailable;
  SpanInfo* previousAvailable;
  // The class record of the thread that took the span from the range, until that thread ends;
  // then none. Any thread reads it.
  std::atomic<ClassCache*> owner;
  // 2^32 / the class's size, rounded up: a block's offset in the span times this, over 2^32, is
  // its index (exact for offsets below 2^16 that are multiples of the size).
  std::uint32_t reciprocal;
  std::uint16_t freeCount;
  std::uint8_t cls;
};
static_assert(sizeof(SpanInfo) == 40);

// What a thread holds of a class: the list it allocates from and the unused part of the span it
// carves, both of the span `current` (none while the list holds blocks from a depot), its spans of
// the class with freed blocks, and the blocks of other threads' spans it freed, which go to the
// depot in whole chains.
struct ClassCache {
  FreeBlock* head;
  char* carve;
  char* carveEnd;
  SpanInfo* current;
  SpanInfo* available;
  FreeBlock* foreign;
  // How many more blocks of other threads' spans the chain `foreign` takes before it goes to the
  // depot.
  std::int64_t foreignRoom;
};

struct ThreadCache {
  // First: a span's owner is told from other threads' records by its address alone.
  std::array<ClassCache, classCount> classes;
  bool started;
  bool ended;
};
static_assert(offsetof(ThreadCache, classes) == 0);

// Zero-filled for each thread, with nothing to run at its start or end, so that reaching it costs
// no more than any thread-local access.
extern __thread ThreadCache threadCache;

// What is known of each span of the range (`spanCount` entries): mapped along with the range, so
// that the executable's image does not carry 20 MB of zeros (under a low address-space limit the
// kernel could not even start it). Null until the range is reserved; stored before the size is
// published, so whoever has seen a block in the range sees the table too.
extern SpanInfo* spans;
// The range's start, and its size: zero until it is reserved, so that no address is taken for one
// of its blocks before. The start is stored first and the size published after it.
extern std::atomic<std::uintptr_t> rangeBase;
extern std::atomic<std::size_t> rangeBytes;

// The slow paths: a thread's first use, an empty list, a block of a span the thread does not own.
void* allocateSlow(std::size_t cls);
void freeForeign(std::size_t cls, FreeBlock* block);
void giveBackSpan(ClassCache& own, SpanInfo& span);

// Whether `block` lies in the range, and if so its offset there. The size is read first: once it
// is seen, so is the start.
inline bool inRange(const void* block, std::uintptr_t& offset) {
  const std::size_t bytes = rangeBytes.load(std::memory_order_acquire);
  offset = reinterpret_cast<std::uintptr_t>(block) - rangeBase.load(std::memory_order_relaxed);
  return offset < bytes;
}

inline void* allocateBlock(std::size_t size) noexcept {
  if (size > smallBlockLimit) return std::malloc(size);
  std::size_t cls = classOfSize(size);
  ClassCache& own = threadCache.classes[cls];
  if (FreeBlock* block = own.head) [[likely]] {
    own.head = block->next;
    // The next allocation reads the link in the block after this one: start that load now.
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

inline void freeBlock(void* block) noexcept {
  std::uintptr_t offset;
  if (!inRange(block, offset)) [[unlikely]] {
    std::free(block);
    return;
  }
  SpanInfo& span = spans[offset >> spanShift];
  auto* freed = static_cast<FreeBlock*>(block);
  // The owner's class record, if it is one of this thread's.
  ClassCache* own = span.owner.load(std::memory_order_relaxed);
  if (reinterpret_cast<std::uintptr_t>(own) - reinterpret_cast<std::uintptr_t>(&threadCache) >=
      sizeof(threadCache.classes)) [[unlikely]] {
    freeForeign(span.cls, freed);
    return;
  }
  // A block of the span being allocated from is handed out again next, while still in cache.
  if (&span == own->current) {
    freed->next = own->head;
    own->head = freed;
    return;
  }
  std::uint64_t index = ((offset & (spanSize - 1)) * span.reciprocal) >> 32;
  span.freed[index >> 6] |= std::uint64_t{1} << (index & 63);
  if (span.freeCount++ == 0) {
    span.nextAvailable = own->available;
    span.previousAvailable = nullptr;
    if (own->available != nullptr) own->available->previousAvailable = &span;
    own->available = &span;
  } else if (span.freeCount == blocksPerSpan[span.cls]) [[unlikely]] {
    giveBackSpan(*own, span);
  }
}

}  // namespace quorlan::platform::small_blocks
