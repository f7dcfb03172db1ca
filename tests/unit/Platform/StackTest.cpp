// Running on the large stack: results and failures come back, and recursion far deeper than the
// default stack allows completes.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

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

TEST(LargeStack, GivesBackResultsAndFailures) {
  EXPECT_EQ(runWithLargeStack([] { return std::string("done"); }), "done");
  EXPECT_THROW(runWithLargeStack([]() -> int { throw std::runtime_error("inner"); }), std::runtime_error);
  int calls = 0;
  runWithLargeStack([&] { ++calls; });
  EXPECT_EQ(calls, 1);
}

TEST(LargeStack, HoldsRecursionBeyondTheDefaultStack) {
  // About 300 bytes per frame: 100,000 frames need some 30 MB, beyond the usual 8 MB.
  EXPECT_EQ(runWithLargeStack([] { return recurse(100000); }), 100000u);
  EXPECT_GT(runWithLargeStack([] { return stackBytesLeft(); }), std::size_t{512} << 20);
}

}  // namespace
}  // namespace quorlan::platform
