// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it: a false positive of its
// analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Compile/Type/Standard/IndexSolver.hpp"

#include <limits>
#include <utility>
#include <variant>

#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Constraint/InstanceSolver.hpp"
#include "Compile/Type/Monad.hpp"
#include "Compile/Type/Standard/Instances.hpp"
#include "Compile/Type/TypingError.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Builtin/Standard/Typable.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using B = Builtin;
using V = Value<B>;
using Stored = WithCtx<B, Resolve<B>>;

constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t minInt = std::numeric_limits<std::int64_t>::min();

// a + b, held at the end of the range instead of overflowing.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? maxInt : minInt;
  return out;
}

struct Satisfied {};
using Outcome = std::variant<Satisfied, MetaSet>;

// The constraint as the solver reads it: its goal with the solved metas replaced, and its solution
// meta the end of its chain of metas solved by metas, as substituting the whole constraint makes
// them. The whole constraint, origin included, is built only when an error, a constraint stored
// again or a unification with an earlier solution needs it: the origin's terms are the largest part
// of the constraint, and the solver itself never reads them.
class ForcedConstraint {
 public:
  ForcedConstraint(TypeChecker<B>& tc, const Stored& constraint) : tc_(tc), original_(constraint) {
    // The detailed log shows the whole constraint, substituted as one.
    if (shouldLog(tc.logger(), LoggingLevel::MaxDetail)) {
      whole_ = substMetas(tc, constraint);
      solution_ = whole_->objectIn.instanceSolution;
      return;
    }
    const MetaStore<B>& store = tc.getTypeCheckerState().metaVariableCtx;
    solution_ = findUltimateUnsolvedMeta(tc.logger(), store, constraint.objectIn.instanceSolution);
    // A spine of bare metas, universes and builtins applied to nothing is substituted without
    // evaluating anything; any other goal as a whole.
    const InstanceGoal<B>& goal = constraint.objectIn.instanceGoal;
    bool changed = false;
    std::optional<Spine<B>> spine =
        instance_detail::spineSubstitutedDirectly(store, &tc.state().metaShortcuts, goal.goalSpine, changed);
    if (!spine)
      goal_ = substMetasAt(tc, depth(), goal);
    else if (changed)
      goal_ = InstanceGoal<B>{goal.goalTelescope, goal.goalHead, std::move(*spine)};
  }

  const InstanceGoal<B>& goal() const {
    if (whole_) return whole_->objectIn.instanceGoal;
    return goal_ ? *goal_ : original_.objectIn.instanceGoal;
  }
  MetaID solution() const { return solution_; }
  const ConstraintContext<B>& context() const { return original_.contextOf; }

  // The whole constraint substituted.
  const Stored& whole() {
    if (!whole_) {
      const Resolve<B>& r = original_.objectIn;
      whole_ = WithContext(Resolve<B>{substMetasAt(tc_, depth(), r.instanceOrigin), solution_, r.instanceRelevance, goal()},
                           original_.contextOf);
    }
    return *whole_;
  }

 private:
  Lv depth() const { return Lv(static_cast<std::int64_t>(original_.contextOf.boundContext.size())); }

  TypeChecker<B>& tc_;
  const Stored& original_;
  MetaID solution_;
  std::optional<InstanceGoal<B>> goal_;  // when substitution changes the goal
  std::optional<Stored> whole_;
};

// The outcome for a literal or meta x at `Index m`.
Outcome decideIndex(ForcedConstraint& f, const V& x, const V& size) {
  if (const auto* m = x.asVMeta()) return MetaSet::singleton(m->meta);
  std::optional<std::int64_t> k = matchINatLiteral(x);
  if (!k) malformedConstraintError(f.whole());
  std::optional<IndexSizeBound> bound = analyseIndexSize(size);
  if (!bound) throwTypingError<B>(FailedIndexConstraintUnknown<B>{f.context(), x, size});
  if (*k < bound->lowerBound) return Satisfied{};
  if (bound->metas.null()) throwTypingError<B>(FailedIndexConstraintTooBig<B>{f.context(), *k, bound->lowerBound});
  return bound->metas;
}

// Whether the value has the outermost shape of a type: a type variable, a function type or a
// builtin type constructor.
bool isTypeForm(const V& type) {
  if (type.asVBoundVar() || type.asVPi()) return true;
  const auto* b = type.asVBuiltin();
  return b != nullptr && std::holds_alternative<s::BuiltinType>(b->builtin);
}

