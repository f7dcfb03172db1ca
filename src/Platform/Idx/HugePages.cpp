#include "Platform/Idx/HugePages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace quorlan::platform {

void adviseHugePages([[maybe_unused]] const void* data, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  if (data == nullptr || bytes < hugePageAdviceThreshold) return;
  constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(hugePage - 1);
  // The advice changes how pages are supplied, never their contents; a refusal (no huge page
  // support, an old kernel) leaves the array on small pages, so the result is ignored.
  if (first < last) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

} // namespace quorlan::platform
