/*
 * Hands out integers one by one; reaching the last value sets a flag instead of incrementing, so
 * range(3, 3) yields 3 once.
 */
#include "Prelude/Supply.hpp"

#include "Platform/Exceptions.hpp"

namespace quorlan {

std::int64_t Supply::demand() {
    if (exhausted_) {
        platform::developerError(platform::text("runSupplyT was not provided with an infinite list"));
    }
    std::int64_t value = next_;
    if (next_ == last_) {
        exhausted_ = true;
    } else {
        ++next_;
    }
    return value;
}

}  // namespace quorlan
