// The verification runner over a folder of 1,000 one-query positions, each answered unsat by the
// scripted test verifier, beside the tool's own 1,000 runs: the difference is the runner's cost.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "Prelude/Logging/Instance.hpp"
#include "Platform/Process.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Resource/Integrity.hpp"
#include "Verify/QueryFormat/VNNLib.hpp"
#include "Verify/Specification/IO.hpp"
#include "Verify/Specification/Records.hpp"
#include "Verify/Specification/Runner.hpp"
#include "Verify/Verifier/Test.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorlan;

// Drops both streams, so console output adds no terminal time to the measured run.
class QuietConsole final : public StdIO {
public:
    void writeStdout(std::string_view) override {}
    void writeStderr(std::string_view) override {}
};

constexpr std::int64_t positions = 1000;

struct Folder {
    fs::path root;
    fs::path cache;
    fs::path network;
};

// Writes directly the cache that the runner reads: a query file and a plan for each position, then
// one index over all of them. The caller owns the folder and must remove `root`, which holds
// everything else.
Folder makeFolder() {
    std::random_device random;
    Folder f;
    f.root = fs::temp_directory_path() / ("quorlan-runner-bench-" + std::to_string(random()) + "-" + std::to_string(random()));
    f.cache = f.root / "cache";
    f.network = f.root / "net.tnet";
    // Creates `root` too, as the parent of `cache`, so it has to come before the two file writes
    // below.
    fs::create_directories(f.cache);
    // The temporary stream closes at the end of the statement, so the text is written out before
    // the integrity information is generated further down; the same holds for the network.
    std::ofstream(f.root / "spec.qlx") << "@property p : Bool;\n";
    std::ofstream(f.network) << "input 1\noutput 1\ndense 1\n 1 0\n";
    SilentLoggerT logger;
    QuietConsole console;
    NetworkType type;
    type.inputTensor.dimensions = {1};
    type.outputTensor.dimensions = {1};
    std::vector<MultiProperty<EmptyPayload>> leaves;
    for (std::int64_t i = 0; i < positions; ++i) {
        // Position i is property `p` at index {i}, and its only query has number 1.
        // TestVerifierRunsAlone rebuilds the file name from these same parts, so a change here
        // must be made there too.
        const PropertyAddress address{0, "p", {i}};
        QueryMetaData meta;
        meta.queryAddress = {address, 1};
        meta.metaNetwork = {MetaNetworkEntry{"f", NetworkContextInfo{f.network.string(), type}}};
        meta.variableStore.queryVariableMapping = {{"f_X[0]", NetworkIOElementVariable(Lv(0))},
                                                  {"f_Y[0]", NetworkIOElementVariable(Lv(1))}};
        // Listed in the reverse of the level order: the input is level 0 above but stands last
        // here.
        meta.variableStore.quorlanVariableCtx = {"f₀[output]", "f₀[input]"};
        writeVerificationQuery(logger, vnnlibQueryFormat(), f.cache,
                               {meta, "(declare-network f\n  (declare-input f_X Real [1])\n  (declare-output f_Y Real [1]))\n"
                                      "(assert (>= f_X[0] 1.0))"});
        auto expr = Query(QuerySet<QueryMetaData>{true, disjunctAllOf(std::vector<QueryMetaData>{meta})});
        writePropertyVerificationPlan(console, logger, f.cache, address, PropertyVerificationPlan{PlanStructure::nonTrivial(expr)});
        leaves.push_back(singleProperty<EmptyPayload>(address, EmptyPayload{}));
    }
    Resources resources;
    resources.specification = (f.root / "spec.qlx").string();
    resources.networks = {{"f", f.network.string()}};
    // Comes after the loop because it needs the finished leaves, which are moved into the index.
    writeSpecificationCache(console, f.cache,
                            SpecificationCacheIndex{generateResourcesIntegrityInfo(console, resources),
                                                    {{"p", multiProperty<EmptyPayload>(std::move(leaves))}}});
    return f;
}

void VerifyThousandPositions(benchmark::State& state) {
    const Folder f = makeFolder();
    SilentLoggerT logger;
    QuietConsole console;
    const VerifierSettings settings{testVerifier, QUORLAN_TEST_VERIFIER, {"--answer", "unsat"}, false};
    // Only this call is timed; building and removing the folder fall outside the loop.
    for (auto _ : state) verifySpecification(console, logger, settings, f.cache);
    fs::remove_all(f.root);
    // One iteration handles 1,000 positions, so the reported rate is positions per second, not
    // folders per second.
    state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(VerifyThousandPositions)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same 1,000 runs of the tool, started directly.
void TestVerifierRunsAlone(benchmark::State& state) {
    const Folder f = makeFolder();
    for (auto _ : state) {
        for (std::int64_t i = 0; i < positions; ++i) {
            platform::runProcess(QUORLAN_TEST_VERIFIER,
                                 {f.network.string(), calculateQueryFileName(f.cache.string(), "p", {i}, 1), "--answer", "unsat"});
        }
    }
    fs::remove_all(f.root);
    state.SetItemsProcessed(state.iterations() * positions);
}
BENCHMARK(TestVerifierRunsAlone)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
