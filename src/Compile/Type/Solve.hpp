#pragma once
// The constraint-solving loop of one declaration (or one solitary expression): passes of the four
// solvers (application, unification, instance resolution at depth 0, the type system's auxiliary
// solver) until no constraint is left or a pass changes nothing; a pass that changes nothing tries
// the fallbacks in order (instance search at depth 1, an instance default, the type system's
// default auxiliary constraint) and goes on after the first that makes progress.
//
// Progress is judged by the set of stored constraint identifiers: solving one constraint and
// creating another is progress, solving metas while leaving the same constraints is not. The sets
// are compared without being built, in time proportional to the identifiers a pass gave out. The
// depth-1 search is judged by the metas it solves, the defaults by their own answer. Stopping with
// constraints left is not an error here; errors of the solvers pass through unchanged.
//
// The solvers are given as a set (`ConstraintSolverSet`), so that the loop can be driven by the
// checker's real solvers or by a test's own.

#include <algorithm>
#include <concepts>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Compile/Error.hpp"
#include "Compile/Type/Monad.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::typecheck {

template <class S, class B>
concept ConstraintSolverSet = requires(S& s, TypeChecker<B>& tc, std::int64_t depth) {
  s.runApplicationSolver(tc);
  s.runUnificationSolver(tc);
  s.runInstanceSolver(tc, depth);
  s.runAuxiliarySolver(tc);
  { s.addNewInstanceConstraintUsingDefaults(tc) } -> std::same_as<bool>;
  { s.generateDefaultAuxiliaryConstraint(tc) } -> std::same_as<bool>;
};

// The most passes one declaration may take: each pass runs every solver to exhaustion, so an
// ordinary declaration takes a handful; only a default that keeps adding goals of its own class
// would go on for ever.
inline constexpr std::int64_t maxConstraintSolvingPasses = 10000;

// The stored instance constraints reordered once, cast constraints first, each group keeping its
// order. A list already in that order is left as it is: storing it again would give the same list.
template <Vocabulary B>
  requires TypableBuiltin<B>
void putCastConstraintsFirst(TypeChecker<B>& tc) {
  auto isCast = [](const WithCtx<B, Resolve<B>>& c) { return isCastConstraint<B>(c.objectIn.instanceGoal.goalHead); };
  TypeCheckerState<B>& st = tc.state();
  if (st.instanceConstraints.partitionedAsStored(isCast)) return;
  // When every constraint stands alone in its segment, the segments are put in the new order in one
  // pass: the same list as storing them again one by one, and the waiters filed for them still hold.
  state_detail::settleReleases(st, ConstraintKind::Instance);
  if (st.instanceConstraints.partitionSegments(
          isCast, [&](const WithCtx<B, Resolve<B>>& c) { return state_detail::storedUnblocked(st, c); }, st.undoLog))
    return;
  // The constraints are taken out of the old list one by one, in its order: the casts are stored
  // again at once and the others wait in a queue that gives back its memory as it is emptied. No
  // copy of the whole list is ever held beside it (the lists are as long as the declaration).
  InstanceConstraintList<WithCtx<B, Resolve<B>>> old = st.instanceConstraints;
  setInstanceConstraints<B>(tc, {});  // emptied as any replacement of the list empties it
  std::deque<WithCtx<B, Resolve<B>>> others;
  while (std::optional<WithCtx<B, Resolve<B>>> c = old.takeFirstInOrder()) {
    if (isCast(*c))
      state_detail::storeInstanceConstraint(st, std::move(*c), nullptr);
    else
      others.push_back(std::move(*c));
  }
  for (; !others.empty(); others.pop_front()) state_detail::storeInstanceConstraint(st, std::move(others.front()), nullptr);
}

