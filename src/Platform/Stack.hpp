#pragma once
// Running deep but legal recursions: the whole entry runs on a large reserved stack of the calling
// thread, and recursive passes can ask how much of their stack is left.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorlan::platform {

// The stack reserved for `runWithLargeStack` (address space only; pages are used as touched).
inline constexpr std::size_t largeStackSize = std::size_t{1} << 30;

// Runs `body` on this thread, switched onto a freshly reserved `largeStackSize` stack with a guard
// page below it, and switches back when it is done; an exception thrown by `body` is rethrown here.
// No thread is started, so the process stays single-threaded. Where the stack cannot be reserved,
// `body` runs on the caller's stack.
void runOnLargeStack(const std::function<void()>& body);

// Bytes between the caller's frame and the lowest usable address of the stack it runs on (the
// large stack inside `runOnLargeStack`, the thread's own stack elsewhere).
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
