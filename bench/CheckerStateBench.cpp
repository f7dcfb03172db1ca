// The checker state's costs at scale: trial copies of a large state, and the solver driver over a
// large list of which half stays blocked. Both must grow with the work done, not with the store.

#include <benchmark/benchmark.h>

#include "Compile/Type/Support/CheckerFixture.hpp"

namespace quorlan::test {
namespace {

// A state holding `n` metas and `n` unification constraints, every other one blocked on a meta
// that stays unsolved.
State largeState(std::int64_t n) {
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  InstanceDatabase<TB> db;
  return runTypeCheckerT<TB>(logger, {}, db, {}, [&](Checker& tc) {
           for (std::int64_t i = 0; i < n; ++i) freshMeta<TB>(tc, noProvenance, natType(), Ctx());
           std::vector<WithCtx<TB, Unify<TB>>> cs;
           cs.reserve(static_cast<std::size_t>(n));
           for (std::int64_t i = 0; i < n; ++i)
             cs.push_back(unifyOf(generateFreshConstraintID(tc).unConstraintID,
                                  i % 2 ? BlockingStatus{MetaSet::singleton(MetaID(0))} : BlockingStatus{}));
           addUnificationConstraints<TB>(tc, cs);
         })
      .second;
}

void TrialCopiesOfALargeState(benchmark::State& bench) {
  const std::int64_t n = bench.range(0);
  State start = largeState(n);
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  InstanceDatabase<TB> db;
  for (auto _ : bench) {
    Checker tc(logger, {}, db, start);
    for (int i = 0; i < 10000; ++i) {
      auto outcome = runTypeCheckerTHypothetically(tc, [](Checker& trial) {
        return freshMeta<TB>(trial, noProvenance, natType(), Ctx()).first;
      });
      benchmark::DoNotOptimize(outcome);
    }
  }
}
BENCHMARK(TrialCopiesOfALargeState)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void DriverOverHalfBlockedConstraints(benchmark::State& bench) {
  const std::int64_t n = bench.range(0);
  State start = largeState(n);
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  InstanceDatabase<TB> db;
  for (auto _ : bench) {
    Checker tc(logger, {}, db, start);
    std::int64_t steps = 0;
    runConstraintSolver<TB, Unify<TB>>(
        tc, ConstraintKind::Unification, [](const auto&) { return platform::empty(); }, [&](const auto&) { ++steps; },
        false);
    benchmark::DoNotOptimize(steps);
  }
}
BENCHMARK(DriverOverHalfBlockedConstraints)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quorlan::test

