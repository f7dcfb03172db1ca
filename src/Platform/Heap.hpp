#pragma once
// Mapping in ahead of use the memory a run is known to touch.

#include <cstddef>

namespace quorlan::platform {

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
