// The query compiler on specifications checked by the front end: element bounds over a large
// network input, a sum over a large user variable, a deeply shared nesting, and the robustness
// example over a dataset of images. The front end runs once, outside the timing; each iteration
// compiles the program's properties into the same output folder.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Backend/Queries/QlxRoad.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Support/Run.hpp"

namespace {

using namespace quorlan;
using querydrivertest::QlxRoad;

std::string network(std::int64_t inputs, std::int64_t outputs) {
  return "@network\nf : Tensor Rat [" + std::to_string(inputs) + "] -> Tensor Rat [" + std::to_string(outputs) + "]\n\n";
}

// Checks the text once, then compiles it to Marabou queries in every iteration.
void compileEachIteration(benchmark::State& state, QlxRoad& road, const std::string& text) {
  CoreProg program = road.prepare(text);
  SilentLoggerT logger;
  const QueryFormat& format = queryFormats(QueryFormatID::MarabouQueries);
  for (auto _ : state) compileToQueries(logger, road.console, format, program, road.resources, road.out());
}

// 2n bounds on the inputs of a network of n inputs: one query of 2n + 1 assertions.
void Bounds(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  QlxRoad road;
  road.network("f");
  compileEachIteration(state, road,
                       network(n, 1) + "@property\np : Bool\np = forall x . (forall i . 0 <= x ! i <= 1) => f x ! 0 >= 0\n");
  state.SetComplexityN(n);
}

// The sum of n network inputs: one assertion of n terms.
void Sum(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  QlxRoad road;
  road.network("f");
  compileEachIteration(state, road,
                       network(n, 1) + "@property\np : Bool\np = exists x . reduceAdd 0 x <= 1 and f x ! 0 >= 0\n");
  state.SetComplexityN(n);
}

// n nested `double v = v + v`: a graph of n nodes that is a tree of 2^n leaves.
void SharedNesting(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  std::string doubled = "x ! 0";
  for (std::int64_t i = 0; i < n; ++i) doubled = "double (" + doubled + ")";
  QlxRoad road;
  road.network("f");
  compileEachIteration(state, road,
                       network(2, 1) + "double : Rat -> Rat\ndouble v = v + v\n\n@property\np : Bool\np = exists x . f x ! 0 >= 0 and " +
                           doubled + " - x ! 1 <= 1\n");
}

// The robustness example: a 784-input, 10-output classifier around each of n images, one position
// of nine queries per image. The time per image should not grow with n.
void RobustnessPerImage(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  QlxRoad road;
  road.network("classifier");
  std::vector<double> pixels;
  std::vector<std::int64_t> labels;
  for (std::int64_t i = 0; i < n * 784; ++i) pixels.push_back(static_cast<double>(i % 9) / 8);
  for (std::int64_t i = 0; i < n; ++i) labels.push_back(i % 10);
  auto dataset = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = (road.folder.path() / (name + ".idx")).string();
    testing_support::writeFile(path, std::string(bytes.begin(), bytes.end()));
    road.resources.datasets[name] = path;
  };
  dataset("images", platform::encodeIdx(platform::IdxElementType::Float32, {n, 784}, std::span<const double>(pixels)));
  dataset("labels", platform::encodeIdx(platform::IdxElementType::UnsignedByte, {n}, std::span<const std::int64_t>(labels)));
  road.resources.parameters["epsilon"] = "0.01";
  compileEachIteration(state, road, R"(type Image = Tensor Rat [784]

type Label = Index 10

@network
classifier : Image -> Tensor Rat [10]

@parameter(infer=True)
n : Nat

@dataset
images : Vector Image n

@dataset
labels : Vector Label n

@parameter
epsilon : Rat

record Box = { lower : Rat, upper : Rat }

inBox : Box -> Rat -> Bool
inBox b v = b.lower <= v <= b.upper

validImage : Image -> Bool
validImage x = forall i . inBox {lower = 0, upper = 1} (x ! i)

closeTo : Image -> Image -> Bool
closeTo x y = forall i . - epsilon <= x ! i - y ! i <= epsilon

advises : Image -> Label -> Bool
advises x l = forall j . j != l => classifier x ! l > classifier x ! j

@property
robust : Vector Bool n
robust = foreach k . forall x .
  validImage x and closeTo x (images ! k) => advises x (labels ! k)
)");
  state.SetItemsProcessed(state.iterations() * n);
}

const bool registered = quorlan::bench::onStart([](bool smoke) {
  if (smoke) {
    benchmark::RegisterBenchmark("QueryDriver/Bounds", Bounds)->Arg(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QueryDriver/Sum", Sum)->Arg(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QueryDriver/SharedNesting", SharedNesting)->Arg(40)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("QueryDriver/RobustnessPerImage", RobustnessPerImage)->Arg(1)->Unit(benchmark::kMillisecond);
    return;
  }
  benchmark::RegisterBenchmark("QueryDriver/Bounds", Bounds)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
  benchmark::RegisterBenchmark("QueryDriver/Sum", Sum)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
  benchmark::RegisterBenchmark("QueryDriver/SharedNesting", SharedNesting)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("QueryDriver/RobustnessPerImage", RobustnessPerImage)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
});

}  // namespace
