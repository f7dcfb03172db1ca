#include "Platform/Background.hpp"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <linux/futex.h>

#if (defined(__x86_64__) || defined(__aarch64__)) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define QUORLAN_BACKGROUND_THREAD 1
#else
#define QUORLAN_BACKGROUND_THREAD 0
#endif

namespace quorlan::platform {

namespace {

// A system call made directly: the result, or a negative error number. The library's `syscall`
// would set `errno`, which the worker shares with the main thread.
#if QUORLAN_BACKGROUND_THREAD && defined(__x86_64__)
long directCall(long number, long a1, long a2, long a3, long a4, long a5 = 0) {
  long result;
  register long r10 __asm__("r10") = a4;
  register long r8 __asm__("r8") = a5;
  __asm__ volatile("syscall"
                   : "=a"(result)
                   : "a"(number), "D"(a1), "S"(a2), "d"(a3), "r"(r10), "r"(r8)
                   : "rcx", "r11", "memory");
  return result;
}
#elif QUORLAN_BACKGROUND_THREAD && defined(__aarch64__)
long directCall(long number, long a1, long a2, long a3, long a4, long a5 = 0) {
  register long x8 __asm__("x8") = number;
  register long x0 __asm__("x0") = a1;
  register long x1 __asm__("x1") = a2;
  register long x2 __asm__("x2") = a3;
  register long x3 __asm__("x3") = a4;
  register long x4 __asm__("x4") = a5;
  __asm__ volatile("svc 0" : "+r"(x0) : "r"(x8), "r"(x1), "r"(x2), "r"(x3), "r"(x4) : "memory");
  return x0;
}
#else
// Jobs run on the main thread here, where the library's calls are safe.
long directCall(long number, long a1, long a2, long a3, long a4, long a5 = 0) {
  long result = ::syscall(number, a1, a2, a3, a4, a5);
  return result < 0 ? -errno : result;
}
#endif

template <class T>
long address(T* p) {
  return reinterpret_cast<long>(p);
}

void futexWait(void* word, std::uint32_t expected) {
  directCall(SYS_futex, address(word), FUTEX_WAIT_PRIVATE, static_cast<long>(expected), 0);
}

// The kernel's wake-up at a thread's end is not a private one.
void futexWaitShared(void* word, std::uint32_t expected) {
  directCall(SYS_futex, address(word), FUTEX_WAIT, static_cast<long>(expected), 0);
}

void futexWake(void* word) { directCall(SYS_futex, address(word), FUTEX_WAKE_PRIVATE, 1 << 30, 0); }

static_assert(sizeof(std::atomic<std::uint32_t>) == 4 && sizeof(int) == 4);

#if QUORLAN_BACKGROUND_THREAD
constexpr std::size_t stackBytes = std::size_t{64} << 10;

// Whether the process may run on more than one processor at once: on one, a second thread only
// takes turns with the main one.
bool severalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}
#endif

}  // namespace

long BackgroundJob::read(int fd, void* buffer, std::size_t size) {
  for (;;) {
    long n = directCall(SYS_read, fd, address(buffer), static_cast<long>(size), 0);
    if (n != -EINTR) return n;
  }
}

long BackgroundJob::pwritev(int fd, const iovec* vectors, int count, std::uint64_t offset) {
  for (;;) {
    // The offset as its low and high words; a 64-bit system takes it whole from the low one.
    long n = directCall(SYS_pwritev, fd, address(vectors), count, static_cast<long>(offset),
                        sizeof(long) == 8 ? 0 : static_cast<long>(offset >> 32));
    if (n != -EINTR) return n;
  }
}

BackgroundWorker::BackgroundWorker(bool startThread) {
#if QUORLAN_BACKGROUND_THREAD
  if (!startThread || !severalProcessors()) return;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return;
  const std::size_t guard = static_cast<std::size_t>(page);
  void* mapping = ::mmap(nullptr, stackBytes + guard, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK | MAP_NORESERVE, -1, 0);
  if (mapping == MAP_FAILED) return;
  // A page below the stack that faults, so that an overflow cannot reach other memory.
  if (::mprotect(mapping, guard, PROT_NONE) != 0) {
    ::munmap(mapping, stackBytes + guard);
    return;
  }
  // The thread starts with every signal blocked, so that no handler ever runs on it: it shares
  // the main thread's thread-local storage.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  constexpr int flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM |
                        CLONE_PARENT_SETTID | CLONE_CHILD_CLEARTID;
  char* top = static_cast<char*>(mapping) + guard + stackBytes;
  const int id = ::clone(&BackgroundWorker::threadMain, top, flags, this, &threadId_, nullptr, &threadId_);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (id <= 0) {
    threadId_ = 0;
    ::munmap(mapping, stackBytes + guard);
    return;
  }
  stack_ = mapping;
  stackSize_ = stackBytes + guard;
#else
  static_cast<void>(startThread);
#endif
}

