#pragma once
// Running deep but legal recursions: the whole entry runs on one thread with a large reserved
// stack, and recursive passes can ask how much of their stack is left.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorlan::platform {

// The stack reserved for `runWithLargeStack` (address space only; pages are used as touched).
inline constexpr std::size_t largeStackSize = std::size_t{1} << 30;

// Runs `body` on a new thread with a `largeStackSize` stack and waits for it; an exception thrown
// by `body` is rethrown here. Only one thread works at a time.
void runOnLargeStack(const std::function<void()>& body);

// Bytes between the caller's frame and the lowest usable address of the current thread's stack.
std::size_t stackBytesLeft();

template <class F>
auto runWithLargeStack(F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if constexpr (std::is_void_v<R>) {
    runOnLargeStack([&] { fn(); });
  } else {
    std::optional<R> result;
    runOnLargeStack([&] { result.emplace(fn()); });
    return std::move(*result);
  }
}

}  // namespace quorlan::platform
