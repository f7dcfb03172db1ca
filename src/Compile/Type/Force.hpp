#pragma once
// Forcing: bringing the head of a value up to date with the solved metas. A solved meta at the head
// is replaced by its solution applied to its arguments, a builtin whose blocking arguments have
// become usable is evaluated again, and the unsolved metas that still block progress are reported.
// The state is only read, but for the shortcuts through chains of metas solved by metas.

#include <optional>
#include <utility>

#include "Compile/Type/Monad/Class.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"

namespace quorlan::typecheck {

// A forcing step: the value it produced, if any, and the unsolved metas met on the way.
template <Vocabulary B>
struct ForceResult {
  std::optional<Value<B>> value;
  MetaSet blockers;
};

template <NormalisableBuiltin B>
ForceResult<B> forceExpr(TypeChecker<B>& tc, const Value<B>& v);

// The builtin applied to the spine: when it is blocked, its blocking arguments are forced in
// ascending position until one gives nothing; if all give a value it is evaluated again.
template <NormalisableBuiltin B>
ForceResult<B> forceBuiltin(TypeChecker<B>& tc, const B& b, const Spine<B>& spine) {
  builtin::BlockingStatus status = blockingStatus(b, spine);
  const auto* blocked = std::get_if<builtin::Blocked>(&status);
  if (!blocked) return {Value<B>::VBuiltin(b, spine), MetaSet()};
  MetaSet blockers;
  bool stopped = false;
  Spine<B> forced = traverseBlocked(*blocked, spine, [&](const Value<B>& arg) {
    if (stopped) return arg;
    ForceResult<B> r = forceExpr(tc, arg);
    blockers = blockers | r.blockers;
    if (!r.value) {
      stopped = true;
      return arg;
    }
    return *r.value;
  });
  if (stopped) return {std::nullopt, blockers};
  return {evalBuiltin<B>(tc.logger(), tc.getFreeEnv(), b, forced), blockers};
}

// A chain of solved metas is followed in a loop; the result is the innermost step's value, or the
// last solution applied when that step gives none.
template <NormalisableBuiltin B>
ForceResult<B> forceExpr(TypeChecker<B>& tc, const Value<B>& v) {
  std::optional<Value<B>> lastApplied;
  Value<B> current = v;
  std::size_t steps = 0;
  ShortcutWalk<B> walk(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts);
  for (;;) {
    if (const auto* m = current.asVMeta()) {
      const MetaInfo<B>& info = getMetaInfo(tc, m->meta);
      if (!info.metaSolution) {
        walk.close();
        return {lastApplied, MetaSet::singleton(m->meta)};
      }
      if (++steps > getNumberOfMetasCreated(tc)) metaSolutionCycleError(m->meta);
      Value<B> applied = walk.step(m->meta, info, metaSpineSize(*m)).applied(tc.logger(), tc.getFreeEnv(), *m);
      lastApplied = applied;
      current = std::move(applied);
      continue;
    }
    walk.close();
    if (const auto* b = current.asVBuiltin()) {
      ForceResult<B> r = forceBuiltin(tc, b->builtin, b->spine);
      if (!r.value) r.value = lastApplied;
      return r;
    }
    return {lastApplied, MetaSet()};
  }
}

template <NormalisableBuiltin B>
ForceResult<B> forceMeta(TypeChecker<B>& tc, MetaID m, const Spine<B>& spine) {
  return forceExpr(tc, Value<B>::VMeta(m, spine));
}

// The value to use from now on and the metas blocking it. When forcing produced a value, logs at
// `MaxDetail` "forced", the old value, "to" and the new one, on four lines, printed with the names
// of the bound context.
template <NormalisableBuiltin B>
std::pair<Value<B>, MetaSet> forceHead(TypeChecker<B>& tc, const BoundCtx<Expr<B>>& ctx, const Value<B>& v) {
  ForceResult<B> r = forceExpr(tc, v);
  if (!r.value) return {v, r.blockers};
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    NamedBoundCtx names = printingNames<B>(ctx);
    return platform::text("forced") + platform::hardline() + quotePretty(prettyFriendly(WithContext(v, names))) +
           platform::hardline() + platform::text("to") + platform::hardline() +
           quotePretty(prettyFriendly(WithContext(*r.value, names)));
  });
  return {*r.value, r.blockers};
}

}  // namespace quorlan::typecheck
