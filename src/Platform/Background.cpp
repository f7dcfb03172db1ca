#include "Platform/Background.hpp"

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace quorlan::platform {

namespace {

// Whether the process may run on more than one processor at once: on one, a second thread only
// takes turns with the main one.
bool severalProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return ::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) >= 2;
}

}  // namespace

long BackgroundJob::read(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -static_cast<long>(errno);
  }
}

long BackgroundJob::pwritev(int fd, const iovec* vectors, int count, std::uint64_t offset) {
  for (;;) {
    const ssize_t n = ::pwritev(fd, vectors, count, static_cast<off_t>(offset));
    if (n >= 0) return static_cast<long>(n);
    if (errno != EINTR) return -static_cast<long>(errno);
  }
}

BackgroundWorker::BackgroundWorker(bool startThread) {
  if (!startThread || !severalProcessors()) return;
  try {
    thread_ = std::thread([this] { loop(); });
  } catch (const std::system_error&) {
    // No thread to be had (a process or user limit): jobs run inline.
  }
}

BackgroundWorker::~BackgroundWorker() {
  if (!threaded()) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void BackgroundWorker::unlink(BackgroundJob& job) noexcept {
  (job.previous_ != nullptr ? job.previous_->next_ : first_) = job.next_;
  (job.next_ != nullptr ? job.next_->previous_ : last_) = job.previous_;
  job.previous_ = nullptr;
  job.next_ = nullptr;
}

void BackgroundWorker::loop() noexcept {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return first_ != nullptr || stopping_; });
    // Jobs still queued when the worker is told to stop are run first.
    if (first_ == nullptr) return;
    BackgroundJob& job = *first_;
    unlink(job);
    job.state_ = BackgroundJob::State::running;
    lock.unlock();
    job.run();
    lock.lock();
    job.state_ = BackgroundJob::State::done;
    finished_.notify_all();
  }
}

void BackgroundWorker::submit(BackgroundJob& job) noexcept {
  job.owner_ = this;
  if (!threaded()) {
    job.run();
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job.state_ = BackgroundJob::State::queued;
    job.previous_ = last_;
    job.next_ = nullptr;
    (last_ != nullptr ? last_->next_ : first_) = &job;
    last_ = &job;
  }
  queued_.notify_one();
}

void BackgroundWorker::wait(BackgroundJob& job) noexcept {
  if (job.owner_ == nullptr) return;
  job.owner_ = nullptr;
  if (!threaded()) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (job.state_ == BackgroundJob::State::queued) {
    unlink(job);
    job.state_ = BackgroundJob::State::done;
    lock.unlock();
    job.run();
    return;
  }
  finished_.wait(lock, [&job] { return job.state_ == BackgroundJob::State::done; });
}

BackgroundWorker& processBackgroundWorker() {
  // Never destroyed: the thread waits at rest until the process ends, and a run's jobs are all
  // waited for by their owners.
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
