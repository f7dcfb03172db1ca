#pragma once
// Large arrays that are filled front to back right after they are allocated (a file read into
// memory, the elements decoded from it, the values made from those) fault in one small page at a
// time. On virtual machines each fault is costly, and for arrays of hundreds of megabytes the faults
// dominate the work. Asking for transparent huge pages over such an array cuts the faults 512-fold.

#include <cstddef>

namespace quorlan::platform {

// Arrays below this size are left alone: their faults are cheap next to the work done on them.
inline constexpr std::size_t hugePageAdviceThreshold = std::size_t{8} << 20;

// Advises the kernel to back the whole 2 MiB-aligned pages inside [data, data + bytes) with huge
// pages. Only a hint: it never fails, and where huge pages are unavailable nothing changes. The
// memory must belong to the caller (freshly allocated, not yet shared).
void adviseHugePages(const void* data, std::size_t bytes);

} // namespace quorlan::platform