BackgroundWorker::~BackgroundWorker() { stop(); }

int BackgroundWorker::threadMain(void* self) {
  static_cast<BackgroundWorker*>(self)->loop();
  return 0;
}

void BackgroundWorker::loop() noexcept {
  for (;;) {
    const std::uint32_t taken = tail_.load(std::memory_order_relaxed);
    if (head_.load(std::memory_order_seq_cst) == taken) {
      if (stopping_.load(std::memory_order_seq_cst)) return;
      futexWait(&head_, taken);
      continue;
    }
    BackgroundJob* job = queue_[taken % slots].exchange(nullptr, std::memory_order_acq_rel);
    tail_.store(taken + 1, std::memory_order_release);
    // A job taken back is run by the thread that waited for it.
    if (job != nullptr) job->run();
    if (job == nullptr) continue;
    // The job belongs to the main thread again from here; a waiter is woken.
    if (job->state_.exchange(BackgroundJob::done, std::memory_order_acq_rel) != BackgroundJob::queued) {
      futexWake(&job->state_);
    }
  }
}

void BackgroundWorker::submit(BackgroundJob& job) {
  if (!threaded()) {
    job.run();
    job.state_.store(BackgroundJob::done, std::memory_order_relaxed);
    return;
  }
  const std::lock_guard<std::mutex> lock(submitting_);
  const std::uint32_t next = head_.load(std::memory_order_relaxed);
  // The queue is never nearly full in practice (a caller keeps a few jobs at most); should it be,
  // the job taken up longest ago is waited for.
  // Never in practice (an owner keeps a few jobs at most): the worker is given the processor until
  // it has taken the oldest job up.
  while (next - tail_.load(std::memory_order_acquire) >= slots) ::sched_yield();
  job.slot_ = next % slots;
  job.state_.store(BackgroundJob::queued, std::memory_order_relaxed);
  queue_[next % slots].store(&job, std::memory_order_relaxed);
  head_.store(next + 1, std::memory_order_seq_cst);
  futexWake(&head_);
}

void BackgroundWorker::wait(BackgroundJob& job) noexcept {
  const std::uint32_t state = job.state_.load(std::memory_order_acquire);
  if (state == BackgroundJob::idle) return;
  if (state != BackgroundJob::done && threaded()) {
    BackgroundJob* expected = &job;
    if (queue_[job.slot_].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) {
      job.run();
      job.state_.store(BackgroundJob::idle, std::memory_order_relaxed);
      return;
    }
  }
  waitForWorker(job);
}

void BackgroundWorker::waitForWorker(BackgroundJob& job) noexcept {
  for (;;) {
    std::uint32_t state = job.state_.load(std::memory_order_acquire);
    if (state == BackgroundJob::idle) return;
    if (state == BackgroundJob::done) break;
    // Marks that a waiter sleeps, so that the worker wakes it.
    constexpr std::uint32_t waited = BackgroundJob::queued | 4;
    if (state == BackgroundJob::queued &&
        !job.state_.compare_exchange_strong(state, waited, std::memory_order_acq_rel)) {
      continue;
    }
    futexWait(&job.state_, waited);
  }
  job.state_.store(BackgroundJob::idle, std::memory_order_relaxed);
}

void BackgroundWorker::stop() noexcept {
  if (!threaded()) return;
  stopping_.store(true, std::memory_order_seq_cst);
  futexWake(&head_);
  // The kernel clears the id when the thread has ended; only then is its stack free.
  for (;;) {
    const int id = __atomic_load_n(&threadId_, __ATOMIC_ACQUIRE);
    if (id == 0) break;
    futexWaitShared(&threadId_, static_cast<std::uint32_t>(id));
  }
  ::munmap(stack_, stackSize_);
  stack_ = nullptr;
}

BackgroundWorker& processBackgroundWorker() {
  // Never destroyed: the process's end takes the thread with it, and a run's jobs are all waited
  // for by their owners.
  static BackgroundWorker* const worker = new BackgroundWorker();
  return *worker;
}

namespace {
thread_local BackgroundWorker* current = nullptr;
}  // namespace

BackgroundScope::BackgroundScope(BackgroundWorker& worker) : outer_(current) { current = &worker; }

BackgroundScope::~BackgroundScope() { current = outer_; }

BackgroundWorker* currentBackgroundWorker() { return current; }

}  // namespace quorlan::platform
