// Reading an image dataset: a float32 IDX file of rows x 784 values k/255, about 80% of them zero,
// decoded alone and read as `Vector (Tensor Rat [784]) rows`. Peak RSS and page faults per iteration
// are reported as counters.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Compile/ExpandResources/Dataset.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Idx/Idx.hpp"
#include "Support/Run.hpp"

namespace {

using namespace quorlan;

constexpr std::int64_t columns = 784;

void appendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t u) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(u >> shift));
}

// The file for a number of rows, written once into a temporary folder and removed at exit.
class Fixture {
 public:
  ~Fixture() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  const std::string& file(std::int64_t rows) {
    auto found = files_.find(rows);
    if (found != files_.end()) return found->second;
    if (folder_.empty()) {
      folder_ = std::filesystem::temp_directory_path() / ("quorlan-bench-" + std::to_string(std::random_device()()));
      std::filesystem::create_directories(folder_);
    }
    // Written a row at a time (big-endian float32 after the 12-byte header) and flushed to disk
    // before any timing, so that neither the fixture's own memory nor the write-back of its pages
    // shows in the figures of the read.
    const std::string path = (folder_ / ("images-" + std::to_string(rows) + ".idx")).string();
    {
      std::ofstream out(path, std::ios::binary);
      std::vector<std::uint8_t> bytes{0, 0, static_cast<std::uint8_t>(platform::IdxElementType::Float32), 2};
      for (const auto d : {static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns)}) appendBigEndian(bytes, d);
      std::mt19937 random(42);
      for (std::int64_t r = 0; r < rows; ++r) {
        for (std::int64_t c = 0; c < columns; ++c) {
          const double v = random() % 5 == 0 ? static_cast<double>(random() % 256) / 255.0 : 0.0;
          appendBigEndian(bytes, std::bit_cast<std::uint32_t>(static_cast<float>(v)));
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        bytes.clear();
      }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
      ::fsync(fd);
      ::close(fd);
    }
    return files_.emplace(rows, path).first->second;
  }

 private:
  std::filesystem::path folder_;
  std::map<std::int64_t, std::string> files_;
};

Fixture fixture;

std::vector<std::uint8_t> readAll(const std::string& path) {
  std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

rusage currentUsage() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage;
}

// Peak RSS, and the page faults per iteration since `before`. On virtual machines the time of a run
// is dominated by the faults on fresh memory, whose cost varies with the host; their count shows the
// work itself, which should grow linearly with the rows.
void reportMemory(benchmark::State& state, const rusage& before) {
  const rusage after = currentUsage();
  state.counters["peakRSS_MB"] = static_cast<double>(after.ru_maxrss) / 1024.0;
  state.counters["pageFaults"] = static_cast<double>(after.ru_minflt - before.ru_minflt) /
                                 static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void IdxDecode(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = readAll(fixture.file(state.range(0)));
  const rusage before = currentUsage();
  for (auto _ : state) {
    auto decoded = platform::decodeIdx(bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  reportMemory(state, before);
}

void IdxReadDataset(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  const std::string& path = fixture.file(rows);
  using SV = Value<Builtin>;
  const SV natType = fromTypeValue(VNatType{});
  const SV row = fromTypeValue(VRatTensorType{mkListExpr<SV>(natType, {INatLiteral<SV>(columns)})});
  const SV type = fromTypeValue(VVectorType{row, INatLiteral<SV>(rows)});
  const GluedExpr<Builtin> glued = Glued(quote<Builtin>(noProvenance, Lv(0), type), type);
  const DeclarationSite site{syntax::userIdentifier("images"), noProvenance};
  const rusage before = currentUsage();
  for (auto _ : state) {
    {
      ResourceExpansionState expansion;
      SV value = readIDX(expansion, path, site, glued);
      benchmark::DoNotOptimize(value);
    }
    // A dataset is read once per run of the tool, on memory the process has just been given. The
    // freed memory goes back to the system between reads, so that every size is timed that way
    // rather than a small read reusing the pages its predecessor left behind.
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
  }
  reportMemory(state, before);
}

// 600, 6,000 and 60,000 rows; a smoke run reads only 600.
const bool registered = bench::onStart([](bool smoke) {
  for (auto* b : {benchmark::RegisterBenchmark("IdxDecode", IdxDecode),
                  benchmark::RegisterBenchmark("IdxReadDataset", IdxReadDataset)}) {
    b->Arg(600)->Unit(benchmark::kMillisecond);
    if (!smoke) b->Arg(6000)->Arg(60000);
  }
});

}  // namespace
