// Checking an n-element list of natural literals against `List Nat` and solving its constraints:
// 2n instance constraints, each resolved by trials. The time should grow linearly with n.

#include <benchmark/benchmark.h>

#include <string>

#include "Compile/Print/TypingErrorImpl.hpp"
#include "Compile/Type/Support/SolveHelper.hpp"

namespace quorlan {
// Rejected instance candidates are explained through the typing errors' texts.
template UserError typecheck::typingErrorDetails<test::TB>(const typecheck::TypingError<test::TB>&);
template UserError typecheck::typingErrorDetails<test::FlatTB>(const typecheck::TypingError<test::FlatTB>&);
}  // namespace quorlan

namespace quorlan::test {
namespace {

void run(benchmark::State& state, bool solve) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::string text;
  text.reserve(n * 5 + 3);
  for (std::size_t i = 0; i < n; ++i) text += "1 :: ";
  text += "nil";
  InstanceDatabase<TB> db = testInstanceDatabase<true>();
  E listNat = app(E::Builtin(noProvenance, tb(TOp::TList)), {natType()});
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      runTypeCheckerT<TB>(logger, {}, db, {}, [&](Checker& tc) {
        E e = checkExpr<TB>(tc, Ctx(), syntax::Relevant, listNat, surface(tc, text));
        if (solve) solveUntilStable(tc);
        if (solve && !getActiveConstraints(tc).empty()) state.SkipWithError("constraints left");
        benchmark::DoNotOptimize(e);
      });
    });
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

void CheckListChain(benchmark::State& state) { run(state, true); }
void CheckListChainOnly(benchmark::State& state) { run(state, false); }

BENCHMARK(CheckListChainOnly)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CheckListChain)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace quorlan::test
