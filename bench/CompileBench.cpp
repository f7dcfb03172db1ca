// Whole runs of `quorlan compile` on the 784-pixel robustness specification, for datasets of N = 1,
// 10 and 100 images, in four workloads: the property over `x` close to the image
// (bench/data/robustness784.qlx) and over a perturbation added to the image
// (bench/data/robustness784-perturbation.qlx), each to Marabou and to VNNLib queries. Each run is
// warm (the library store and the specification's object file already exist), writes into a fresh
// output folder that is removed afterwards, and is timed from outside: wall time and the child's
// peak RSS through wait4. The reported time is the median of the runs; the counters give it per
// image, the marginal cost per image against the next smaller N of the same workload, the median
// CPU time, the peak RSS, the bytes written, and the plans' bytes against the query files'.
//
// `PlanSizeByClasses` compiles a k-class robustness property over 2 inputs and one image (k = 10,
// 40, 100, 400) and reports the plan's bytes against the queries and their variables.
//
// Inputs are generated at start from a fixed seed: 64-bit float images of pixels k/255, labels
// 0-9, and a 400 KB placeholder network file, so that hashing a realistic file is included.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Platform/Idx/Idx.hpp"
#include "Support/Run.hpp"

namespace quorlan::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t pixels = 784;
constexpr int queriesPerImage = 9;

// The generated inputs, in one temporary folder removed at exit. The folder also holds the library
// store the runs use, so that the standard library is installed once.
class Workspace {
 public:
  ~Workspace() {
    std::error_code ignored;
    if (!folder_.empty()) fs::remove_all(folder_, ignored);
  }

  const fs::path& folder() {
    if (folder_.empty()) create();
    return folder_;
  }

  // The image and label files for n images, written on first use.
  void ensureDataset(std::int64_t n) {
    folder();
    if (datasets_.contains(n)) return;
    std::mt19937 random(static_cast<std::uint32_t>(1000 + n));
    std::vector<double> images(static_cast<std::size_t>(n * pixels));
    for (double& v : images) v = static_cast<double>(random() % 256) / 255.0;
    std::vector<std::int64_t> labels(static_cast<std::size_t>(n));
    for (std::int64_t& l : labels) l = static_cast<std::int64_t>(random() % 10);
    write(imagesFile(n), platform::encodeIdx(platform::IdxElementType::Float64, {n, pixels}, images));
    write(labelsFile(n), platform::encodeIdx(platform::IdxElementType::UnsignedByte, {n}, labels));
    datasets_.insert(n);
  }

  static std::string imagesFile(std::int64_t n) { return "images-" + std::to_string(n) + ".idx"; }
  static std::string labelsFile(std::int64_t n) { return "labels-" + std::to_string(n) + ".idx"; }

 private:
  void create() {
    folder_ = fs::temp_directory_path() / ("quorlan-compile-bench-" + std::to_string(std::random_device()()));
    fs::create_directories(folder_);
    for (const char* spec : {"robustness784.qlx", "robustness784-perturbation.qlx"})
      fs::copy_file(fs::path(QUORLAN_SOURCE_DIR) / "bench" / "data" / spec, folder_ / spec);
    std::mt19937 random(7);
    std::vector<std::uint8_t> network(400 * 1024);
    for (std::uint8_t& b : network) b = static_cast<std::uint8_t>(random());
    write("classifier.onnx", network);
  }

  void write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  fs::path folder_;
  std::set<std::int64_t> datasets_;
};

Workspace workspace;

struct RunResult {
  int exitCode = -1;
  double wallMs = 0;
  double cpuMs = 0;  // user and system time of the child
  double peakMB = 0;
};

// One run of the executable in the workspace, its output discarded and its standard error kept in
// `stderr.txt` there.
RunResult runCompile(const std::vector<std::string>& arguments) {
  const fs::path folder = workspace.folder();
  const std::string home = "QUORLAN_PATH=" + (folder / "home").string();
  const std::string errors = (folder / "stderr.txt").string();
  std::vector<std::string> argStorage{QUORLAN_EXECUTABLE};
  argStorage.insert(argStorage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argStorage) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStorage{home, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  std::vector<char*> envp;
  for (std::string& e : envStorage) envp.push_back(e.data());
  envp.push_back(nullptr);

  // The child is started with posix_spawn, which shares the harness's memory until the exec
  // instead of copying its page tables as fork does: on a virtual machine that keeps its own copy
  // of every page table, a fork and the copy-on-write faults after it cost milliseconds that belong
  // to the harness, not to the run measured.
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return RunResult{};
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  RunResult result;
  const auto start = std::chrono::steady_clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return result;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return result;
  result.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0; };
  result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
  return result;
}

