#pragma once
// The step a run is in, named for the one line that ends a run that runs out of memory. Naming a
// step stores a pointer to a text that lives as long as the program: it allocates nothing, so the
// name can be read while a failed allocation unwinds.

#include <new>
#include <utility>

namespace quorlan::platform {

// Names the step of this thread's run for as long as it lives; the step it replaced comes back
// when it goes.
class RunStep {
 public:
  explicit RunStep(const char* name) noexcept;
  ~RunStep();
  RunStep(const RunStep&) = delete;
  RunStep& operator=(const RunStep&) = delete;

 private:
  const char* previous_;
};

// The innermost step named on this thread, or "running" when none is.
const char* currentRunStep() noexcept;

// Records the current step as the one in which memory ran out, unless a step inner to it already
// was.
void noteOutOfMemory() noexcept;

// "out of memory while <step>": the step recorded by `noteOutOfMemory`, else the current one. The
// record is cleared. The text is built in a buffer of this thread: nothing is allocated.
const char* outOfMemoryLine() noexcept;

// Runs `action` as the step `name`: a failed allocation in it is recorded as made in this step
// (or the innermost step inside it), then passes on.
template <class Action>
decltype(auto) inRunStep(const char* name, Action&& action) {
  RunStep step(name);
  try {
    return std::forward<Action>(action)();
  } catch (const std::bad_alloc&) {
    noteOutOfMemory();
    throw;
  }
}

}  // namespace quorlan::platform
