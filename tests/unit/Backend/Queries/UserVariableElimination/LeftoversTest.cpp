// What a query set leaves for later: held until the next set starts, then freed, each thing once.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Leftovers.hpp"

namespace quorlan::releasetest {
namespace {

TEST(SetLeftovers, HeldUntilTheNextSetStartsThenFreedOnce) {
    SetLeftovers::release();
    int freed = 0;
    struct Counted {
        int* freed;
        explicit Counted(int* f) : freed(f) {}
        Counted(Counted&& o) noexcept : freed(std::exchange(o.freed, nullptr)) {}
        ~Counted() {
            if (freed) ++*freed;
        }
    };
    auto shared = std::make_shared<std::vector<int>>(1000, 7);
    std::weak_ptr<std::vector<int>> observed = shared;
    SetLeftovers::keep(std::move(shared));
    for (int i = 0; i < 3; ++i) SetLeftovers::keep(Counted(&freed));
    EXPECT_FALSE(observed.expired());
    EXPECT_EQ(freed, 0);

    SetLeftovers::release();
    EXPECT_TRUE(observed.expired());
    EXPECT_EQ(freed, 3);

    // A second start frees nothing again; what is kept after it waits for the next one.
    SetLeftovers::keep(Counted(&freed));
    EXPECT_EQ(freed, 3);
    SetLeftovers::release();
    SetLeftovers::release();
    EXPECT_EQ(freed, 4);
}

}  // namespace
}  // namespace quorlan::releasetest
