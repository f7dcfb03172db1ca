// `check -t Linearity` and `check -t Polarity` on a network property whose right-hand side is an
// n-element vector literal:
//   @network f : Tensor Rat [n] -> Tensor Rat [n]
//   @property p : Bool
//   p = forall x . f x <= [x ! 0 + 1, ..., x ! (n-1) + 1]
// The linearity re-check unfolds the literal's `Iterate` type into n elements and solves a chain of
// n `MaxLinearity` relations (the polarity re-check, of `MaxPolarity` relations). Whole runs of the
// real executable with a current object file (LinearityRecheck, PolarityRecheck), and, for scale, a
// plain `check` without an object file (PlainCheckCold).
// The goal: the run at n = 2000 takes at most 6 times the run at n = 500.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Process.hpp"

namespace quorlan::bench::recheckbench {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryFolder;

class Workspace {
public:
    explicit Workspace(std::int64_t n) : home_("QUORLAN_PATH", (folder_ / "home").string()) {
        std::string literal;
        for (std::int64_t i = 0; i < n; ++i) literal += (i ? ", x ! " : "x ! ") + std::to_string(i) + " + 1";
        std::ofstream out(specification());
        out << "@network\nf : Tensor Rat [" << n << "] -> Tensor Rat [" << n << "]\n\n@property\np : Bool\n"
            << "p = forall x . f x <= [" << literal << "]\n";
    }

    fs::path specification() const { return folder_ / "spec.qlx"; }
    void removeObjectFile() const { fs::remove(folder_ / "spec.qlxo"); }

    // One run, with the auxiliary system named (and the property's expected line) or without; the
    // failure text, or nothing on success.
    std::optional<std::string> check(const std::string& system = "", const std::string& expected = "") const {
        std::vector<std::string> args{"check", "-s", specification().string()};
        if (!system.empty()) args.insert(args.end(), {"-t", system});
        platform::ProcessResult result = platform::runProcess(QUORLAN_EXECUTABLE, args);
        if (!result.exitCode.success()) return "check failed: " + result.standardError;
        if (!system.empty() && result.standardOutput != expected) return "unexpected output: " + result.standardOutput;
        return std::nullopt;
    }

private:
    TemporaryFolder folder_;
    ScopedEnvironment home_;
};

void recheck(benchmark::State& state, const std::string& system, const std::string& expected) {
    Workspace workspace(state.range(0));
    if (auto failure = workspace.check()) {
        state.SkipWithError(failure->c_str());
        return;
    }
    for (auto _ : state) {
        if (auto failure = workspace.check(system, expected)) {
            state.SkipWithError(failure->c_str());
            return;
        }
    }
}

void LinearityRecheck(benchmark::State& state) { recheck(state, "Linearity", "p : Linear\n"); }
void PolarityRecheck(benchmark::State& state) { recheck(state, "Polarity", "p : Quantified forall\n"); }

void PlainCheckCold(benchmark::State& state) {
    Workspace workspace(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        workspace.removeObjectFile();
        state.ResumeTiming();
        if (auto failure = workspace.check()) {
            state.SkipWithError(failure->c_str());
            return;
        }
    }
}

BENCHMARK(LinearityRecheck)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PolarityRecheck)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(PlainCheckCold)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
}  // namespace quorlan::bench::recheckbench
