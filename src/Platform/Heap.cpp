/*
 * Rounds a byte range out to page boundaries and asks the kernel with one `madvise` call to
 * populate it; without the populate constants in the system headers, the function does nothing.
 */
#include "Platform/Heap.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace quorlan::platform {

void prefaultPages(const void* begin, std::size_t bytes, bool forWrite) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
  const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  if (bytes == 0 || pageSize == 0) return;
  const auto first = reinterpret_cast<std::uintptr_t>(begin) & ~(pageSize - 1);
  // With 4096-byte pages, 100 bytes at address 5000 give `first` 4096 and `last` 8192.
  const auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes + pageSize - 1) & ~(pageSize - 1);
  ::madvise(reinterpret_cast<void*>(first), last - first, forWrite ? MADV_POPULATE_WRITE : MADV_POPULATE_READ);
#else
  (void)begin;
  (void)bytes;
  (void)forWrite;
#endif
}

}  // namespace quorlan::platform