Outcome decide(TypeChecker<B>& tc, ForcedConstraint& f) {
  // The two explicit arguments, read in place.
  const V* explicitArgs[2] = {nullptr, nullptr};
  std::size_t count = 0;
  for (const auto& arg : f.goal().goalSpine) {
    if (!s::isExplicit(arg.visibility)) continue;
    if (count < 2) explicitArgs[count] = &arg.expr;
    ++count;
  }
  if (count != 2) malformedConstraintError(f.whole());
  const V& x = *explicitArgs[0];
  const V& type = *explicitArgs[1];
  if (const auto* m = type.asVMeta()) return MetaSet::singleton(m->meta);
  // A type that is still a computation stuck on unsolved metas (such as `[Nat, Rat] ! ?i`) is no
  // type form yet: the constraint waits for those metas, and stays unsolved if they never are.
  if (!isTypeForm(type)) {
    MetaSet blockers = intersection(metasIn(type), getUnsolvedMetas(tc));
    if (!blockers.null()) return blockers;
  }
  return std::visit(platform::Overloaded{
                        [&](const VIndexType& t) { return decideIndex(f, x, t.size); },
                        [](const VNatType&) -> Outcome { return Satisfied{}; },
                        [&](const VRatTensorType& t) -> Outcome {
                          if (!matchINil(t.dims)) malformedConstraintError(f.whole());
                          return Satisfied{};
                        },
                        [&](const auto&) -> Outcome { malformedConstraintError(f.whole()); },
                    },
                    toTypeValue(type));
}

// The size of an index type, or nothing for any other value (a meta included).
std::optional<V> indexSizeOf(const V& type) {
  const auto* b = type.asVBuiltin();
  if (!b || b->spine.size() != 1) return std::nullopt;
  const auto* t = std::get_if<s::BuiltinType>(&b->builtin);
  if (!t || !std::holds_alternative<s::IndexType>(*t)) return std::nullopt;
  return b->spine.front().expr;
}

// x + 1: a literal for a literal below the largest 64-bit integer, else the natural addition.
V successorOf(const V& x) {
  if (std::optional<std::int64_t> k = matchINatLiteral(x); k && *k < maxInt) return INatLiteral<V>(*k + 1);
  return accessAddNat<V>().mkExpr(Op2Args<V>{x, INatLiteral<V>(1)});
}

}  // namespace

std::optional<IndexSizeBound> analyseIndexSize(const V& size) {
  IndexSizeBound out;
  std::vector<V> work{size};
  while (!work.empty()) {
    V v = std::move(work.back());
    work.pop_back();
    if (const auto* m = v.asVMeta()) {
      out.metas = out.metas | MetaSet::singleton(m->meta);
    } else if (std::optional<std::int64_t> k = matchINatLiteral(v)) {
      out.lowerBound = saturatingAdd(out.lowerBound, *k);
    } else if (v.asVFreeVar()) {
      // A declared name may be 0.
    } else if (std::optional<Op2Args<V>> add = accessAddNat<V>().getExpr(v)) {
      work.push_back(std::move(add->op2Arg2));
      work.push_back(std::move(add->op2Arg1));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

void solveIndexConstraint(TypeChecker<B>& tc, const Stored& constraint) {
  ForcedConstraint f(tc, constraint);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("Forced:") + platform::hardline() + prettyStoredConstraint<B>(f.whole()); });
  Outcome outcome = decide(tc, f);
  if (const auto* metas = std::get_if<MetaSet>(&outcome)) {
    addAuxiliaryInstanceConstraint<B>(tc, blockConstraintOn(f.whole(), *metas));
    return;
  }
  Expr<B> unit = Expr<B>::Builtin(noProvenance, B{s::BuiltinConstructor{s::UnitLiteral{}}});
  // A meta solved already is unified with the unit literal, under the constraint's origin.
  if (getMetaInfo(tc, f.solution()).metaSolution) {
    instantiateInstanceConstraintSolution(tc, f.whole(), unit);
    return;
  }
  // An unsolved one simply receives it: the origin is not read.
  instantiateInstanceConstraintSolution(tc, constraint.objectIn.instanceOrigin, f.solution(), f.context(), unit);
}

bool solveDefaultIndexConstraints(TypeChecker<B>& tc, const std::vector<Stored>& constraints) {
  bool defaulted = false;
  for (const Stored& c : constraints) {
    const InstanceGoal<B>& goal = c.objectIn.instanceGoal;
    if (!goal.goalTelescope.empty() || !std::holds_alternative<s::NatInDomainConstraint>(goal.goalHead) ||
        goal.goalSpine.size() != 2)
      continue;
    std::optional<V> size = indexSizeOf(goal.goalSpine[1].expr);
    if (!size) continue;
    InstanceConstraintInfo<B> info{c.contextOf, c.objectIn.instanceOrigin};
    addUnificationConstraints<B>(tc, {createInstanceUnification(tc, info, *size, successorOf(goal.goalSpine[0].expr))});
    defaulted = true;
  }
  return defaulted;
}

}  // namespace quorlan::typecheck
