#pragma once
// Running deep but legal recursions: the whole entry runs on a thread with a large stack, and
// recursive passes can ask how much of their stack is left.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace quorlan::platform {

// The stack of the thread that `runWithLargeStack` starts (address space only; pages are used as
// touched).
inline constexpr std::size_t largeStackSize = std::size_t{1} << 30;

// Runs `body` on a thread of its own with a freshly reserved `largeStackSize` stack (a guard page
// below it), and waits for it; an exception thrown by `body` is rethrown here. The body sees the
// new thread's thread-local state, not the caller's. Where no such thread can be had (address
// space limited), `body` runs on the caller's thread and stack.
void runOnLargeStack(const std::function<void()>& body);

// Bytes between the caller's frame and the lowest usable address of the stack it runs on.
std::size_t stackBytesLeft();

// The stack a recursive pass keeps in reserve: below it, it stops with a "nested too deeply" error
// rather than run out.
inline constexpr std::size_t minimumStackLeft = std::size_t{1} << 20;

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
