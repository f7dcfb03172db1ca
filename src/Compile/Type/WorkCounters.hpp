#pragma once
// Counts of the checker's work on this thread, for tests that pin down how the work grows with the
// input (a count does not depend on the machine's load, as a time does). Counting costs an
// increment; nothing reads the counts but those tests.

#include <cstdint>

namespace quorlan::typecheck {

struct CheckerWork {
  // Candidates tried against instance constraints (each trial runs on a copy of the state).
  std::int64_t candidateTrials = 0;
  // Candidates rejected without a trial, their head clashing with the goal.
  std::int64_t candidatesRuledOut = 0;
  // Candidates judged kept without a trial: the first two of a constraint then deferred, or a lone
  // candidate whose trial's changes are then made directly.
  std::int64_t trialsForeseen = 0;
  // Stored constraints woken by a solved meta.
  std::int64_t wakeUps = 0;
  // Lambdas built to abstract meta solutions over the metas' contexts (one per variable in scope:
  // a solution is abstracted only when some use needs the lambdas).
  std::int64_t solutionLambdas = 0;
  // Deferred instance constraints filed one by one under a new segment when part of a released
  // segment goes back to the end of the list (the rest moves as a whole).
  std::int64_t constraintsRefiled = 0;
  // The most entries the checker's state held in its maps (metas, stored constraints and the
  // indices over them) when a declaration was elaborated and its constraints were about to be
  // solved, where its state is largest; a test sets it back to 0 before a check.
  std::int64_t stateEntriesHighWater = 0;
  // The entries left in the constraint lists and their indices when the state of a declaration
  // whose constraints were all solved is cleared: an index entry that outlives its constraint.
  std::int64_t constraintEntriesLeft = 0;
};

inline thread_local CheckerWork checkerWorkOfThread;

// This thread's counts, cumulative; a test reads them before and after a check.
inline CheckerWork& checkerWork() noexcept { return checkerWorkOfThread; }

}  // namespace quorlan::typecheck