// A specification and a query format.
struct Workload {
  std::string name;  // in the benchmark's name; empty for the first
  std::string specification;
  std::string format;
};

const std::vector<Workload>& workloads() {
  static const std::vector<Workload> all{
      {"", "robustness784.qlx", "MarabouQueries"},
      {"perturbation", "robustness784-perturbation.qlx", "MarabouQueries"},
      {"vnnlib", "robustness784.qlx", "VNNLibQueries"},
      {"vnnlib-perturbation", "robustness784-perturbation.qlx", "VNNLibQueries"},
  };
  return all;
}

std::vector<std::string> compileArguments(const Workload& workload, std::int64_t n, const std::string& output) {
  return {"compile", "-s", workload.specification, "-t", workload.format, "-n", "classifier:classifier.onnx",
          "-d", "images:" + Workspace::imagesFile(n), "-d", "labels:" + Workspace::labelsFile(n),
          "-p", "epsilon:0.01", "-o", output};
}

struct Written {
  std::int64_t queries = 0;
  std::int64_t plans = 0;
  bool index = false;
  std::uintmax_t bytes = 0;
  std::uintmax_t planBytes = 0;
  std::uintmax_t queryBytes = 0;
};

Written writtenIn(const fs::path& folder) {
  Written w;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    w.bytes += entry.file_size();
    if (name == ".qlx-cache-index") {
      w.index = true;
    } else if (name.ends_with(".qlx-plan")) {
      ++w.plans;
      w.planBytes += entry.file_size();
    } else if (name.ends_with(".txt")) {
      ++w.queries;
      w.queryBytes += entry.file_size();
    }
  }
  return w;
}

// Median run time by workload and number of images, for the marginal cost of the next larger N.
std::map<std::int64_t, double>& medians(const Workload& workload) {
  static std::map<std::string, std::map<std::int64_t, double>> all;
  return all[workload.name];
}

void CompileRobustness784(benchmark::State& state, const Workload& workload, std::int64_t n, int runs) {
  workspace.ensureDataset(n);
  const fs::path output = workspace.folder() / "out";
  const std::string outputName = "out";
  std::error_code ignored;

  // Warm-up: installs the library store and the object file, not timed.
  fs::remove_all(output, ignored);
  if (runCompile(compileArguments(workload, n, outputName)).exitCode != 0) {
    state.SkipWithError("the warm-up compile failed; see stderr.txt in the workspace");
    return;
  }
  fs::remove_all(output, ignored);

  std::vector<double> times;
  std::vector<double> cpuTimes;
  double peakMB = 0;
  Written written;
  for (auto _ : state) {
    for (int r = 0; r < runs; ++r) {
      const RunResult result = runCompile(compileArguments(workload, n, outputName));
      if (result.exitCode != 0) {
        state.SkipWithError(("compile exited with " + std::to_string(result.exitCode)).c_str());
        break;
      }
      written = writtenIn(output);
      fs::remove_all(output, ignored);
      if (written.queries != queriesPerImage * n || written.plans != n || !written.index) {
        state.SkipWithError(("unexpected output: " + std::to_string(written.queries) + " queries, " +
                             std::to_string(written.plans) + " plans, index " + (written.index ? "present" : "missing"))
                                .c_str());
        break;
      }
      times.push_back(result.wallMs);
      cpuTimes.push_back(result.cpuMs);
      peakMB = std::max(peakMB, result.peakMB);
    }
    if (times.empty()) break;
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.SetIterationTime(median / 1000.0);
    medians(workload)[n] = median;
  }
  if (times.empty()) return;
  const double median = medians(workload)[n];
  state.counters["runs"] = static_cast<double>(times.size());
  // Less sensitive than wall time to other work on the machine.
  std::sort(cpuTimes.begin(), cpuTimes.end());
  state.counters["cpu_ms"] = cpuTimes[cpuTimes.size() / 2];
  state.counters["ms_per_image"] = median / static_cast<double>(n);
  auto smaller = medians(workload).lower_bound(n);
  if (smaller != medians(workload).begin()) {
    --smaller;
    state.counters["marginal_ms_per_image"] = (median - smaller->second) / static_cast<double>(n - smaller->first);
  }
  state.counters["peak_MB"] = peakMB;
  state.counters["output_MB"] = static_cast<double>(written.bytes) / (1024.0 * 1024.0);
  // The goal: each image's plan at most twice its query files.
  state.counters["plan_per_queries"] = static_cast<double>(written.planBytes) / static_cast<double>(written.queryBytes);
}

