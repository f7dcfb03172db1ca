#pragma once
// A second thread for the plain, latency-bound work of a run: hashing a file, writing prepared
// buffers to a descriptor. The main thread hands a job over and waits for it where it needs the
// result, so the job's system calls and its computation overlap the main thread's own work.
//
// The worker is an ordinary `std::thread`; the queue and each job's state are guarded by the
// worker's mutex. What a job touches besides its own fields is up to its owner, who must not read
// or change them between `submit` and the return of `wait`. Where the process may run on one
// processor only, or no thread can be started, every job simply runs on the calling thread when it
// is handed over: the same results, in the same order.

#include <sys/uio.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace quorlan::platform {

class BackgroundWorker;

// One piece of background work. `run` is called once, on the worker or on the thread that waits
// for it. The job's fields are its owner's again once `wait` has returned for it.
class BackgroundJob {
public:
  BackgroundJob() = default;
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;

  // Whether the job has been handed over and has not been waited for (asked by its owner).
  bool pending() const { return owner_ != nullptr; }

  // `read` and `pwritev`, retried when a signal interrupts them: what the call returns, or the
  // negative error number of a failure.
  static long read(int fd, void* buffer, std::size_t size);
  static long pwritev(int fd, const iovec* vectors, int count, std::uint64_t offset);

protected:
  ~BackgroundJob() = default;
  virtual void run() noexcept = 0;

private:
  friend class BackgroundWorker;
  enum class State : std::uint8_t { queued, running, done };
  // Set by `submit` and cleared by `wait`, both on the owner's thread.
  BackgroundWorker* owner_ = nullptr;
  // The rest is guarded by the owner's mutex while the job is pending.
  State state_ = State::done;
  BackgroundJob* previous_ = nullptr;
  BackgroundJob* next_ = nullptr;
};

class BackgroundWorker {
public:
  // Starts the worker thread, or a worker that runs each job inline where no thread can be had
  // (or `startThread` is false).
  explicit BackgroundWorker(bool startThread = true);
  // Runs every job handed over and not waited for, then stops the thread.
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // Hands the job over; it never fails. The worker takes jobs up in the order they were handed
  // over, but a job may also be run by the thread that waits for it (below), so two jobs may run at
  // once and in either order: jobs in flight together must not depend on each other. The job must
  // not be pending, and must stay alive and unchanged until `wait` has returned for it.
  void submit(BackgroundJob& job) noexcept;
  // Returns once the job has run; nothing to do for a job that is not pending. A job the worker
  // has not taken up yet is taken back and run on the calling thread: on a busy machine the worker
  // may wait for a processor, and the caller would wait for it in turn.
  void wait(BackgroundJob& job) noexcept;

  // Whether jobs run on a thread of their own.
  bool threaded() const { return thread_.joinable(); }

private:
  void loop() noexcept;
  void unlink(BackgroundJob& job) noexcept;

  std::mutex mutex_;
  // Signalled when a job is queued or the worker is to stop.
  std::condition_variable queued_;
  // Signalled when the worker has run a job.
  std::condition_variable finished_;
  // The jobs handed over and not yet taken up, oldest first.
  BackgroundJob* first_ = nullptr;
  BackgroundJob* last_ = nullptr;
  bool stopping_ = false;
  std::thread thread_;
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
