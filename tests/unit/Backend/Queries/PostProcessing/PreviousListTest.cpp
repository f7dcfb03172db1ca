// Results per element kept for the next list: each list's results must be those of its own keys,
// whatever the previous list was, and only the keys between the runs shared with the previous list
// are worked out again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Queries/PostProcessing/PreviousList.hpp"

namespace quorlan::postfasttest {
namespace {

TEST(PreviousList, EachListGetsTheResultsOfItsOwnKeys) {
    // Successive lists: equal, one key changed in the middle, at either end, longer, shorter, empty,
    // a key repeated, and all new.
    std::vector<std::vector<int>> lists = {
        {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 9, 4, 5}, {7, 2, 9, 4, 5}, {7, 2, 9, 4, 8}, {7, 2, 9, 4, 8, 6},
        {7, 2, 4, 8, 6}, {},              {3, 3, 3},       {3, 1, 3},       {5, 6, 7},       {5, 6, 7, 5, 6, 7},
    };
    // Long lists, compared in blocks: one key changed on either side of a block's edge and at the
    // ends, a key inserted and removed, and runs of one repeated key.
    std::vector<int> base(200);
    for (int i = 0; i < 200; ++i) base[static_cast<std::size_t>(i)] = 1000 + i;
    lists.push_back(base);
    for (std::size_t at : {0u, 31u, 32u, 33u, 100u, 167u, 168u, 199u}) {
        std::vector<int> changed = base;
        changed[at] = -1;
        lists.push_back(changed);
        lists.push_back(base);
    }
    std::vector<int> longer = base;
    longer.insert(longer.begin() + 64, -2);
    lists.push_back(longer);
    lists.push_back(base);
    lists.push_back(std::vector<int>(100, 7));
    lists.push_back(std::vector<int>(101, 7));
    lists.push_back(std::vector<int>(64, 7));
    PreviousList<int, std::string> kept;
    std::vector<int> previous;
    for (const std::vector<int>& keys : lists) {
        std::vector<int> computed;
        const std::vector<std::string>& values = kept.map(keys, [&](int k) {
            computed.push_back(k);
            return "r" + std::to_string(k);
        });
        std::vector<std::string> expected;
        for (int k : keys) expected.push_back("r" + std::to_string(k));
        EXPECT_EQ(values, expected);
        // Only the keys between the shared runs were worked out.
        std::size_t prefix = 0;
        while (prefix < keys.size() && prefix < previous.size() && keys[prefix] == previous[prefix]) ++prefix;
        std::size_t suffix = 0;
        while (suffix < keys.size() - prefix && suffix < previous.size() - prefix &&
               keys[keys.size() - 1 - suffix] == previous[previous.size() - 1 - suffix])
            ++suffix;
        EXPECT_EQ(computed, std::vector<int>(keys.begin() + static_cast<std::ptrdiff_t>(prefix),
                                             keys.end() - static_cast<std::ptrdiff_t>(suffix)));
        previous = keys;
    }
}

TEST(PreviousList, AFailedComputationLeavesConsistentResults) {
    PreviousList<int, int> kept;
    // The computation fails on the second new key: the same list again, or another, still gets
    // its own results.
    for (const std::vector<int>& next : {std::vector<int>{1, 5, 6, 4}, std::vector<int>{1, 5, 3, 4}}) {
        kept.map(std::vector<int>{1, 2, 3, 4}, [](int k) { return k * 10; });
        EXPECT_THROW(kept.map(std::vector<int>{1, 5, 6, 4},
                              [](int k) {
                                  if (k == 6) throw 0;
                                  return k * 10;
                              }),
                     int);
        std::vector<int> expected;
        for (int k : next) expected.push_back(k * 10);
        EXPECT_EQ(kept.map(next, [](int k) { return k * 10; }), expected);
    }
    kept.clear();
    EXPECT_EQ(kept.map(std::vector<int>{2}, [](int k) { return k * 10; }), std::vector<int>{20});
}

}  // namespace
}  // namespace quorlan::postfasttest
