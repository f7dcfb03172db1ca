// `typeCheckProg` on whole programs: n declarations of the `double` kind, and one declaration
// holding an n-element list literal. The time should grow linearly with n.
//
// `CheckRun/*`: whole `check` runs of the executable on generated specifications of the shapes
// whose checking cost once grew faster than the text: comparison chains, long sums and list
// literals, many properties, chains of lets, `if`-`else if` chains, and a realistic specification
// checked cold.
//
// Every specification is generated from a fixed seed, so a size always gives the same text. Each
// benchmark works in a temporary folder with a library store of its own, which a first untimed run
// fills; every timed run then checks the specification cold (its object file removed first), one
// run per iteration (`--benchmark_repetitions` for more). The
// time is the child's wall time (manual time); the counters give its CPU time, its peak resident
// memory (wait4), the size of the object file it wrote and that size per term of the workload. A
// run that fails (non-zero exit, no object file) reports an error, so the smoke run fails in ctest.
//
// QUORLAN_CHECK_BENCH_EXECUTABLE, when set, names the executable to run instead of this build's:
// an older build run the same way gives the side-by-side figures.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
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

namespace quorlan::bench::checkrun {
namespace {

namespace fs = std::filesystem;
using testing_support::TemporaryFolder;

constexpr std::uint64_t seed = 49;

std::string executable() {
  const char* chosen = std::getenv("QUORLAN_CHECK_BENCH_EXECUTABLE");
  return chosen != nullptr && *chosen != '\0' ? chosen : QUORLAN_EXECUTABLE;
}

// Appends the parts to `out` one by one (GCC 12 warns, wrongly, on chains of `std::string +`).
template <class... Parts>
void put(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

std::string number(std::int64_t i) { return std::to_string(i); }

// A natural in [1, 999] and a rational with up to three decimals, from the workload's generator.
std::string natural(std::mt19937_64& random) { return std::to_string(1 + random() % 999); }
std::string rational(std::mt19937_64& random) {
  std::string out = std::to_string(random() % 1000);
  put(out, ".", std::to_string(random() % 1000));
  return out;
}

// `f a0 ... an = a0 <= a1 <= ... <= an` over rationals: n comparisons.
std::string comparisonChain(std::int64_t n, std::mt19937_64&) {
  std::string type = "f : ", head = "f", body;
  for (std::int64_t i = 0; i <= n; ++i) {
    put(type, "Rat -> ");
    put(head, " a", number(i));
    put(body, i == 0 ? "a" : " <= a", number(i));
  }
  std::string out;
  put(out, type, "Bool\n", head, " = ", body, "\n");
  return out;
}

// `s = k1 + k2 + ... + kn` over naturals.
std::string naturalSum(std::int64_t n, std::mt19937_64& random) {
  std::string out = "s : Nat\ns = ";
  for (std::int64_t i = 0; i < n; ++i) put(out, i == 0 ? "" : " + ", natural(random));
  put(out, "\n");
  return out;
}

// `l = [r1, ..., rn]` of rationals.
std::string rationalList(std::int64_t n, std::mt19937_64& random) {
  std::string out = "l : List Rat\nl = [";
  for (std::int64_t i = 0; i < n; ++i) put(out, i == 0 ? "" : ", ", rational(random));
  put(out, "]\n");
  return out;
}

// n properties over one network, each a conjunction of 50 comparisons of an output with a bound.
std::string properties(std::int64_t n, std::mt19937_64& random) {
  std::string out = "@network\nf : Tensor Rat [1] -> Tensor Rat [1]\n";
  for (std::int64_t p = 0; p < n; ++p) {
    put(out, "\n@property\np", number(p), " : Bool\np", number(p), " = forall x .");
    for (int k = 0; k < 50; ++k) put(out, k == 0 ? " " : " and ", "f x ! 0 <= ", rational(random));
    put(out, "\n");
  }
  return out;
}

// n let bindings the body does not use.
std::string unusedLets(std::int64_t n, std::mt19937_64& random) {
  std::string out = "x : Nat\nx = ";
  for (std::int64_t i = 0; i < n; ++i) put(out, "let a", number(i), " = ", natural(random), " in ");
  put(out, "0\n");
  return out;
}

// n let bindings, each using the one before; the body uses the last.
std::string chainedLets(std::int64_t n, std::mt19937_64& random) {
  std::string out = "x : Nat\nx = let a0 = ";
  put(out, natural(random), " in ");
  for (std::int64_t i = 1; i < n; ++i)
    put(out, "let a", number(i), " = a", number(i - 1), " + ", natural(random), " in ");
  put(out, "a", number(n - 1), "\n");
  return out;
}

// `if i == 0 then .. else if i == 1 then .. else ..`: n literal tests.
std::string ifChain(std::int64_t n, std::mt19937_64& random) {
  std::string out = "f : Nat -> Nat\nf i = ";
  for (std::int64_t k = 0; k < n; ++k) put(out, "if i == ", number(k), " then ", natural(random), " else ");
  put(out, "0\n");
  return out;
}

std::string drivingStack(std::int64_t, std::mt19937_64&) {
  std::ifstream in(fs::path(QUORLAN_SOURCE_DIR) / "bench" / "data" / "driving-stack.qlx", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Run {
  int exitCode = -1;
  double wallMs = 0;
  double cpuMs = 0;
  double peakMB = 0;
};

// One `check` of `spec.qlx` in `folder`, with the library store `folder/home`; its output is
// discarded and its standard error kept in `stderr.txt` there. Started with posix_spawn, which does
// not copy the harness's page tables as fork would.
Run check(const fs::path& folder) {
  const std::string program = executable();
  std::vector<std::string> argStorage{program, "check", "-s", "spec.qlx"};
  std::vector<char*> argv;
  for (std::string& a : argStorage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string home = "QUORLAN_PATH=";
  put(home, (folder / "home").string());
  std::vector<std::string> envStorage{home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& e : envStorage) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string errors = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  Run run;
  if (posix_spawn_file_actions_init(&actions) != 0) return run;
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return run;
  run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return run;
}

std::string firstLines(const fs::path& file) {
  std::ifstream in(file);
  std::string text, line;
  for (int i = 0; i < 5 && std::getline(in, line); ++i) put(text, line.substr(0, 200), "\n");
  return text;
}

using Generator = std::string (*)(std::int64_t, std::mt19937_64&);

void runWorkload(benchmark::State& state, Generator generate, bool freshStore) {
  const std::int64_t n = state.range(0);
  TemporaryFolder folder;
  {
    std::mt19937_64 random(seed);
    std::ofstream(folder / "spec.qlx", std::ios::binary) << generate(n, random);
  }
  const fs::path objectFile = folder / "spec.qlxo";
  auto fail = [&](const Run& r) {
    std::string why = "check exited with ";
    put(why, std::to_string(r.exitCode), ": ", firstLines(folder / "stderr.txt"));
    state.SkipWithError(why.c_str());
  };
  // Fills the library store, so that the timed runs check only the specification.
  if (!freshStore) {
    Run first = check(folder.path());
    if (first.exitCode != 0) return fail(first);
  }
  double cpuMs = 0, peakMB = 0;
  std::uintmax_t objectBytes = 0;
  for (auto _ : state) {
    fs::remove(objectFile);
    if (freshStore) fs::remove_all(folder / "home");
    Run r = check(folder.path());
    if (r.exitCode != 0 || !fs::exists(objectFile)) return fail(r);
    state.SetIterationTime(r.wallMs / 1000.0);
    cpuMs += r.cpuMs;
    peakMB = std::max(peakMB, r.peakMB);
    objectBytes = fs::file_size(objectFile);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["cpu_ms"] = cpuMs / iterations;
  state.counters["peak_MB"] = peakMB;
  state.counters["object_KB"] = static_cast<double>(objectBytes) / 1024.0;
  state.counters["object_B_per_n"] = static_cast<double>(objectBytes) / static_cast<double>(n);
}

#define QUORLAN_CHECK_RUN(NAME, GENERATOR, FRESH)                                                       \
  void NAME(benchmark::State& state) { runWorkload(state, &GENERATOR, FRESH); }                           \
  BENCHMARK(NAME)->Name("CheckRun/" #NAME)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)

QUORLAN_CHECK_RUN(ComparisonChain, comparisonChain, false)->Arg(100)->Arg(1000);
QUORLAN_CHECK_RUN(NaturalSum, naturalSum, false)->Arg(1500)->Arg(15000);
QUORLAN_CHECK_RUN(RationalList, rationalList, false)->Arg(640)->Arg(6400);
QUORLAN_CHECK_RUN(Properties, properties, false)->Arg(20)->Arg(200)->Arg(2000);
QUORLAN_CHECK_RUN(UnusedLets, unusedLets, false)->Arg(12)->Arg(1000);
QUORLAN_CHECK_RUN(ChainedLets, chainedLets, false)->Arg(100)->Arg(2000);
QUORLAN_CHECK_RUN(IfChain, ifChain, false)->Arg(50)->Arg(500);
QUORLAN_CHECK_RUN(LargeSum, naturalSum, false)->Arg(200000);
// The specification with a fresh library store each run: the standard library is checked too.
QUORLAN_CHECK_RUN(DrivingStackCold, drivingStack, true)->Arg(1);

}  // namespace
}  // namespace quorlan::bench::checkrun
