// Results kept by address, and the slot of the input a bound constrains: both are looked up once per
// assertion of every query, so they take shortcuts that must give the plain answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Backend/Queries/PostProcessing/PointerMap.hpp"
#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"

namespace quorlan::postproc3test {
namespace {

struct Kept {
    int value = 0;
    bool flag = false;
};

TEST(PointerMap, FindsWhatWasKeptThroughGrowthAndClearing) {
    // Neighbouring objects (the usual keys: assertions side by side in a store) and scattered ones.
    std::vector<int> objects(5000);
    std::vector<std::unique_ptr<int>> scattered;
    for (int i = 0; i < 300; ++i) scattered.push_back(std::make_unique<int>(i));
    PointerMap<int, Kept> map;
    EXPECT_EQ(map.find(&objects[0]), nullptr);
    // Every other object, so that absent keys lie between present ones.
    for (std::size_t i = 0; i < objects.size(); i += 2) map.insert(&objects[i], Kept{static_cast<int>(i), i % 3 == 0});
    for (const auto& p : scattered) map.insert(p.get(), Kept{-*p, true});
    EXPECT_EQ(map.size(), objects.size() / 2 + scattered.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        const Kept* k = map.find(&objects[i]);
        if (i % 2 == 1) {
            EXPECT_EQ(k, nullptr) << i;
        } else {
            ASSERT_NE(k, nullptr) << i;
            EXPECT_EQ(k->value, static_cast<int>(i));
            EXPECT_EQ(k->flag, i % 3 == 0);
        }
    }
    for (const auto& p : scattered) {
        ASSERT_TRUE(map.contains(p.get()));
        EXPECT_EQ(map.find(p.get())->value, -*p);
    }
    // A value found can be changed in place.
    map.find(&objects[4])->value = 77;
    EXPECT_EQ(map.find(&objects[4])->value, 77);

    // Cleared, the room is kept and nothing is found; new values replace the old ones.
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_FALSE(map.contains(&objects[i])) << i;
    map.reserve(10);
    for (std::size_t i = 1; i < 40; i += 2) map.insert(&objects[i], Kept{1000 + static_cast<int>(i), false});
    for (std::size_t i = 0; i < 40; ++i) {
        const Kept* k = map.find(&objects[i]);
        EXPECT_EQ(k != nullptr, i % 2 == 1) << i;
        if (k != nullptr) {
            EXPECT_EQ(k->value, 1000 + static_cast<int>(i));
        }
    }
}

TEST(NetworkInputStatusSlot, IsThePlaceASearchFinds) {
    using X = NetworkIOElementVariable;
    auto status = [](std::int64_t level) { return NetworkInputStatus{X(Lv(level)), VariableConstraintStatus{}}; };
    auto bound = [](std::int64_t level) {
        std::vector<BuiltQueryAssertion::Term> lhs;
        lhs.emplace_back(mpq_class(1), X(Lv(level)));
        return BuiltQueryAssertion(std::move(lhs), QueryRelation::LeRel, mpq_class(0));
    };
    // Consecutive levels (the usual inputs), and lists with gaps and a variable listed twice, where
    // a variable's distance from the first is not its place.
    const std::vector<std::vector<std::int64_t>> lists = {
        {5, 6, 7, 8, 9}, {0, 2, 2, 3}, {0, 1, 1, 3, 4}, {3, 3, 3}, {1, 4, 9}, {7}, {},
    };
    for (const auto& levels : lists) {
        std::vector<NetworkInputStatus> statuses;
        for (std::int64_t l : levels) statuses.push_back(status(l));
        for (std::int64_t v = -1; v <= 11; ++v) {
            auto it = std::find_if(statuses.begin(), statuses.end(), [&](const NetworkInputStatus& s) { return s.first == X(Lv(v)); });
            const std::ptrdiff_t expected = it == statuses.end() ? -1 : it - statuses.begin();
            EXPECT_EQ(networkInputStatusSlot(statuses, bound(v)), expected) << "level " << v << " of " << levels.size();
        }
    }
    // An assertion of several terms bounds no one input.
    std::vector<BuiltQueryAssertion::Term> two;
    two.emplace_back(mpq_class(1), X(Lv(5)));
    two.emplace_back(mpq_class(1), X(Lv(6)));
    const std::vector<NetworkInputStatus> statuses = {status(5), status(6)};
    EXPECT_EQ(networkInputStatusSlot(statuses, BuiltQueryAssertion(std::move(two), QueryRelation::LeRel, mpq_class(0))), -1);
}

}  // namespace
}  // namespace quorlan::postproc3test
