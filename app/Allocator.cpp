// The executable's allocator: every operator new and delete, and GMP's memory functions, go to the
// small-block allocator, which serves small blocks itself and passes larger ones to malloc; the C
// heap's settings are made here too. Only the executable links this file; the tests and
// instrumented builds keep the C allocator with its defaults.

#include <gmp.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "HeapSettings.hpp"
#include "Platform/SmallBlockHeap.hpp"
#include "Platform/RunStep.hpp"
#include "Platform/SmallBlockHeapInline.hpp"

namespace {

using quorlan::platform::smallBlockAllocate;
using quorlan::platform::smallBlockAllocateAligned;
using quorlan::platform::smallBlockReallocate;
// The common paths, inline: every allocation of the run passes here.
using quorlan::platform::small_blocks::allocateBlock;
using quorlan::platform::small_blocks::freeBlock;

[[gnu::noinline]] void* allocateAfterFailure(std::size_t size) {
  for (;;) {
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
    if (void* block = smallBlockAllocate(size)) return block;
  }
}

void* allocateOrThrow(std::size_t size) {
  if (void* block = allocateBlock(size)) [[likely]] return block;
  return allocateAfterFailure(size);
}

void* allocateAlignedOrThrow(std::size_t size, std::align_val_t alignment) {
  for (;;) {
    if (void* block = smallBlockAllocateAligned(size, static_cast<std::size_t>(alignment))) {
      return block;
    }
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

template <typename Allocate>
void* withoutThrowing(Allocate allocate) noexcept {
  try {
    return allocate();
  } catch (...) {
    return nullptr;
  }
}

// GMP has no way to report a failed allocation, and its functions cannot be unwound through, so
// the run ends here: with the same one line as any other run out of memory ("out of memory while
// <step>") and exit 1, never an abort. Nothing on the way allocates: the line is built in a buffer
// of the thread and written straight to the standard error stream.
[[noreturn]] void gmpOutOfMemory() {
  quorlan::platform::noteOutOfMemory();
  const char* line = quorlan::platform::outOfMemoryLine();
  std::fflush(stdout);
  std::size_t length = std::strlen(line);
  while (length > 0) {
    ssize_t written = ::write(STDERR_FILENO, line, length);
    if (written <= 0) break;
    line += written;
    length -= static_cast<std::size_t>(written);
  }
  [[maybe_unused]] ssize_t ended = ::write(STDERR_FILENO, "\n", 1);
  std::_Exit(1);
}

void* gmpAllocate(std::size_t size) {
  void* block = allocateBlock(size);
  if (block == nullptr) gmpOutOfMemory();
  return block;
}

void* gmpReallocate(void* block, std::size_t oldSize, std::size_t newSize) {
  void* moved = smallBlockReallocate(block, oldSize, newSize);
  if (moved == nullptr) gmpOutOfMemory();
  return moved;
}

void gmpFree(void* block, std::size_t) { freeBlock(block); }

// The process's allocator settings, made before any static object is built: the C heap shaped
// for a short run (HeapSettings.hpp), and GMP's memory functions. Blocks GMP took from malloc
// before this runs are told apart by their address, so the order against other start-up code does
// not matter for safety; earlier is only quicker.
__attribute__((constructor(101))) void installAllocator() {
  quorlan::app::prepareHeapForShortRun();
  ::mp_set_memory_functions(gmpAllocate, gmpReallocate, gmpFree);
}

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return withoutThrowing([&] { return allocateOrThrow(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return withoutThrowing([&] { return allocateOrThrow(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocateAlignedOrThrow(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return withoutThrowing([&] { return allocateAlignedOrThrow(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return withoutThrowing([&] { return allocateAlignedOrThrow(size, alignment); });
}

// Over-aligned blocks come from posix_memalign, outside the small-block range: the free passes
// them to free().
void operator delete(void* block) noexcept { freeBlock(block); }
void operator delete[](void* block) noexcept { freeBlock(block); }
void operator delete(void* block, std::size_t) noexcept { freeBlock(block); }
void operator delete[](void* block, std::size_t) noexcept { freeBlock(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { freeBlock(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { freeBlock(block); }
void operator delete(void* block, std::align_val_t) noexcept { freeBlock(block); }
void operator delete[](void* block, std::align_val_t) noexcept { freeBlock(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { freeBlock(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { freeBlock(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  freeBlock(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  freeBlock(block);
}
