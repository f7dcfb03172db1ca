// The files of a verification folder at scale: writing many small plans, each through its own
// temporary file and rename, and decoding an index with many leaves.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Prelude/Logging/Instance.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorlan;

// Discards both streams, so the writers and the reader under test print nothing through it and
// terminal output adds nothing to the timings.
class SilentConsole final : public StdIO {
public:
    void writeStdout(std::string_view) override {}
    void writeStderr(std::string_view) override {}
};

// Two random draws go into the name to keep concurrent or repeated runs apart. The folder exists
// on return and the caller removes it.
fs::path freshFolder() {
    std::random_device random;
    fs::path path = fs::temp_directory_path() / ("quorlan-bench-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(path);
    return path;
}

void WritePlans(benchmark::State& state) {
    const std::int64_t count = state.range(0);
    const fs::path folder = freshFolder();
    SilentLoggerT logger;
    SilentConsole console;
    // A trivial plan carries no queries, which keeps each file small and lets the cost per file
    // dominate.
    const PropertyVerificationPlan plan{Trivial<BooleanExpr<QuerySet<QueryMetaData>>>(true)};
    for (auto _ : state) {
        for (std::int64_t i = 0; i < count; ++i) {
            // The index i makes the addresses differ within an iteration; the next iteration goes
            // through the same addresses again in the same folder.
            writePropertyVerificationPlan(console, logger, folder, PropertyAddress{0, "p", {i}}, plan);
        }
    }
    // Runs after the loop has stopped the timer, so deleting the files is not measured.
    fs::remove_all(folder);
    // Counts plans, not iterations: 3 iterations of 10000 report 30000 items.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(WritePlans)->Arg(10000)->Unit(benchmark::kMillisecond);

void ReadIndex(benchmark::State& state) {
    const std::int64_t leaves = state.range(0);
    std::vector<MultiProperty<EmptyPayload>> entries;
    // All leaves belong to one property and differ only in their index, {0} up to {leaves - 1}.
    for (std::int64_t i = 0; i < leaves; ++i) entries.push_back(singleProperty(PropertyAddress{0, "robust", {i}}, EmptyPayload{}));
    const SpecificationCacheIndex index{ResourcesIntegrityInfo{{"specification", "spec.qlx", 1}, {}, {}, {}},
                                        {{"robust", multiProperty<EmptyPayload>(std::move(entries))}}};
    const fs::path folder = freshFolder();
    SilentConsole console;
    // Written once ahead of the loop, so an iteration covers only reading the file and decoding
    // it.
    writeSpecificationCache(console, folder, index);
    for (auto _ : state) {
        benchmark::DoNotOptimize(readSpecificationCacheIndex(console, specificationCacheIndexFileName(folder)));
    }
    fs::remove_all(folder);
    state.SetItemsProcessed(state.iterations() * leaves);
}
BENCHMARK(ReadIndex)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
