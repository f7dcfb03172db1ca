#pragma once
// A small-block allocator for the quorlan executable.
//
// A compile run makes and frees millions of small blocks (values, shared_ptr control blocks, map
// nodes, GMP limbs); in glibc's allocator their bookkeeping took more than half of the run's
// instructions. Here requests up to `smallBlockLimit` bytes are rounded up to one of a few size
// classes and served from spans of one address range reserved at the first request. A span
// belongs to the thread that took it; the thread allocates from one span at a time, and the blocks
// it frees are marked in their own span's bitmap until it allocates from that span again, in
// address order, so the common allocation and free touch no lock and no header, and consecutive
// allocations stay close however long the run. Blocks freed by another thread, and those of a thread that ends, go to a shared
// depot per class in whole chains, from which any thread takes them again. Larger requests go to
// malloc. Memory is never given back to the system: a run is short, and freed blocks are reused; a
// span whose blocks are all free again serves whichever class needs a span next. Where the range
// cannot be reserved (a limit on the address space) or is used up, small blocks come from malloc
// as well, with no lock of this allocator on the way.
//
// Whether a block is this allocator's is decided by its address alone, so `smallBlockFree` also
// takes any block from malloc (it passes it to free), and any thread may free a block.
//
// The executable installs it as its global operator new and delete and as GMP's memory functions;
// the tests and the instrumented builds keep the C allocator, so that the sanitizers still see
// every block.

#include <cstddef>

namespace quorlan::platform {

// Requests up to this size are served by size class; larger ones by malloc.
inline constexpr std::size_t smallBlockLimit = 512;

// A block of at least `size` bytes (a distinct one for 0), aligned for any standard type
// (`alignof(std::max_align_t)`); nullptr when no memory can be had.
void* smallBlockAllocate(std::size_t size) noexcept;

// A block of at least `size` bytes aligned to `alignment` (a power of two); nullptr when no
// memory can be had. Alignments up to `alignof(std::max_align_t)` are served as above, larger ones
// by posix_memalign.
void* smallBlockAllocateAligned(std::size_t size, std::size_t alignment) noexcept;

// Frees a block from any of the functions above, or from malloc; nullptr is ignored.
void smallBlockFree(void* block) noexcept;

// A block of at least `newSize` bytes holding the first min(`oldSize`, `newSize`) bytes of
// `block` (of `oldSize` bytes, from this allocator or malloc), which is freed unless it is the
// block returned. On failure nullptr, and `block` is left as it was.
void* smallBlockReallocate(void* block, std::size_t oldSize, std::size_t newSize) noexcept;

// Whether `block` lies in the range this allocator serves small blocks from.
bool smallBlockOwns(const void* block) noexcept;

// The bytes a block of this allocator can hold: the size of its class.
std::size_t smallBlockCapacity(const void* block) noexcept;

}  // namespace quorlan::platform