namespace solve_detail {

inline platform::Doc word(const char* s) { return platform::text(s); }

template <Vocabulary B>
[[noreturn]] void tooManyPasses(TypeChecker<B>& tc) {
  const auto& current = tc.getTypeCheckerState().currentDecl;
  platform::Doc what = current ? quotePretty(syntax::prettyIdentifier(syntax::identifierOf(current->first)))
                               : word("the expression");
  compilerDeveloperError(word("constraint solving for") + platform::space() + what + platform::space() +
                         word("did not finish after") + platform::space() + numeral(maxConstraintSolvingPasses) +
                         platform::space() + word("passes"));
}

// What a pass is judged by: the number of stored constraints and the next identifier to be given.
struct StoreMark {
  std::size_t stored;
  std::int64_t nextID;
};

template <Vocabulary B>
StoreMark markStore(TypeChecker<B>& tc) {
  const TypeCheckerState<B>& st = tc.getTypeCheckerState();
  return {st.unificationConstraints.size() + st.instanceConstraints.size() + st.applicationConstraints.size() +
              st.auxiliaryInstanceConstraints.size(),
          st.nextConstraintID.unConstraintID};
}

// Whether the set of stored constraint identifiers differs from the set at `before`. Identifiers
// are never given twice, so the set is unchanged exactly when no identifier given since `before`
// is stored and no constraint is missing: the same count. This costs the number of identifiers
// given during the pass, not the number stored.
template <Vocabulary B>
bool storeChanged(TypeChecker<B>& tc, const StoreMark& before, const StoreMark& after) {
  if (after.stored != before.stored) return true;
  const TypeCheckerState<B>& st = tc.getTypeCheckerState();
  for (std::int64_t id = before.nextID; id < after.nextID; ++id) {
    const ConstraintID cid{id};
    if (st.unificationConstraints.latestWithId(cid) || st.instanceConstraints.latestWithId(cid) ||
        st.applicationConstraints.latestWithId(cid) || st.auxiliaryInstanceConstraints.latestWithId(cid))
      return true;
  }
  return false;
}

}  // namespace solve_detail

template <Vocabulary B, class Solvers>
  requires TypableBuiltin<B> && ConstraintSolverSet<Solvers, B>
void solveConstraintsWith(TypeChecker<B>& tc, Solvers& solvers) {
  using solve_detail::word;
  Logger& logger = tc.logger();
  logCompilerPass(logger, LoggingLevel::MidDetail, word("constraint solving"), [&] {
    putCastConstraintsFirst<B>(tc);
    for (std::int64_t pass = 1;; ++pass) {
      if (pass > maxConstraintSolvingPasses) solve_detail::tooManyPasses(tc);
      logUnsolvedUnknowns(tc);
      const solve_detail::StoreMark before = solve_detail::markStore(tc);
      logCompilerPass(logger, LoggingLevel::MaxDetail,
                      word("constraint solving pass") + platform::space() + numeral(pass), [&] {
                        solvers.runApplicationSolver(tc);
                        solvers.runUnificationSolver(tc);
                        solvers.runInstanceSolver(tc, 0);
                        solvers.runAuxiliarySolver(tc);
                      });
      const solve_detail::StoreMark after = solve_detail::markStore(tc);
      if (after.stored == 0) return;
      if (solve_detail::storeChanged(tc, before, after)) continue;

      logDebug(logger, LoggingLevel::MaxDetail, word("Temporarily stuck") + platform::hardline());
      const bool deeper =
          logCompilerPass(logger, LoggingLevel::MidDetail, word("trying to increase the depth for instance search"), [&] {
            return !trackSolvedMetas(tc, [&] { solvers.runInstanceSolver(tc, 1); }).null();
          });
      if (deeper) continue;
      const platform::Doc defaults = word("trying to generate a new constraint using instance defaults");
      if (logCompilerPass(logger, LoggingLevel::MidDetail, defaults,
                          [&] { return solvers.addNewInstanceConstraintUsingDefaults(tc); }))
        continue;
      if (logCompilerPass(logger, LoggingLevel::MidDetail, defaults,
                          [&] { return solvers.generateDefaultAuxiliaryConstraint(tc); }))
        continue;
      return;
    }
  });
}

}  // namespace quorlan::typecheck
