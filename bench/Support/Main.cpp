// The benchmark program's entry: Google Benchmark's own flags, plus `--smoke`.
#include "Support/Run.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorlan::bench {
namespace {

bool smoke = false;

// A function-local static is built on first use, so onStart can be called from another file's
// static initialiser, whatever the initialisation order.
std::vector<std::function<void(bool)>>& registrars() {
  static std::vector<std::function<void(bool)>> all;
  return all;
}

} // namespace

bool smokeRun() { return smoke; }

bool onStart(std::function<void(bool smoke)> registrar) {
  registrars().push_back(std::move(registrar));
  return true;
}

} // namespace quorlan::bench

int main(int argc, char** argv) {
  std::vector<char*> args;
  bool minTimeGiven = false;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--smoke") == 0) {
      quorlan::bench::smoke = true;
      // Kept out of `args`, since ReportUnrecognizedArguments would otherwise reject it and main
      // would return 1.
      continue;
    }
    if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) minTimeGiven = true;
    args.push_back(argv[i]);
  }
  // A smoke run times each benchmark once.
  static char oneIteration[] = "--benchmark_min_time=0";
  if (quorlan::bench::smoke && !minTimeGiven) args.push_back(oneIteration);
  // argv ends in a null pointer that argc leaves out: `prog --smoke` gives the program, the added
  // flag and the null, so count is 3 - 1 = 2.
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;

  for (auto& registrar : quorlan::bench::registrars()) registrar(quorlan::bench::smoke);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
