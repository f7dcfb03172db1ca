// The decidability check (`decidabilityTypeCheck`) on synthetic standard-typed programs: n and 8n
// declarations of the `positive` kind, and one property of an n- and 8n-term conjunction. The time
// should grow about linearly (a ratio of about 8 between the two sizes). The standard check that
// produces the input is done once, outside the timing.
//
// DecidabilityCheckRun times a whole `quorlan check --typeSystem Decidability` of
// bench/data/driving-stack.qlx, in real time, with a library store of its own.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <variant>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/CompileTestSupport.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Type/Decidability/TypeCheck.hpp"
#include "Compile/Type/Standard/Check.hpp"
#include "Compile/Type/Standard/InstanceTable.hpp"
#include "Platform/Process.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::bench::decidabilitybench {
namespace {

namespace fs = std::filesystem;
namespace s = syntax;
using SProg = s::GenericProg<Expr<Builtin>>;

std::string declarations(std::size_t n) {
  std::string out = "@network\nf : Tensor Rat [1] -> Tensor Rat [1]\n\n";
  for (std::size_t i = 0; i < n; ++i) {
    std::string name = "positive" + std::to_string(i);
    out += name + " : Tensor Rat [1] -> Bool\n" + name + " x = f x ! 0 >= 0\n\n";
  }
  return out + "@property\np : Bool\np = forall x . positive0 x\n";
}

std::string conjunction(std::size_t n) {
  std::string out = "@property\np : Bool\np = True";
  for (std::size_t i = 1; i < n; ++i) out += " and True";
  return out + "\n";
}

// The text checked in the standard system with the standard library, joined, monomorphised and
// resolved as the check mode prepares it for the decidability check.
SProg prepared(const std::string& text) {
  test::CapturingLogger quiet(LoggingLevel::NoDetail);
  SProg library = typecheck::typeCheckProg<Builtin>(quiet, s::StdLib{}, typecheck::standardBuiltinInstances(),
                                                    FreeCtx<Builtin>(), test::checkedStandardLibrary());
  FreeCtx<Builtin> ctx;
  for (const auto& d : library) ctx = addDeclEntry(ctx, mkDeclCtxEntry(quiet, getFreeEnv(ctx), d));
  auto scoped = test::checkUser(text);
  SProg user = typecheck::typeCheckProg<Builtin>(quiet, s::User{}, typecheck::standardBuiltinInstances(), ctx,
                                                  std::get<CoreProg>(scoped));
  library.insert(library.end(), user.begin(), user.end());
  return prepareForDecidabilityCheck(quiet, library);
}

void run(benchmark::State& state, std::string (*program)(std::size_t)) {
  const auto n = static_cast<std::size_t>(state.range(0));
  SProg prog;
  platform::runWithLargeStack([&] { prog = prepared(program(n)); });
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      auto checked = decidabilityTypeCheck(logger, prog);
      benchmark::DoNotOptimize(checked);
    });
  }
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

void DecidabilityDeclarations(benchmark::State& state) { run(state, &declarations); }
void DecidabilityConjunction(benchmark::State& state) { run(state, &conjunction); }

BENCHMARK(DecidabilityDeclarations)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(DecidabilityConjunction)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One whole check of the driving-stack specification in the decidability system.
void DecidabilityCheckRun(benchmark::State& state) {
  testing_support::TemporaryFolder folder;
  testing_support::ScopedEnvironment home("QUORLAN_PATH", (folder.path() / "home").string());
  const fs::path spec = folder.path() / "driving-stack.qlx";
  fs::copy_file(fs::path(QUORLAN_SOURCE_DIR) / "bench" / "data" / "driving-stack.qlx", spec);
  for (auto _ : state) {
    platform::ProcessResult result = platform::runProcess(
        QUORLAN_EXECUTABLE, {"check", "-s", spec.string(), "--typeSystem", "Decidability"});
    if (!result.exitCode.success()) {
      state.SkipWithError(("check failed: " + result.standardError.substr(0, 400)).c_str());
      return;
    }
  }
}

BENCHMARK(DecidabilityCheckRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace quorlan::bench::decidabilitybench
