// The compile mode's loss road, in process.
//
// `LossRoad/N`: a generated specification of N properties, each `exists (x : Tensor Rat [8])` over
// a conjunction of 50 comparisons `x ! i op k`. The front end, monomorphisation and the resolution
// of instance arguments run once, outside the timing; each iteration runs what the loss targets do
// after them: the merge behind the standard library, the hoisting of inferable parameters, the
// resources turned into parameters, the logic's compilation, the conversion to loss tensors and to
// a JSON loss program, and the JSON text, each property through the last three before the next
// (`writeLossProgramJson`), the text kept as its chunks. Reported per property, with the bytes of
// text.
//
// `LossJson/N`: the JSON text of a loss program holding one `StackTensor` of N scalars, by the
// compile mode's road (`writeLossProgramText`, the text kept as its chunks).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/LossFunction/Driver.hpp"
#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Backend/LossFunction/LogicCompilation.hpp"
#include "Backend/Queries/QlxRoad.hpp"
#include "Compile/FunctionaliseResources.hpp"
#include "Platform/Stack.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Support/Run.hpp"

namespace {

using namespace quorlan;

constexpr int comparisonsPerProperty = 50;

// N properties over a Tensor Rat [8] each, a conjunction of 50 comparisons with small constants.
std::string lossSpecification(std::int64_t n) {
  static const char* const ops[] = {"<=", ">=", "<", ">"};
  std::string text;
  for (std::int64_t p = 0; p < n; ++p) {
    std::string name = "p";
    name += std::to_string(p);
    text += "@property\n";
    text += name;
    text += " : Bool\n";
    text += name;
    text += " = exists (x : Tensor Rat [8]) .";
    for (int j = 0; j < comparisonsPerProperty; ++j) {
      if (j != 0) text += " and";
      text += " x ! " + std::to_string(j % 8) + " " + ops[(j + p) % 4] + " " + std::to_string((j * 7 + p) % 11);
    }
    text += "\n\n";
  }
  return text;
}

// The program as the compile mode has it before its loss road: checked, monomorphised and
// resolved, with the imports beside it.
struct Prepared {
  std::vector<CoreProg> imports;
  CoreProg program;
};

Prepared prepare(const std::string& specification, const std::string& text) {
  testing_support::writeFile(specification, text);
  testing_support::RecordingLogger quiet(LoggingLevel::NoDetail);
  testing_support::RecordingStdIO io;
  StandardTypeChecking checking = querydrivertest::standardCheckingForQueries();
  FrontEndResult checked = typeCheckUserProg(FrontEnd{io, quiet, checking}, specification);
  auto settings = MonoSettings<Builtin>([](const ExprBinder<Builtin>& b) { return !syntax::isExplicit(b.visibility); },
                                        [](const Identifier&) { return true; });
  CoreProg resolved = resolveInstanceArgumentsAndCasts(quiet, monomorphise(quiet, checked.program, settings));
  return Prepared{checked.imports, std::move(resolved)};
}

// The text kept as its chunks, as the compile mode keeps it until it writes them.
std::function<void(std::string_view)> chunksInto(std::vector<std::string>& chunks) {
  return [&chunks](std::string_view chunk) { chunks.emplace_back(chunk); };
}

std::size_t textSize(const std::vector<std::string>& chunks) {
  std::size_t size = 0;
  for (const std::string& chunk : chunks) size += chunk.size();
  return size;
}

void LossRoad(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  querydrivertest::QlxRoad road;
  const Prepared prepared = prepare(road.resources.specification, lossSpecification(n));
  SilentLoggerT logger;
  std::size_t bytes = 0;
  double totalMs = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> text;
    platform::runWithLargeStack([&] {
      const CoreProg merged = mergeImports(prepared.imports, prepared.program);
      const CoreProg functionalised = functionaliseResources(logger, hoistInferableParameters(merged));
      const CompiledLogic logic =
          compileLogic(logger, DifferentiableLogicID::QuorlanLoss, dslFor(DifferentiableLogicID::QuorlanLoss));
      writeLossProgramJson(logger, logic, functionalised, chunksInto(text));
    });
    bytes = textSize(text);
    benchmark::DoNotOptimize(text);
    totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  // The road runs on a thread of its own (a large stack): times are wall times.
  state.counters["ms per property"] = totalMs / static_cast<double>(state.iterations()) / static_cast<double>(n);
  state.counters["MB of JSON"] = static_cast<double>(bytes) / 1e6;
}

// One declaration whose body stacks n scalars k / 7.
JProg stackedScalars(std::int64_t n) {
  std::vector<JExpr> elements;
  elements.reserve(static_cast<std::size_t>(n));
  for (std::int64_t k = 0; k < n; ++k)
    elements.push_back(JExpr::RatTensor(JRatTensor::constant({}, mpq_class(static_cast<long>(k), 7))));
  std::vector<JDecl> decls;
  decls.push_back(JDecl::DefFunction(syntax::noProvenance, "stacked", JType::TensorType(JType::RatType()),
                                     JExpr::StackTensor(std::move(elements))));
  return JProg::Main(std::move(decls));
}

void LossJson(benchmark::State& state) {
  const JProg program = stackedScalars(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::vector<std::string> text;
    writeLossProgramText(program, chunksInto(text));
    bytes = textSize(text);
    benchmark::DoNotOptimize(text);
  }
  state.counters["MB of JSON"] = static_cast<double>(bytes) / 1e6;
}

const bool registered = quorlan::bench::onStart([](bool smoke) {
  if (smoke) {
    benchmark::RegisterBenchmark("LossRoad", LossRoad)->Arg(20)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LossJson", LossJson)->Arg(10000)->Unit(benchmark::kMillisecond);
    return;
  }
  benchmark::RegisterBenchmark("LossRoad", LossRoad)->Arg(20)->Arg(200)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("LossJson", LossJson)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
});

}  // namespace
