#pragma once

// What the benchmark program's own main offers the benchmarks: whether this is a smoke run, and a
// way to register benchmarks whose sizes depend on it.
#include <functional>

namespace quorlan::bench {

// True when the program was started with `--smoke`: every benchmark runs once at its smallest
// size, and nothing asserts on time. ctest uses this so that the benchmarks keep building and
// running.
bool smokeRun();

// Registers `registrar` to be called once in main, after the command line is read and before the
// benchmarks run. Benchmarks whose sizes differ in a smoke run register themselves from here
// instead of through the static `BENCHMARK` macros.
bool onStart(std::function<void(bool smoke)> registrar);

} // namespace quorlan::bench
