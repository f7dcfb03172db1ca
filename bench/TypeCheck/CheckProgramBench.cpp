// `typeCheckProg` on whole programs: n declarations of the `double` kind, and one declaration
// holding an n-element list literal. The time should grow linearly with n.

#include <benchmark/benchmark.h>

#include <string>

#include "Compile/Type/Support/ProgramChecking.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::test {
namespace {

std::string doubles(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = std::to_string(i);
    name.insert(0, "double");
    out.append(name).append(" : Nat -> Nat\n").append(name).append(" x = x + x\n");
  }
  return out;
}

std::string listLiteral(std::size_t n) {
  std::string out = "l : List Nat\nl = ";
  for (std::size_t i = 0; i < n; ++i) out += "1 :: ";
  return out + "nil\n";
}

void run(benchmark::State& state, std::string (*program)(std::size_t)) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const CoreProg prog = scopeChecked(program(n));
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      auto checked = typecheck::typeCheckProg<TB>(logger, syntax::User{}, testDatabase(), FreeCtx<TB>(), prog);
      benchmark::DoNotOptimize(checked);
    });
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

void CheckDeclarations(benchmark::State& state) { run(state, &doubles); }
void CheckListLiteralProgram(benchmark::State& state) { run(state, &listLiteral); }

BENCHMARK(CheckDeclarations)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(CheckListLiteralProgram)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace quorlan::test
