// The theorem-prover backends on expressions nested deeper than their stack holds: a clear error
// before the stack runs out, and the deepest expressions they accept are also laid out safely.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Backend/Agda/Compile.hpp"
#include "Backend/Prelude/ProverTestBuilders.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Rocq/Compile.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/SmallStack.hpp"

namespace quorlan::prover {
namespace {

using namespace prover_test;
using testing_support::RecordingLogger;

// x + x + ... + x, nested to the left `depth` times.
DExpr leftNestedSum(int depth) {
  DExpr e = fv("x");
  for (int i = 0; i < depth; ++i) e = addNat(std::move(e), fv("x"));
  return e;
}

// The sum `levels` levels inside a left-nested sum: its first summand, taken `levels` times.
const DExpr& innerSum(const DExpr& sum, int levels) {
  const DExpr* e = &sum;
  for (int i = 0; i < levels; ++i) e = &e->asApp()->args[0].expr;
  return *e;
}

struct Outcome {
  bool laidOut = false;
  std::string error;
};

template <class Compiler>
Outcome compileOnSmallStack(const DExpr& e) {
  Outcome out;
  // 16 MiB: small enough that the nesting below exceeds it.
  test::runOnStackOf(std::size_t{16} << 20, [&] {
    RecordingLogger logger(LoggingLevel::NoDetail);
    Compiler compiler(logger);
    try {
      out.laidOut = !platform::layoutAsText(compiler.compileExpr(e)).empty();
    } catch (const platform::DeveloperError& err) {
      out.error = platform::layoutAsText(err.doc());
    }
  });
  return out;
}

TEST(DeepExpressions, TooDeepEndsWithADepthErrorAndWhatIsAcceptedIsLaidOut) {
  constexpr int depth = 100000;
  const DExpr deep = leftNestedSum(depth);
  // The deepest sum a backend compiles on this stack, found by halving, is laid out on it too.
  auto check = [&](auto compileOn, const std::string& target) {
    Outcome tooDeep = compileOn(deep);
    EXPECT_FALSE(tooDeep.laidOut) << target;
    EXPECT_EQ(tooDeep.error, "expression nested too deeply to compile to " + target);
    int low = 0, high = depth;
    while (high - low > 256) {
      int mid = (low + high) / 2;
      (compileOn(innerSum(deep, depth - mid)).error.empty() ? low : high) = mid;
    }
    EXPECT_GT(low, 1000) << target;
    EXPECT_TRUE(compileOn(innerSum(deep, depth - low)).laidOut) << target;
  };
  check([](const DExpr& e) { return compileOnSmallStack<agda::AgdaCompiler>(e); }, "Agda");
  check([](const DExpr& e) { return compileOnSmallStack<rocq::RocqCompiler>(e); }, "Rocq");
}

}  // namespace
}  // namespace quorlan::prover
