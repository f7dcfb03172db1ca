// The linearity relations: each step decides a relation whose inputs are known, adding the
// unifications that fix the remaining linearity, or waits for exactly one meta.
// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it: a false positive of its
// analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <optional>
#include <vector>

#include "Compile/Error.hpp"
#include "Compile/Normalise/NBE.hpp"
#include "Compile/Prelude/Utils.hpp"
#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Linearity/Solvers.hpp"
#include "Compile/Type/Linearity/System.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

namespace {

namespace s = syntax;
using L = LinearityBuiltin;
using V = Value<L>;
using Stored = WithCtx<L, Resolve<L>>;
using Result = AuxiliaryConstraintProgress<L>;
using namespace linearity;

// The linearity of a value that is exactly a bare linearity builtin.
std::optional<Linearity> concrete(const V& v) {
  const auto* b = v.asVBuiltin();
  if (!b || !b->spine.empty()) return std::nullopt;
  if (const auto* l = std::get_if<Linearity>(&b->builtin.value)) return *l;
  return std::nullopt;
}

V linearityValue(const Linearity& l) { return V::VBuiltin(L(l)); }

std::optional<MetaID> metaOf(const V& v) {
  if (const auto* m = v.asVMeta()) return m->meta;
  return std::nullopt;
}

const V& unitSolution() {
  static const V unitValue = V::VBuiltin(L(LinearityConstructor{s::UnitLiteral{}}));
  return unitValue;
}

// ---- The combination tables ---------------------------------------------------------------------

Linearity maxOf(const Linearity& a, const Linearity& b) {
  if (std::holds_alternative<NonLinear>(a)) return a;
  if (std::holds_alternative<NonLinear>(b)) return b;
  if (std::holds_alternative<Linear>(a)) return a;
  return b;
}

Linearity mulOf(const Provenance& p, const Linearity& a, const Linearity& b) {
  const auto* la = std::get_if<Linear>(&a);
  const auto* lb = std::get_if<Linear>(&b);
  if (la && lb) return NonLinear{LinearTimesLinear{p, la->proof, lb->proof}};
  return maxOf(a, b);
}

Linearity divOf(const Provenance& p, const Linearity& a, const Linearity& b) {
  if (std::holds_alternative<Constant>(b)) return a;
  if (const auto* lb = std::get_if<Linear>(&b)) return NonLinear{DivideByLinear{p, lb->proof}};
  return b;
}

Linearity powOf(const Provenance& p, const Linearity& base, const Linearity& exponent) {
  if (const auto* lb = std::get_if<Linear>(&base)) return NonLinear{PowLinearBase{p, lb->proof}};
  if (const auto* le = std::get_if<Linear>(&exponent)) return NonLinear{PowLinearExponent{p, le->proof}};
  if (std::holds_alternative<Constant>(base)) return exponent;
  return base;
}

struct Step {
  TypeChecker<L>& tc;
  const Stored& c;
  const std::vector<V>& args;

  InstanceConstraintInfo<L> info() const { return {c.contextOf, c.objectIn.instanceOrigin}; }
  WithCtx<L, Unify<L>> unify(const V& left, const V& right) const {
    return createInstanceUnification(tc, info(), left, right);
  }
  Result progress(std::vector<WithCtx<L, Unify<L>>> unifications) const {
    return Progress<L>{std::move(unifications), {}};
  }
  Result waitOn(MetaID m) const { return *blockOn(tc, {m}); }

  // Max, Mul, Div and Pow: two operands and a result.
  template <class Op>
  Result binary(Op op, bool constantLeftIdentity, bool constantRightIdentity) const {
    if (args.size() != 3) malformedConstraintError(c);
    const V& a1 = args[0];
    const V& a2 = args[1];
    const V& res = args[2];
    std::optional<Linearity> l1 = concrete(a1);
    std::optional<Linearity> l2 = concrete(a2);
    if (l1 && l2) return progress({unify(res, linearityValue(op(*l1, *l2)))});
    if (l1 && std::holds_alternative<Constant>(*l1) && constantLeftIdentity) return progress({unify(a2, res)});
    if (l2 && std::holds_alternative<Constant>(*l2) && constantRightIdentity) return progress({unify(a1, res)});
    if (std::optional<MetaID> m = metaOf(a1)) return waitOn(*m);
    if (std::optional<MetaID> m = metaOf(a2)) return waitOn(*m);
    malformedConstraintError(c);
  }

