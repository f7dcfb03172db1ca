#pragma once
// The executable's settings of the C heap, made once at start-up next to the installation of its
// own allocator (app/Allocator.cpp). Library code sets no process-wide allocator options.

#include <cstddef>

namespace quorlan::app {

// The part of the heap laid out at start for transparent huge pages, the largest block served from
// the heap rather than a mapping of its own, and the step by which the heap grows past a request.
inline constexpr std::size_t hugePageHeapSize = std::size_t{30} << 20;
inline constexpr std::size_t heapMappingThreshold = std::size_t{32} << 20;
inline constexpr std::size_t heapGrowthStep = std::size_t{64} << 20;

// Sets the C allocator up for a process that does its work on one thread at a time and ends soon:
// every thread allocates from the one main heap; the heap grows in large steps and keeps what it
// has (a compile builds and frees documents of several MB once per property position, which the
// defaults would give back to the system and fault in again each time); blocks up to
// `heapMappingThreshold` come from the heap instead of mappings of their own; and the first
// `hugePageHeapSize` bytes of fresh heap are offered to the kernel for transparent huge pages. A
// page fault costs far more than the memory it brings in (most of all in a virtual machine), and
// one run of the front end touches thousands of pages, so fewer, larger faults shorten a run
// markedly. Call it once, before any other thread starts. Every step is advice: where one is
// refused, allocation works as before.
void prepareHeapForShortRun();

}  // namespace quorlan::app
