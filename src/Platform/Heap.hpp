#pragma once
// Shaping the C heap for a short, single-worker run, and mapping in ahead of use the memory such a
// run is known to touch.

#include <cstddef>

namespace quorlan::platform {

// The part of the heap laid out at start for transparent huge pages, and the step by which the
// heap grows past a request later on.
inline constexpr std::size_t hugePageHeapSize = std::size_t{30} << 20;
inline constexpr std::size_t heapGrowthStep = std::size_t{32} << 20;

// Sets the C allocator up for a process that does its work on one thread at a time and ends soon:
// every thread allocates from the one main heap; the heap grows in large steps and keeps what it
// has; blocks up to `heapGrowthStep` come from the heap instead of mappings of their own; and the
// first `hugePageHeapSize` bytes of fresh heap are offered to the kernel for transparent huge
// pages. A page fault costs far more than the memory it brings in (most of all in a virtual
// machine), and one run of the front end touches thousands of pages, so fewer, larger faults
// shorten a run markedly. Call it once, at the start of `main`, before any other thread starts.
// Every step is advice: where one is refused, allocation works as before.
void prepareHeapForShortRun();

// Maps in every page of [begin, begin + bytes) (widened to whole pages) with one system call:
// readable for code and constants, writable (`forWrite`) for memory about to be written. A page
// fault costs far more than the mapping it makes: in this project's virtual machines a fault took
// 50 to 200 us (mapping 4 KB of fresh memory, or 64 KB of a file already read), where one call
// mapped fresh memory at a few microseconds per page and a file's pages at 5 to 10 KB per
// microsecond. So a range a run will touch for the most part is cheaper mapped whole at once.
// Advice only: where the kernel lacks it (before Linux 5.14), or part of the range is not mapped,
// nothing changes.
void prefaultPages(const void* begin, std::size_t bytes, bool forWrite);

}  // namespace quorlan::platform
