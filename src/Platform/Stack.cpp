#include "Platform/Stack.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "Platform/Heap.hpp"

namespace quorlan::platform {

namespace {

// How much of the top of a large stack is mapped in ahead of use: most of what a compile's ordinary
// call chains, with their buffers, touch (about 72 KB). Each page mapped costs too, so a command
// that needs a few pages only pays for little more than it uses.
constexpr std::size_t prefaultedStackBytes = std::size_t{64} << 10;

// The lowest address of this thread's own stack, found once per thread.
std::uintptr_t threadStackLow() {
  thread_local std::uintptr_t low = [] {
    pthread_attr_t attr;
    void* addr = nullptr;
    std::size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstack(&attr, &addr, &size);
      pthread_attr_destroy(&attr);
    }
    return reinterpret_cast<std::uintptr_t>(addr);
  }();
  return low;
}

// A reserved stack with an inaccessible guard page below it, so that an overflow faults at once
// instead of writing over whatever lies beneath. Reserved without committing memory: a deep run
// takes only the pages it touches.
class StackMapping {
public:
  explicit StackMapping(std::size_t size) {
    guard_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    total_ = size + guard_;
    void* mem = ::mmap(nullptr, total_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return;
    if (::mprotect(mem, guard_, PROT_NONE) != 0) {
      ::munmap(mem, total_);
      return;
    }
    base_ = static_cast<char*>(mem);
  }
  ~StackMapping() {
    if (base_ != nullptr) ::munmap(base_, total_);
  }
  StackMapping(const StackMapping&) = delete;
  StackMapping& operator=(const StackMapping&) = delete;

  bool ok() const { return base_ != nullptr; }
  char* bottom() const { return base_ + guard_; }
  std::size_t size() const { return total_ - guard_; }

private:
  char* base_ = nullptr;
  std::size_t guard_ = 0;
  std::size_t total_ = 0;
};

// What the thread runs and what it leaves for the caller.
struct Run {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void* runBody(void* argument) {
  auto* run = static_cast<Run*>(argument);
  try {
    (*run->body)();
  } catch (...) {
    run->error = std::current_exception();
  }
  return nullptr;
}

// Starts the body on a thread with `stack`; false when no thread could be started.
bool runOnThread(Run& run, const StackMapping& stack) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  bool started = ::pthread_attr_setstack(&attr, stack.bottom(), stack.size()) == 0 &&
                 ::pthread_create(&thread, &attr, runBody, &run) == 0;
  ::pthread_attr_destroy(&attr);
  if (started) ::pthread_join(thread, nullptr);
  return started;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& body) {
  StackMapping stack(largeStackSize);
  // Where no such stack can be had (address space limited), the body runs on the caller's stack.
  if (!stack.ok()) return body();
  // The top of the stack is used by every run: mapped in at once rather than a page fault at a time.
  prefaultPages(stack.bottom() + stack.size() - prefaultedStackBytes, prefaultedStackBytes, true);
  Run run{&body, nullptr};
  if (!runOnThread(run, stack)) return body();
  if (run.error) std::rethrow_exception(run.error);
}

std::size_t stackBytesLeft() {
  // The frame address, not that of a local: AddressSanitizer may place locals on a heap-allocated
  // fake stack, which would make the distance meaningless.
  auto addr = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t low = threadStackLow();
  return addr > low ? addr - low : 0;
}

}  // namespace quorlan::platform
