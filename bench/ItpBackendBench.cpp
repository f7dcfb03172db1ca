// The Agda and Rocq back ends (`compileProgToAgda` or `compileProgToRocq`, then laying the module
// out as text) on synthetic decidability programs, at n and 8n (ItpAgda* and ItpRocq*):
//   - ItpAgdaDeclarations: n functions `fi : ℕ → ℕ`, `fi x = x ℕ.⊕ i`, and one property per ten
//     functions applying one of them;
//   - ItpAgdaLiteral: one property comparing a variable with a rational-tensor literal of n elements.
// The time should grow about linearly (a ratio of about 8 between the two sizes). The programs are
// built once, outside the timing. Besides the wall time, each row reports `cpu_ms` (the process's CPU
// time per iteration, which waiting for a core does not count) and `pageFaults` per iteration.
//
// ItpAgdaCompileRun times a whole `quorlan compile -t Agda` of bench/data/driving-stack.qlx, in real
// time, with a library store of its own.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Agda/Compile.hpp"
#include "Backend/Agda/Interact.hpp"
#include "Backend/Rocq/Interact.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Process.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::bench::itpbench {
namespace {

namespace fs = std::filesystem;
using agda::DExpr;
using agda::DProg;
using DDecl = syntax::GenericDecl<DExpr>;

DExpr builtin(DecidabilityBuiltin b) { return DExpr::Builtin(noProvenance, std::move(b)); }
DExpr nat() { return builtin(DecidabilityBuiltin(syntax::BuiltinType(syntax::NatType{}))); }
DExpr prop() {
  return builtin(DecidabilityBuiltin(decidability::DecidabilityBuiltinFunction(decidability::PropType{})));
}
DExpr natLiteral(std::int64_t n) { return builtin(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::NatLiteral{n}))); }
DExpr free(const std::string& name) { return DExpr::FreeVar(noProvenance, syntax::userIdentifier(name)); }
ExprArg<DecidabilityBuiltin> ex(DExpr e) { return syntax::explicitArg(std::move(e)); }
DExpr compare(DExpr a, DExpr b) {
  return normApp(builtin(DecidabilityBuiltin(decidability::DecidabilityBuiltinFunction(
                     decidability::PropCompareRatTensorPointwise{syntax::ComparisonOp::Eq}))),
                 {ex(std::move(a)), ex(std::move(b))});
}
DDecl function(const std::string& name, DExpr type, DExpr body, std::vector<syntax::Annotation> annotations = {}) {
  return syntax::DefFunction<DExpr>{noProvenance, syntax::userIdentifier(name), std::move(annotations),
                                    std::move(type), std::move(body)};
}

DProg declarations(std::size_t n) {
  const DExpr arrow = DExpr::Pi(
      noProvenance,
      ExprBinder<DecidabilityBuiltin>{noProvenance, syntax::BinderDisplayForm{syntax::OnlyType{}, false},
                                      syntax::Explicit, syntax::Relevant, nat()},
      nat());
  const DExpr add = builtin(DecidabilityBuiltin(syntax::BuiltinFunction(syntax::Add{syntax::AddDomain::AddNat})));
  DProg prog;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = std::string("f").append(std::to_string(i));
    DExpr body = DExpr::Lam(
        noProvenance,
        ExprBinder<DecidabilityBuiltin>{noProvenance, syntax::BinderDisplayForm{syntax::OnlyName{"x"}, true},
                                        syntax::Explicit, syntax::Relevant, nat()},
        normApp(add, {ex(DExpr::BoundVar(noProvenance, Ix(0))), ex(natLiteral(static_cast<std::int64_t>(i)))}));
    prog.push_back(function(name, arrow, std::move(body)));
    if (i % 10 == 0)
      prog.push_back(function(std::string("p").append(std::to_string(i)), prop(),
                              compare(normApp(free(name), {ex(natLiteral(1))}), natLiteral(2)), {syntax::AnnProperty}));
  }
  return prog;
}

DProg literal(std::size_t n) {
  std::vector<mpq_class> values;
  values.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    mpq_class q(static_cast<long>(i % 7) - 3, 4ul);
    q.canonicalize();
    values.push_back(q);
  }
  DExpr tensor = builtin(DecidabilityBuiltin(syntax::BuiltinConstructor(syntax::RatTensorLiteral(
      syntax::fromVector(syntax::TensorShape{static_cast<std::int64_t>(n)}, std::move(values))))));
  return {syntax::DefAbstract<DExpr>{noProvenance, syntax::userIdentifier("xs"), syntax::PostulateDef{}, nat()},
          function("p", prop(), compare(free("xs"), std::move(tensor)), {syntax::AnnProperty})};
}

platform::Doc agdaModule(Logger& logger, const DProg& prog) { return agda::compileProgToAgda(logger, prog, {}); }
platform::Doc rocqModule(Logger& logger, const DProg& prog) { return rocq::compileProgToRocq(logger, prog, {}); }

rusage currentUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void run(benchmark::State& state, DProg (*program)(std::size_t),
         platform::Doc (*backend)(Logger&, const DProg&) = &agdaModule) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const DProg prog = program(n);
  std::size_t bytes = 0;
  const rusage before = currentUsage();
  for (auto _ : state) {
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      bytes = platform::layoutAsText(backend(logger, prog)).size();
    });
  }
  // The time runs on another thread, so the CPU column is not its CPU time: cpu_ms is the process's
  // user and system time per iteration, which waiting for a core on a loaded machine does not
  // count, and pageFaults the page faults per iteration (fresh heap and stack pages).
  const rusage after = currentUsage();
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["cpu_ms"] = 1000.0 *
                             (seconds(after.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_utime) -
                              seconds(before.ru_stime)) /
                             iterations;
  state.counters["pageFaults"] = static_cast<double>(after.ru_minflt - before.ru_minflt) / iterations;
  state.counters["bytes"] = static_cast<double>(bytes);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(n));
}

void ItpAgdaDeclarations(benchmark::State& state) { run(state, &declarations); }
void ItpAgdaLiteral(benchmark::State& state) { run(state, &literal); }

void ItpRocqDeclarations(benchmark::State& state) { run(state, &declarations, &rocqModule); }
void ItpRocqLiteral(benchmark::State& state) { run(state, &literal, &rocqModule); }

BENCHMARK(ItpAgdaDeclarations)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(ItpAgdaLiteral)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(ItpRocqDeclarations)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
BENCHMARK(ItpRocqLiteral)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);

// One whole compile of the driving-stack specification to an Agda module.
void ItpAgdaCompileRun(benchmark::State& state) {
  testing_support::TemporaryFolder folder;
  testing_support::ScopedEnvironment home("QUORLAN_PATH", (folder.path() / "home").string());
  const fs::path spec = folder.path() / "driving-stack.qlx";
  fs::copy_file(fs::path(QUORLAN_SOURCE_DIR) / "bench" / "data" / "driving-stack.qlx", spec);
  const std::string output = (folder.path() / "Driving.agda").string();
  for (auto _ : state) {
    platform::ProcessResult result =
        platform::runProcess(QUORLAN_EXECUTABLE, {"compile", "-t", "Agda", "-s", spec.string(), "-o", output});
    if (!result.exitCode.success()) {
      state.SkipWithError(("compile failed: " + result.standardError.substr(0, 400)).c_str());
      return;
    }
  }
}

BENCHMARK(ItpAgdaCompileRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace
}  // namespace quorlan::bench::itpbench
