#pragma once
// Conditional lifting over normalised values of the standard vocabulary: lifting a conditional out
// of the term that contains it (f (if c then x else y) becomes if c then f x else f y), and
// unfolding a conditional on booleans into connectives.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Code/TypedView.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan::lift_if {

// The conditional `If` applied to exactly its four arguments: the type, the condition, the two
// branches.
struct IIf {
  ValueArg<Builtin> type;
  ValueArg<Builtin> condition;
  StdValue thenBranch;
  StdValue elseBranch;
};

// A `VBuiltin` of `If` with a spine of exactly four arguments; nothing for anything else.
std::optional<IIf> matchIIf(const StdValue& v);
// `If` applied to the type and condition arguments as given and to the branches as explicit,
// relevant arguments without provenance.
StdValue mkIIf(const IIf& view);

// k applied to every leaf of the tree of conditionals of `v`, then-branch before else-branch, and
// the conditionals rebuilt around the results; k(v) when `v` is no conditional. The condition is
// never examined.
template <class K>
StdValue liftIf(const StdValue& v, K&& k) {
  std::optional<IIf> view = matchIIf(v);
  if (!view) return k(v);
  StdValue x = liftIf(view->thenBranch, k);
  StdValue y = liftIf(view->elseBranch, k);
  return mkIIf(IIf{view->type, view->condition, std::move(x), std::move(y)});
}

namespace detail {
// The values from `next` on, lifted into `chosen` (the leaves picked so far for the values before
// `next`): elements that are no conditional are appended in a loop, and only a conditional branches.
template <class K>
StdValue liftIfValuesFrom(const std::vector<StdValue>& vs, std::size_t next, std::vector<StdValue>& chosen, K& k) {
  std::size_t appended = 0;
  std::optional<IIf> conditional;
  while (next < vs.size() && !(conditional = matchIIf(vs[next]))) {
    chosen.push_back(vs[next]);
    ++next;
    ++appended;
  }
  StdValue result = [&] {
    if (next == vs.size()) return k(std::as_const(chosen));
    return liftIf(vs[next], [&](const StdValue& leaf) {
      chosen.push_back(leaf);
      StdValue r = liftIfValuesFrom(vs, next + 1, chosen, k);
      chosen.pop_back();
      return r;
    });
  }();
  chosen.erase(chosen.end() - static_cast<std::ptrdiff_t>(appended), chosen.end());
  return result;
}
}  // namespace detail

// k applied once per combination of the leaves of the elements' conditionals, the leftmost
// element's conditional outermost; k of the empty list for no values.
template <class K>
StdValue liftIfValues(const std::vector<StdValue>& vs, K&& k) {
  std::vector<StdValue> chosen;
  chosen.reserve(vs.size());
  return detail::liftIfValuesFrom(vs, 0, chosen, k);
}

// (c and x) or ((not c) and y), each connective evaluated on rank-0 booleans; the type is ignored.
// Writes one "unfold-if" line at MaxDetail with the result printed under the names `ctx`.
StdValue unfoldIf(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args);

namespace detail {
// `unfoldIf`, its log line beginning with `word`.
StdValue unfoldIfLogged(Logger& logger, const NamedBoundCtx& ctx, const IfArgs<StdValue>& args, const char* word);
// The dimensions argument of rank-0 tensors: implicit, irrelevant, without provenance.
ValueArg<Builtin> rankZeroDims();
}  // namespace detail

}  // namespace quorlan::lift_if
