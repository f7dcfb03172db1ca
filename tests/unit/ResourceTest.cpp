#include "Resource.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

TEST(ExternalResource, OrderAndForms) {
    EXPECT_LT(ExternalResource::Network, ExternalResource::Dataset);
    EXPECT_LT(ExternalResource::Dataset, ExternalResource::Parameter);
    EXPECT_EQ(show(ExternalResource::Dataset), "Dataset");
    EXPECT_EQ(platform::layoutAsText(pretty(ExternalResource::Network)), "network");
    EXPECT_EQ(platform::layoutAsText(pretty(ExternalResource::Parameter)), "parameter");
}

}  // namespace
}  // namespace quorlan
