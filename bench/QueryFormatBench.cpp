// Query texts and plan files at scale: writing a query must grow linearly with its assertion, and a
// plan of many queries must encode and decode in time linear in its size.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Prelude/Logging/Instance.hpp"
#include "Verify/QueryFormat/Marabou.hpp"
#include "Verify/QueryFormat/VNNLib.hpp"
#include "Verify/Specification.hpp"

namespace {

// One assertion of the form sum <= 1/7 over the variables x0 to x(terms - 1). Signs alternate,
// positive for even i and negative for odd i, so the writers meet both; the numerator i + 2 is
// never zero.
quorlan::QueryAssertions longAssertion(std::int64_t terms) {
    std::vector<std::pair<mpq_class, std::string>> lhs;
    for (std::int64_t i = 0; i < terms; ++i) {
        std::string name = "x";
        name += std::to_string(i);
        lhs.emplace_back(mpq_class(i % 2 ? -(i + 2) : i + 2, 3), std::move(name));
    }
    return quorlan::QueryAssertions::singleton(
        quorlan::QueryAssertion<std::string>(std::move(lhs), quorlan::QueryRelation::LeRel, mpq_class(1, 7)));
}

// The assertion is built before the loop, which leaves only the writing of the text in the timing.
// The term count goes to the complexity fit.
void MarabouQuery(benchmark::State& state) {
    const auto assertions = longAssertion(state.range(0));
    quorlan::SilentLoggerT logger;
    const quorlan::QueryAddress address{quorlan::PropertyAddress{0, "p", {}}, 1};
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::compileMarabouQuery(logger, address, {}, {}, assertions));
    state.SetComplexityN(state.range(0));
}
// Runs at 1000, 10000 and 100000 terms. Naming oN fixes the fitted curve to a line, so faster
// growth shows up as a larger fit error and does not fail the run.
BENCHMARK(MarabouQuery)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Same assertion and address as the Marabou benchmark, so the two formats can be compared size by
// size.
void VNNLibQuery(benchmark::State& state) {
    const auto assertions = longAssertion(state.range(0));
    quorlan::SilentLoggerT logger;
    const quorlan::QueryAddress address{quorlan::PropertyAddress{0, "p", {}}, 1};
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::compileVNNLibQuery(logger, address, {}, {}, assertions));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(VNNLibQuery)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// Puts all queries under a single disjunction; ids start at 1, so query i gets id i + 1.
quorlan::PropertyVerificationPlan planOf(std::int64_t queries) {
    std::vector<quorlan::QueryMetaData> qs;
    for (std::int64_t i = 0; i < queries; ++i) {
        quorlan::QueryMetaData q{{quorlan::PropertyAddress{0, "p", {}}, i + 1}, {}, {}, {}};
        // One mapped variable per query gives the encoder and decoder a non-empty variable store
        // to work through.
        q.variableStore.queryVariableMapping = {{"x0", quorlan::NetworkIOElementVariable(quorlan::Lv(0))}};
        qs.push_back(std::move(q));
    }
    using Set = quorlan::QuerySet<quorlan::QueryMetaData>;
    return quorlan::PropertyVerificationPlan{
        quorlan::NonTrivial(quorlan::Query(Set{true, quorlan::disjunctAllOf(std::move(qs))}))};
}

// Times the conversion to a JSON value and its printing together.
void EncodePlan(benchmark::State& state) {
    const auto plan = planOf(10000);
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::platform::writeJson(quorlan::toJson(plan)));
}
BENCHMARK(EncodePlan);

void DecodePlan(benchmark::State& state) {
    const std::string text = quorlan::platform::writeJson(quorlan::toJson(planOf(10000)));
    for (auto _ : state) {
        // Parsing is part of the timing, and j stays alive until the cursor over it has been
        // decoded.
        const quorlan::platform::Json j = quorlan::platform::parseJson(text);
        benchmark::DoNotOptimize(quorlan::decodePropertyVerificationPlan(quorlan::platform::JsonCursor(j)));
    }
}
BENCHMARK(DecodePlan);

}  // namespace
