// Running on the large stack: results and failures come back, recursion far deeper than the
// default stack allows completes, the body's thread is gone once the call returns, and the stack
// left is measured on whichever stack the code runs.

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>

#include "Platform/Stack.hpp"

namespace quorlan::platform {
namespace {

// Each frame keeps a buffer alive across the call, so the depth costs real stack.
std::size_t recurse(std::size_t n) {
  volatile char buffer[256];
  buffer[0] = static_cast<char>(n);
  if (n == 0) return buffer[0];
  return recurse(n - 1) + 1 + static_cast<std::size_t>(buffer[0] * 0);
}

// Throws from the bottom of a deep recursion, so the failure unwinds many frames of the large stack.
std::size_t recurseThenThrow(std::size_t n) {
  volatile char buffer[256];
  buffer[0] = static_cast<char>(n);
  if (n == 0) throw std::runtime_error("deep");
  return recurseThenThrow(n - 1) + 1 + static_cast<std::size_t>(buffer[0] * 0);
}

// The number of threads the process has, as the kernel counts them.
int threadCount() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(LargeStack, GivesBackResultsAndFailures) {
  EXPECT_EQ(runWithLargeStack([] { return std::string("done"); }), "done");
  EXPECT_THROW(runWithLargeStack([]() -> int { throw std::runtime_error("inner"); }), std::runtime_error);
  try {
    runWithLargeStack([] { return recurseThenThrow(50000); });
    ADD_FAILURE() << "no exception came back";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "deep");
  }
  int calls = 0;
  runWithLargeStack([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  // Still usable after a failure, and nested runs work.
  EXPECT_EQ(runWithLargeStack([] { return runWithLargeStack([] { return recurse(1000); }) + 1; }), 1001u);
}

TEST(LargeStack, HoldsRecursionBeyondTheDefaultStack) {
  // About 300 bytes per frame: 100,000 frames need some 30 MB, beyond the usual 8 MB.
  EXPECT_EQ(runWithLargeStack([] { return recurse(100000); }), 100000u);
}

TEST(LargeStack, RunsOnAThreadThatEndsWithTheCall) {
  int before = threadCount();
  ASSERT_GT(before, 0);
  EXPECT_EQ(runWithLargeStack([] { return threadCount(); }), before + 1);
  EXPECT_EQ(threadCount(), before);
}

TEST(LargeStack, MeasuresTheStackInUse) {
  std::size_t outside = stackBytesLeft();
  EXPECT_GT(outside, std::size_t{16} << 10);
  auto [inside, nested] = runWithLargeStack([] {
    std::size_t here = stackBytesLeft();
    std::size_t deeper = runWithLargeStack([] { return stackBytesLeft(); });
    return std::pair{here, deeper};
  });
  EXPECT_GT(inside, std::size_t{512} << 20);
  EXPECT_LE(inside, largeStackSize);
  EXPECT_GT(nested, std::size_t{512} << 20);
  EXPECT_LE(nested, largeStackSize);
  // Back on the caller's stack, the measure is the thread's again.
  std::size_t after = stackBytesLeft();
  EXPECT_LT(after > outside ? after - outside : outside - after, std::size_t{4} << 10);
}

}  // namespace
}  // namespace quorlan::platform
