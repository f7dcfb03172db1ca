#include "Platform/Stack.hpp"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>

#include "Platform/Heap.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define QUORLAN_STACK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORLAN_STACK_ASAN 1
#endif
#endif
#ifdef QUORLAN_STACK_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define QUORLAN_STACK_VALGRIND 1
#endif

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

// The lowest usable address of the large stack the code runs on, or 0 while it runs on the thread's
// own stack.
thread_local std::uintptr_t largeStackLow = 0;

// One switch onto a large stack and back. The body runs in `enter`, which must not let an
// exception escape: unwinding cannot cross from one stack to the other, so a failure is kept here
// and rethrown on the caller's stack.
struct Switch {
  const std::function<void()>* body = nullptr;
  std::exception_ptr error;
  ucontext_t caller{};
  ucontext_t callee{};
  void* stackBottom = nullptr;
  std::size_t stackSize = 0;
#ifdef QUORLAN_STACK_ASAN
  void* callerFakeStack = nullptr;
  const void* callerBottom = nullptr;
  std::size_t callerSize = 0;
#endif
};

// makecontext passes only int arguments, so the switch in progress is handed over here.
thread_local Switch* pendingSwitch = nullptr;

void enter() {
  Switch* current = pendingSwitch;
#ifdef QUORLAN_STACK_ASAN
  __sanitizer_finish_switch_fiber(nullptr, &current->callerBottom, &current->callerSize);
#endif
  try {
    (*current->body)();
  } catch (...) {
    current->error = std::current_exception();
  }
#ifdef QUORLAN_STACK_ASAN
  // This stack is left for good: its fake frames are dropped.
  __sanitizer_start_switch_fiber(nullptr, current->callerBottom, current->callerSize);
#endif
  setcontext(&current->caller);
}

// A reserved stack with an inaccessible guard page below it, so that an overflow faults at once
// instead of writing over whatever lies beneath.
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

// Switches onto the stack `sw` names, runs the body there and comes back. Kept apart from the
// code around it: getcontext returns twice, and no local of the caller may live across it.
[[gnu::noinline]] bool switchAndRun(Switch& sw) {
  if (getcontext(&sw.callee) != 0) return false;
  sw.callee.uc_stack.ss_sp = sw.stackBottom;
  sw.callee.uc_stack.ss_size = sw.stackSize;
  sw.callee.uc_link = nullptr;
  makecontext(&sw.callee, enter, 0);
#ifdef QUORLAN_STACK_ASAN
  __sanitizer_start_switch_fiber(&sw.callerFakeStack, sw.stackBottom, sw.stackSize);
#endif
  swapcontext(&sw.caller, &sw.callee);
#ifdef QUORLAN_STACK_ASAN
  __sanitizer_finish_switch_fiber(sw.callerFakeStack, nullptr, nullptr);
#endif
  return true;
}

}  // namespace

void runOnLargeStack(const std::function<void()>& body) {
  // The body runs on this thread, on a stack of its own. A second thread would do as well for the
  // depth, but once a process has started one, the C++ library makes every shared pointer's count
  // atomic for the rest of the run.
  StackMapping stack(largeStackSize);
  // Where no such stack can be had (address space limited), the body runs on the caller's stack.
  if (!stack.ok()) return body();
  // The top of the stack is used by every run: mapped in at once rather than a page fault at a time.
  prefaultPages(stack.bottom() + stack.size() - prefaultedStackBytes, prefaultedStackBytes, true);

  Switch sw;
  sw.body = &body;
  sw.stackBottom = stack.bottom();
  sw.stackSize = stack.size();
#ifdef QUORLAN_STACK_VALGRIND
  // Tells valgrind that this range is a stack, so that it does not take the switch for a huge frame.
  unsigned valgrindId = VALGRIND_STACK_REGISTER(stack.bottom(), stack.bottom() + stack.size());
#endif
  Switch* outerSwitch = pendingSwitch;
  std::uintptr_t outerLow = largeStackLow;
  pendingSwitch = &sw;
  largeStackLow = reinterpret_cast<std::uintptr_t>(sw.stackBottom);
  bool switched = switchAndRun(sw);
  pendingSwitch = outerSwitch;
  largeStackLow = outerLow;
#ifdef QUORLAN_STACK_VALGRIND
  VALGRIND_STACK_DEREGISTER(valgrindId);
#endif
  if (!switched) return body();
  if (sw.error) std::rethrow_exception(sw.error);
}

std::size_t stackBytesLeft() {
  // The frame address, not that of a local: AddressSanitizer may place locals on a heap-allocated
  // fake stack, which would make the distance meaningless.
  auto addr = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t low = largeStackLow != 0 ? largeStackLow : threadStackLow();
  return addr > low ? addr - low : 0;
}

}  // namespace quorlan::platform
