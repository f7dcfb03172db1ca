#include "Platform/Stack.hpp"

#include <pthread.h>

#include <cstdint>

namespace quorlan::platform {

namespace {

struct Job {
  const std::function<void()>* body;
  std::exception_ptr error;
};

void* runJob(void* arg) {
  auto* job = static_cast<Job*>(arg);
  try {
    (*job->body)();
  } catch (...) {
    job->error = std::current_exception();
  }
  return nullptr;
}

// The lowest address of this thread's stack, found once per thread.
std::uintptr_t stackLow() {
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

}  // namespace

void runOnLargeStack(const std::function<void()>& body) {
  pthread_attr_t attr;
  Job job{&body, nullptr};
  pthread_t thread;
  // Where no such thread can be had (address space limited), the body runs on the caller's stack.
  if (pthread_attr_init(&attr) != 0) return body();
  int rc = pthread_attr_setstacksize(&attr, largeStackSize);
  if (rc == 0) rc = pthread_create(&thread, &attr, runJob, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) return body();
  pthread_join(thread, nullptr);
  if (job.error) std::rethrow_exception(job.error);
}

std::size_t stackBytesLeft() {
  // The frame address, not that of a local: AddressSanitizer may place locals on a heap-allocated
  // fake stack, which would make the distance meaningless.
  auto addr = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  std::uintptr_t low = stackLow();
  return addr > low ? addr - low : 0;
}

}  // namespace quorlan::platform
