// Loss compilation of long conjunctions: a right-nested `and` of N comparisons x_i <=. y_i at the
// empty dimension list over bound variables, built directly as a standard value and converted
// under the QuorlanLoss logic. Each comparison is a field substitution and each `and` another, so
// the work must grow linearly in N.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "Backend/LossFunction/LogicCompilation.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Platform/Stack.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace {

namespace s = quorlan::syntax;
using quorlan::Builtin;
using SV = quorlan::Value<Builtin>;
using SArg = quorlan::ValueArg<Builtin>;

SV scalarOp(s::BuiltinFunction f, SV a, SV b) {
  SV dims = quorlan::mkDims<SV>({});
  return SV::VBuiltin(Builtin{f}, {SArg{quorlan::noProvenance, s::Implicit(true), s::Irrelevant, dims},
                                   s::explicitArg(std::move(a)), s::explicitArg(std::move(b))});
}

SV conjunction(std::int64_t n) {
  auto comparison = [](std::int64_t i) {
    return scalarOp(s::CompareRatTensorPointwise{s::ComparisonOp::Le}, SV::VBoundVar(quorlan::Lv(2 * i)),
                    SV::VBoundVar(quorlan::Lv(2 * i + 1)));
  };
  SV chain = comparison(n - 1);
  for (std::int64_t i = n - 2; i >= 0; --i) chain = scalarOp(s::And{}, comparison(i), chain);
  return chain;
}

void LossCompilationConjunction(benchmark::State& state) {
  quorlan::SilentLoggerT logger;
  const quorlan::CompiledLogic logic =
      quorlan::compileLogic(logger, quorlan::DifferentiableLogicID::QuorlanLoss, quorlan::quorlanTranslation());
  const SV chain = conjunction(state.range(0));
  for (auto _ : state) {
    std::optional<quorlan::Value<quorlan::LossBuiltin>> result;
    quorlan::platform::runWithLargeStack([&] {
      quorlan::LossContext ctx{logger, quorlan::FreeEnv<Builtin>(), quorlan::BoundContext<std::monostate>(),
                               quorlan::LossEnv{{s::userIdentifier("p"), quorlan::noProvenance}, logic}};
      result = quorlan::convertValue(ctx, chain);
    });
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
  state.counters["per comparison"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}
// Real time: the conversion runs on a thread of its own, whose CPU time the calling thread's clock
// leaves out.
BENCHMARK(LossCompilationConjunction)
    ->RangeMultiplier(10)
    ->Range(1000, 10000)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace
