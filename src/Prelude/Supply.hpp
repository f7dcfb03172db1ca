#pragma once

// Fresh values for the passes that need them. A pass draws the next value with `demand` from the
// `Supply&` it is given, never from a counter of its own.

#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

namespace quorlan {

// The integers from a start up to a last value, handed out in order. The counting supplies that
// the system feeds run up to the largest 64-bit integer; after a run the object holds what is left.
class Supply {
public:
    // first, first + 1, ..., up to the largest 64-bit integer.
    static Supply countingFrom(std::int64_t first) {
        return Supply(first, std::numeric_limits<std::int64_t>::max());
    }
    // first, first + 1, ..., last; nothing when last < first.
    static Supply range(std::int64_t first, std::int64_t last) { return Supply(first, last); }
    // A supply with nothing in it.
    static Supply empty() { return Supply(1, 0); }

    // The next value. An exhausted supply is an internal invariant violation: it raises a
    // developer error "runSupplyT was not provided with an infinite list".
    std::int64_t demand();

    bool isExhausted() const { return exhausted_; }

private:
    Supply(std::int64_t first, std::int64_t last) : next_(first), last_(last), exhausted_(last < first) {}

    std::int64_t next_;
    std::int64_t last_;
    bool exhausted_;  // kept apart from next_ so that a supply ending at the maximum never overflows
};

// Runs the computation, which takes the supply by reference; the supply keeps what is left.
template <class F>
decltype(auto) runSupplyT(Supply& supply, F&& computation) {
    return std::forward<F>(computation)(supply);
}

// Runs the computation with its own supply; what is left is dropped.
template <class F>
decltype(auto) runSupply(Supply supply, F&& computation) {
    return std::forward<F>(computation)(supply);
}

// Runs `action`; when it throws an `Error`, the supply is put back as it stood before the action,
// so the values the failed action drew are handed out again, and `handler(error)` runs. Failures of
// other types, supply exhaustion among them, pass through untouched.
template <class Error, class Action, class Handler>
auto catchErrorWithSupply(Supply& supply, Action&& action, Handler&& handler)
    -> std::invoke_result_t<Action&> {
    Supply snapshot = supply;
    try {
        return action();
    } catch (const Error& error) {
        supply = snapshot;
        return handler(error);
    }
}

}  // namespace quorlan
