#include "Platform/RunStep.hpp"

#include <cstdio>

namespace quorlan::platform {

namespace {

thread_local const char* current = nullptr;
// The step in which memory ran out, kept while the unwinding leaves the steps around it.
thread_local const char* failedIn = nullptr;
thread_local char line[160];

}  // namespace

RunStep::RunStep(const char* name) noexcept : previous_(current) { current = name; }

RunStep::~RunStep() { current = previous_; }

const char* currentRunStep() noexcept { return current != nullptr ? current : "running"; }

void noteOutOfMemory() noexcept {
  if (failedIn == nullptr) failedIn = currentRunStep();
}

const char* outOfMemoryLine() noexcept {
  const char* step = failedIn != nullptr ? failedIn : currentRunStep();
  failedIn = nullptr;
  std::snprintf(line, sizeof line, "out of memory while %s", step);
  return line;
}

}  // namespace quorlan::platform
