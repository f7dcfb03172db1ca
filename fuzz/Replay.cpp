// Replays saved inputs through the fuzz targets without libFuzzer, so that every seed and every
// input that once crashed a reader runs in the ordinary test suite.
//
//   quorlan-fuzz-replay TARGET PATH...
//
// Each PATH is a file or a folder whose regular files (not recursively) are replayed in name order;
// a missing PATH is skipped, so a target without saved crashes needs no empty folder. An exception
// that escapes a target fails the run naming the input; a crash ends the process, and the input
// named last on standard output is the one that caused it.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Stack.hpp"
#include "Target.hpp"

namespace quorlan::fuzz {

namespace {

std::map<std::string, TargetFunction, std::less<>>& registry() {
  static std::map<std::string, TargetFunction, std::less<>> targets;
  return targets;
}

std::vector<std::filesystem::path> inputsUnder(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  std::vector<fs::path> inputs;
  if (fs::is_regular_file(path)) {
    inputs.push_back(path);
  } else if (fs::is_directory(path)) {
    for (const fs::directory_entry& entry : fs::directory_iterator(path))
      if (entry.is_regular_file()) inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
  }
  return inputs;
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int replay(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: quorlan-fuzz-replay TARGET PATH...\n");
    return 2;
  }
  const auto target = registry().find(std::string_view(argv[1]));
  if (target == registry().end()) {
    std::fprintf(stderr, "unknown fuzz target '%s'; known:", argv[1]);
    for (const auto& [name, function] : registry()) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  std::size_t count = 0;
  for (int i = 2; i < argc; ++i) {
    for (const std::filesystem::path& input : inputsUnder(argv[i])) {
      std::printf("%s\n", input.c_str());
      std::fflush(stdout);
      const std::vector<std::uint8_t> bytes = readBytes(input);
      try {
        // The program runs its entry on a large stack; the readers get the same room here.
        platform::runWithLargeStack([&] { target->second(bytes.data(), bytes.size()); });
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: an exception escaped the target: %s\n", input.c_str(), e.what());
        return 1;
      } catch (...) {
        std::fprintf(stderr, "%s: an exception of an unknown type escaped the target\n", input.c_str());
        return 1;
      }
      ++count;
    }
  }
  if (count == 0) {
    std::fprintf(stderr, "no inputs found for target '%s'\n", argv[1]);
    return 1;
  }
  std::printf("replayed %zu inputs through '%s'\n", count, argv[1]);
  return 0;
}

}  // namespace

Registration::Registration(std::string_view name, TargetFunction function) {
  registry().emplace(std::string(name), function);
}

}  // namespace quorlan::fuzz

int main(int argc, char** argv) { return quorlan::fuzz::replay(argc, argv); }
