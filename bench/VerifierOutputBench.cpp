// Reading long verifier answers: the cost must grow linearly with the number of lines.

#include <benchmark/benchmark.h>

#include <string>

#include "Prelude/Logging/Instance.hpp"
#include "Verify/Verifier/Marabou.hpp"
#include "Verify/Verifier/Test.hpp"

namespace {

// Gives one line for each index from 0 to count - 1, so 'x' with 2 gives "x0 = -12.375" and "x1 =
// -12.375"; a count of 0 gives an empty text.
std::string assignments(char prefix, std::int64_t count) {
    std::string out;
    for (std::int64_t i = 0; i < count; ++i) {
        out += prefix;
        out += std::to_string(i);
        out += " = -12.375\n";
    }
    return out;
}

void marabouAnswer(benchmark::State& state) {
    std::int64_t lines = state.range(0);
    // Built before the timed loop, so only the parsing is measured. At 50000 lines, 25000 go to
    // each section.
    std::string output = "sat\nInput assignment:\n" + assignments('x', lines / 2) + "Output:\n" + assignments('y', lines / 2);
    quorlan::SilentLoggerT logger;
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::parseMarabouOutput(logger, output));
    // The fit of time against this number needs runs of different sizes, hence the two arguments
    // at registration.
    state.SetComplexityN(lines);
}
BENCHMARK(marabouAnswer)->Arg(50000)->Arg(200000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void testVerifierAnswer(benchmark::State& state) {
    std::int64_t lines = state.range(0);
    std::string output = "sat\n" + assignments('v', lines);
    quorlan::SilentLoggerT logger;
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::parseTestVerifierOutput(logger, output));
    state.SetComplexityN(lines);
}
BENCHMARK(testVerifierAnswer)->Arg(50000)->Arg(200000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
