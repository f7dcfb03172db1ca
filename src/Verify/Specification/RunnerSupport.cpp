/*
 * Small helpers for a verification run: they add up statistics and counts, measure text in code
 * points, build progress text and seed random generators. They keep no state between calls, so
 * they can be used in any order.
 */
#include "Verify/Specification/RunnerSupport.hpp"

#include <algorithm>

#include "Prelude/Failure.hpp"

namespace quorlan {

MultiPropertyStats operator+(const MultiPropertyStats& a, const MultiPropertyStats& b) {
    return MultiPropertyStats{a.numberVerified + b.numberVerified, a.numberFalsified + b.numberFalsified,
                              a.numberTimedOut + b.numberTimedOut, a.numberErrored + b.numberErrored};
}

MultiPropertyStats sumStats(const std::vector<MultiPropertyStats>& stats) {
    MultiPropertyStats total;
    for (const MultiPropertyStats& s : stats) total = total + s;
    return total;
}

std::int64_t codePointLength(std::string_view text) {
    // Every character has exactly one byte that is not a continuation byte (10xxxxxx).
    return std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
}

std::int64_t maximumOf(const std::vector<std::int64_t>& values) {
    // On an empty range max_element returns end(), and reading through it would be undefined, so
    // the empty list is turned away first.
    if (values.empty()) throw UnrecoverableError("maximumOf: the greatest element of an empty list");
    return *std::max_element(values.begin(), values.end());
}

std::string decimalText(std::int64_t value) { return std::to_string(value); }

std::string progressCount(std::int64_t done, std::int64_t total) {
    return decimalText(done) + "/" + decimalText(total) + " queries";
}

std::mt19937_64 freshRandomGenerator() {
    std::random_device device;
    // The seed sequence spreads four device draws over the generator's whole state, which is far
    // wider than one draw.
    std::seed_seq seed{device(), device(), device(), device()};
    return std::mt19937_64(seed);
}

std::int64_t integerSum(const std::vector<std::int64_t>& counts) {
    std::int64_t total = 0;
    for (std::int64_t c : counts) total += c;
    return total;
}

}  // namespace quorlan