  Result function(const s::FunctionPosition& pos) const {
    if (args.size() != 2) malformedConstraintError(c);
    if (std::optional<MetaID> m = metaOf(args[0])) return waitOn(*m);
    std::optional<Linearity> l = concrete(args[0]);
    if (!l) malformedConstraintError(c);
    Linearity out = mapLinearityProvenance(
        [&](const LinearityProof& q) { return linFunctionProof(c.contextOf.creationProvenance, q, pos); }, *l);
    return progress({unify(args[1], linearityValue(out))});
  }

  Result quantifier() const {
    if (args.size() != 2) malformedConstraintError(c);
    if (std::optional<MetaID> m = metaOf(args[0])) return waitOn(*m);
    const auto* pi = args[0].asVPi();
    if (!pi) malformedConstraintError(c);
    Linearity variable = Linear{quantifiedVariableProof(pi->binder.provenance, getBinderName(pi->binder))};
    auto u1 = unify(pi->binder.type, linearityValue(variable));
    Lv level(static_cast<std::int64_t>(c.contextOf.boundContext.size()));
    V body = normaliseClosure<L>(tc.logger(), tc.getFreeEnv(), level, pi->binder, pi->closure);
    auto u2 = unify(args[1], body);
    return progress({std::move(u1), std::move(u2)});
  }
};

}  // namespace

Result decideLinearityConstraint(TypeChecker<L>& tc, const Stored& c) {
  const InstanceGoal<L>& goal = c.objectIn.instanceGoal;
  const auto* relation = std::get_if<LinearityRelation>(&goal.goalHead.value);
  if (!goal.goalTelescope.empty() || !relation)
    compilerDeveloperError(platform::text("Unexpected non-type-class instance argument found."));
  std::vector<V> args;
  for (const auto& a : goal.goalSpine)
    if (std::optional<V> e = getExplicitArg(a)) args.push_back(std::move(*e));
  Step step{tc, c, args};
  return std::visit(
      platform::Overloaded{
          [&](const MaxLinearity&) {
            return step.binary([](const Linearity& a, const Linearity& b) { return maxOf(a, b); }, true, true);
          },
          [&](const MulLinearity& r) {
            return step.binary([&r](const Linearity& a, const Linearity& b) { return mulOf(r.provenance, a, b); }, true,
                               true);
          },
          [&](const DivLinearity& r) {
            return step.binary([&r](const Linearity& a, const Linearity& b) { return divOf(r.provenance, a, b); }, false,
                               true);
          },
          [&](const PowLinearity& r) {
            return step.binary([&r](const Linearity& a, const Linearity& b) { return powOf(r.provenance, a, b); }, false,
                               false);
          },
          [&](const FunctionLinearity& r) { return step.function(r.position); },
          [&](const QuantifierLinearity&) { return step.quantifier(); },
      },
      *relation);
}

void solveLinearityConstraint(TypeChecker<L>& tc, const Stored& constraint) {
  // Solved metas are substituted through the goal, which is all the rules read. The origin holds the
  // whole application the relation came from (for a vector literal, all its elements): substituting
  // it at every step would make the n relations of an n-element literal cost O(n^2).
  Stored c = constraint;
  c.objectIn.instanceGoal = substMetasAt(
      tc, Lv(static_cast<std::int64_t>(constraint.contextOf.boundContext.size())), constraint.objectIn.instanceGoal);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail,
            [&] { return platform::text("Forced:") + platform::space() + prettyStoredConstraint<L>(c); });
  Result result = decideLinearityConstraint(tc, c);
  const auto* progress = std::get_if<Progress<L>>(&result);
  if (!progress) {
    handleAuxiliaryConstraintProgress(tc, unitSolution(), c, result);
    return;
  }
  // The unifications go to the unification solver at once instead of waiting for the next pass:
  // a relation whose result feeds the next one (a sum of n terms, a literal of n elements) then
  // settles in one run of the auxiliary solver, not in n passes.
  handleAuxiliaryConstraintProgress(tc, unitSolution(), c, Result(Progress<L>{}));
  for (const auto& u : progress->unifications) solveUnificationConstraint<L>(tc, u);
}

}  // namespace quorlan::typecheck