// A k-class robustness property over a network of 2 inputs, around one image, over a perturbation
// of the image: k - 1 queries, each of one application with 2 inputs, k outputs and 2 user variables
// (the perturbation's elements).
void PlanSizeByClasses(benchmark::State& state, std::int64_t k) {
  const fs::path folder = workspace.folder();
  const std::string spec = "classes-" + std::to_string(k) + ".qlx";
  {
    std::ofstream out(folder / spec);
    out << "@network\nclassifier : Tensor Rat [2] -> Tensor Rat [" << k << "]\n\n"
        << "@dataset\nimages : Vector (Tensor Rat [2]) 1\n\n"
        << "advises : Tensor Rat [2] -> Index " << k << " -> Bool\n"
        << "advises x l = forall c . c != l => classifier x ! l > classifier x ! c\n\n"
        << "@property\nrobust : Vector Bool 1\n"
        << "robust = foreach n . forall pert . (forall i . -0.01 <= pert ! i <= 0.01) => advises (images ! n + pert) 0\n";
  }
  const std::vector<double> image{0.5, 0.25};
  {
    const std::vector<std::uint8_t> bytes = platform::encodeIdx(platform::IdxElementType::Float64, {1, 2}, image);
    std::ofstream(folder / "two-pixels.idx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const fs::path output = folder / "out";
  std::error_code ignored;
  fs::remove_all(output, ignored);
  const std::vector<std::string> arguments{"compile", "-s", spec, "-t", "MarabouQueries", "-n", "classifier:classifier.onnx",
                                           "-d", "images:two-pixels.idx", "-o", "out"};
  RunResult result;
  Written written;
  for (auto _ : state) {
    result = runCompile(arguments);
    if (result.exitCode != 0) {
      state.SkipWithError(("compile exited with " + std::to_string(result.exitCode)).c_str());
      break;
    }
    written = writtenIn(output);
    fs::remove_all(output, ignored);
    state.SetIterationTime(result.wallMs / 1000.0);
  }
  if (result.exitCode != 0) return;
  if (written.queries != k - 1 || written.plans != 1) {
    state.SkipWithError(("unexpected output: " + std::to_string(written.queries) + " queries, " +
                         std::to_string(written.plans) + " plans").c_str());
    return;
  }
  // Linear growth: the bytes per query and per variable of a query stay flat as k grows.
  const double units = static_cast<double>(written.queries) * static_cast<double>(2 + k + 2);
  state.counters["queries"] = static_cast<double>(written.queries);
  state.counters["plan_bytes"] = static_cast<double>(written.planBytes);
  state.counters["plan_bytes_per_query_variable"] = static_cast<double>(written.planBytes) / units;
  state.counters["query_bytes"] = static_cast<double>(written.queryBytes);
  state.counters["output_MB"] = static_cast<double>(written.bytes) / (1024.0 * 1024.0);
  state.counters["peak_MB"] = result.peakMB;
}

// The small runs take a few milliseconds each, so a millisecond of noise from the machine moves
// their median and, through it, both marginal costs: they get 11 runs. The 100-image run (1 GB of
// output per run) keeps 5.
int runsFor(std::int64_t n, bool smoke) {
  if (smoke) return 1;
  return n >= 100 ? 5 : 11;
}

const bool registered = onStart([](bool smoke) {
  const std::vector<std::int64_t> sizes = smoke ? std::vector<std::int64_t>{1} : std::vector<std::int64_t>{1, 10, 100};
  for (const Workload& workload : workloads()) {
    const std::string prefix = "CompileRobustness784/" + (workload.name.empty() ? "" : workload.name + "/");
    for (std::int64_t n : sizes) {
      benchmark::RegisterBenchmark((prefix + std::to_string(n)).c_str(),
                                   [&workload, n, smoke](benchmark::State& state) {
                                     CompileRobustness784(state, workload, n, runsFor(n, smoke));
                                   })
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  const std::vector<std::int64_t> classes = smoke ? std::vector<std::int64_t>{10} : std::vector<std::int64_t>{10, 40, 100, 400};
  for (std::int64_t k : classes) {
    benchmark::RegisterBenchmark(("PlanSizeByClasses/" + std::to_string(k)).c_str(),
                                 [k](benchmark::State& state) { PlanSizeByClasses(state, k); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
});

}  // namespace
}  // namespace quorlan::bench
