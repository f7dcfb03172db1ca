// Post-processing of an image-sized query set (9 conjunctions, 18 applications of one network, all
// merged into one) at the image size and ten times it: the time should grow about linearly.

#include <benchmark/benchmark.h>

#include "Prelude/Logging/Instance.hpp"
#include "Backend/Queries/PostProcessing/PostProcessing.hpp"
#include "Backend/Queries/PostProcessing/CostFixture.hpp"

namespace {

using namespace quorlan;

class SilentConsole final : public StdIO {
public:
    void writeStdout(std::string_view) override {}
    void writeStderr(std::string_view) override {}
};

void PostProcessImageQuerySet(benchmark::State& state) {
    const metanettest::CostFixture fixture = metanettest::makeCostFixture(state.range(0));
    SilentLoggerT logger;
    SilentConsole console;
    for (auto _ : state) {
        Supply supply = Supply::countingFrom(1);
        benchmark::DoNotOptimize(
            compilePartitionsToQueries(logger, console, supply, fixture.ctx, fixture.property, fixture.partitions));
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(PostProcessImageQuerySet)->Arg(784)->Arg(7840)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
