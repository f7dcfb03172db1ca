/*
 * Runs a test body through the platform's large-stack helper.
 */
#include "Data/Code/ExprFixture.hpp"

#include "Platform/Stack.hpp"

namespace quorlan::test {

void onDeepStack(const std::function<void()>& f) { platform::runWithLargeStack(f); }

}  // namespace quorlan::test
