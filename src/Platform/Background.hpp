#pragma once
// A second thread for the plain, latency-bound work of a run: hashing a file that was opened for
// it, writing prepared buffers to a descriptor. The main thread hands a job over and waits for it
// where it needs the result, so the job's system calls and its computation overlap the main
// thread's own work.
//
// Why not a library thread: once a process has started a thread through the C library, the
// library and the C++ runtime take the multi-threaded road for the rest of the run (every
// `std::shared_ptr` count becomes a locked instruction, every `malloc` takes a lock), which cost
// this program about 6% of a compile. The worker is therefore a bare thread of the kernel that the
// C library does not know of. It may do only what needs no part of the library: plain
// computation, the system calls of `BackgroundJob` (made directly, so that they never set
// `errno`), and nothing that allocates, throws, logs or touches any state of the main thread other
// than its job. Where such a thread cannot be had (another processor architecture, an instrumented
// build, a process limited to one processor, a refused `clone`), every job simply runs on the main
// thread when it is handed over: the same results, in the same order.

#include <sys/uio.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quorlan::platform {

class BackgroundWorker;

// One piece of background work. `run` is called once, on the worker (or inline), and must keep to
// what the header above allows. The job's fields are the main thread's again once `wait` has
// returned for it.
class BackgroundJob {
public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Whether the job has been handed over and has not been waited for.
  bool pending() const { return state_.load(std::memory_order_relaxed) != idle; }

  // The system calls a job may make: each returns what the kernel returns, a negative error
  // number on failure (never through `errno`).
  static long read(int fd, void* buffer, std::size_t size);
  static long pwritev(int fd, const iovec* vectors, int count, std::uint64_t offset);

protected:
  ~BackgroundJob() = default;
  virtual void run() noexcept = 0;

private:
  friend class BackgroundWorker;
  static constexpr std::uint32_t idle = 0;
  static constexpr std::uint32_t queued = 1;
  static constexpr std::uint32_t done = 2;
  // A 32-bit word: the main thread sleeps on it until the worker marks the job done.
  std::atomic<std::uint32_t> state_{idle};
  // The queue slot the job was handed over in.
  std::uint32_t slot_ = 0;
};

class BackgroundWorker {
public:
  // Starts the worker thread, or a worker that runs each job inline where no thread can be had
  // (or `startThread` is false).
  explicit BackgroundWorker(bool startThread = true);
  // Waits for every job handed over, then stops the thread.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Hands the job over. The worker takes jobs up in the order they were handed over, but a job may
  // also be run by the thread that waits for it (below), so two jobs may run at once and in either
  // order: jobs in flight together must not depend on each other. The job must not be pending, and
  // must stay alive and unchanged until `wait` has returned for it. Any thread may hand jobs over.
  void submit(BackgroundJob& job);
  // Returns once the job has run; nothing to do for a job that is not pending. A job the worker
  // has not taken up yet is taken back and run on the calling thread: on a busy machine the worker
  // may wait for a processor, and the caller would wait for it in turn.
  void wait(BackgroundJob& job) noexcept;

  // Whether jobs run on a thread of their own.
  bool threaded() const { return stack_ != nullptr; }

private:
  static constexpr std::uint32_t slots = 64;
  static int threadMain(void* self);
  static void waitForWorker(BackgroundJob& job) noexcept;
  void loop() noexcept;
  void stop() noexcept;

  std::mutex submitting_;
  // A slot is emptied by the worker when it takes the job up, or by `wait` when it takes it back.
  std::atomic<BackgroundJob*> queue_[slots] = {};
  // Jobs handed over and jobs taken up; the worker sleeps on `head_` while both are equal.
  std::atomic<std::uint32_t> head_{0};
  std::atomic<std::uint32_t> tail_{0};
  std::atomic<bool> stopping_{false};
  // Set to the thread's id by the kernel at start and cleared (with a wake-up) when the thread
  // has ended, so that its stack can then be given back.
  int threadId_ = 0;
  void* stack_ = nullptr;
  std::size_t stackSize_ = 0;
};

// The worker of the process, started on first use and kept for the rest of the process (a thread
// at rest costs nothing; starting and ending one for every run would cost more than some jobs).
BackgroundWorker& processBackgroundWorker();

// Makes a worker the one of the run in progress on this thread, for the scope's lifetime, so that
// the writers of the run's files find it without it being passed through every layer.
class BackgroundScope {
public:
  explicit BackgroundScope(BackgroundWorker& worker);
  ~BackgroundScope();
  BackgroundScope(const BackgroundScope&) = delete;
  BackgroundScope& operator=(const BackgroundScope&) = delete;

private:
  BackgroundWorker* outer_;
};

// The worker of the innermost `BackgroundScope` of this thread, or none.
BackgroundWorker* currentBackgroundWorker();

}  // namespace quorlan::platform
