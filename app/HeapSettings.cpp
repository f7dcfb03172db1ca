#include "HeapSettings.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "Platform/Heap.hpp"

namespace quorlan::app {

namespace {

constexpr std::uintptr_t hugePageSize = std::uintptr_t{2} << 20;

std::uintptr_t currentBreak() { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); }

std::uintptr_t alignDown(std::uintptr_t address, std::uintptr_t to) { return address & ~(to - 1); }

std::uintptr_t alignUp(std::uintptr_t address, std::uintptr_t to) { return alignDown(address + to - 1, to); }

// Lays out `hugePageHeapSize` bytes of fresh heap starting at a huge-page boundary and advises
// them for huge pages. A huge page only fills an aligned 2 MiB range whose pages are all still
// untouched, so the allocator must write nothing inside the range before the advice: the break is
// first moved to one page below a boundary, so that the block header lands in that page, and the
// block is sized so that the header of what is left lands above the range.
void adviseHugePages() {
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  std::uintptr_t before = currentBreak();
  if (before == static_cast<std::uintptr_t>(-1) || pageSize == 0 || hugePageSize % pageSize != 0) return;
  // glibc leaves the gap below the new break alone, as it does for any break moved by others; it
  // is address space only, never touched.
  std::uintptr_t start = alignUp(before + pageSize, hugePageSize) - pageSize;
  if (::sbrk(static_cast<intptr_t>(start - before)) == reinterpret_cast<void*>(-1)) return;
  // No padding while the block is taken, so that the heap ends just past it. The pointer passes
  // through a volatile so that the compiler keeps the allocation.
  ::mallopt(M_TOP_PAD, 0);
  void* volatile block = std::malloc(hugePageHeapSize + 2 * pageSize);
  if (block == nullptr) return;
  std::uintptr_t after = currentBreak();
  std::free(block);
  std::uintptr_t first = start + pageSize;
  std::uintptr_t last = alignDown(after, hugePageSize);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

void prepareHeapForShortRun() {
  // A thread other than the main one would otherwise get a heap of its own, which glibc grows a
  // page at a time, one mprotect each.
  ::mallopt(M_ARENA_MAX, 1);
  // Never shrink: memory given back would only be faulted in again.
  ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(8 * heapGrowthStep));
  // Large blocks (a whole object file read or written, a plan's buffers) come from the heap too, so
  // that freeing one leaves memory to reuse instead of an unmapping. The largest threshold the
  // allocator accepts.
  ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(heapMappingThreshold));
  // The heap the C library set up before this ran (it serves the first larger blocks) is mapped in
  // at once rather than a page fault at a time.
  const std::size_t initialHeap = ::mallinfo2().arena;
  const std::uintptr_t initialEnd = currentBreak();
  if (initialHeap != 0 && initialEnd != static_cast<std::uintptr_t>(-1) && initialHeap <= initialEnd) {
    platform::prefaultPages(reinterpret_cast<const void*>(initialEnd - initialHeap), initialHeap, true);
  }
  adviseHugePages();
  // Later growth in large steps: each step is one brk call.
  ::mallopt(M_TOP_PAD, static_cast<int>(heapGrowthStep));
}

}  // namespace quorlan::app
