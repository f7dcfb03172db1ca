// GCC 12 takes the move of a constraint origin's variant (an instance origin held in a few
// pointers) for a read of uninitialised memory once it has inlined it: a false positive of its
// analysis.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "Compile/Type/Polarity/Solver.hpp"

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Compile/Type/Constraint/Core.hpp"
#include "Compile/Type/Polarity/ContextBox.hpp"
#include "Compile/Type/Polarity/Solvers.hpp"
#include "Compile/Type/System.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::typecheck {

using platform::Overloaded;

namespace {

using B = PolarityBuiltin;
using V = Value<B>;
using Stored = WithCtx<B, Resolve<B>>;
using Outcome = AuxiliaryConstraintProgress<B>;

// The order of the enumerators is the precedence that `combinePolarities` compares with `>`, so
// moving one changes which operand wins.
enum class Rank { Unquantified, Quantified, MixedParallel, MixedSequential };

// Each alternative has its own case and there is no catch-all, so one added to `Polarity` fails to
// compile here until it gets a rank.
Rank rankOf(const Polarity& p) {
  return std::visit(Overloaded{[](const Unquantified&) { return Rank::Unquantified; },
                               [](const Quantified&) { return Rank::Quantified; },
                               [](const MixedParallel&) { return Rank::MixedParallel; },
                               [](const MixedSequential&) { return Rank::MixedSequential; }},
                    p);
}

}  // namespace

Quantifier flipQuantifier(Quantifier q) { return q == Quantifier::Forall ? Quantifier::Exists : Quantifier::Forall; }

Polarity combinePolarities(const Polarity& a, const Polarity& b) {
  const auto* qa = std::get_if<Quantified>(&a);
  const auto* qb = std::get_if<Quantified>(&b);
  // Must come before the rank comparison, where these two would tie and the right operand's kind
  // would be lost. With a existential and b universal the result is `MixedParallel{b's chain, a's
  // chain}`.
  if (qa && qb && qa->quantifier != qb->quantifier) {
    const Quantified& universal = qa->quantifier == Quantifier::Forall ? *qa : *qb;
    const Quantified& existential = qa->quantifier == Quantifier::Forall ? *qb : *qa;
    return MixedParallel{universal.provenance, existential.provenance};
  }
  // `Unquantified` on the left gives the right operand, which is what a tie gives too.
  if (std::holds_alternative<Unquantified>(a)) return b;
  // The strict comparison gives a tie to the left: for two universal operands the result is `a`,
  // and the chain of `b` is dropped.
  return rankOf(b) > rankOf(a) ? b : a;
}

Polarity negatePolarity(PolarityChainWrapper wrap, const Provenance& p, const Polarity& polarity) {
  return std::visit(Overloaded{[&](const Quantified& q) -> Polarity {
                                 return Quantified{flipQuantifier(q.quantifier), wrap(p, q.provenance)};
                               },
                               [&](const MixedParallel& m) -> Polarity {
                                 // Under a negation the existential acts as a universal, so its
                                 // chain takes the first place: chains (u, e) become (wrap(e),
                                 // wrap(u)).
                                 return MixedParallel{wrap(p, m.existential), wrap(p, m.universal)};
                               },
                               [&](const auto&) { return polarity; }},
                    polarity);
}

Polarity addQuantifier(const Provenance& s, Quantifier q, const Polarity& body) {
  return std::visit(Overloaded{[&](const Unquantified&) -> Polarity { return Quantified{q, quantifierProvenance(s)}; },
                               [&](const Quantified& inner) -> Polarity {
                                 // A quantifier of the same kind adds no alternation: the body's
                                 // polarity is kept with its chain, and `s` is not recorded.
                                 // Forall over a universal body stays that body's `Quantified`;
                                 // forall over an existential one becomes `MixedSequential`.
                                 if (inner.quantifier == q) return body;
                                 return MixedSequential{q, s, inner.provenance};
                               },
                               [&](const MixedParallel& m) -> Polarity {
                                 // The chain of the inner quantifier of the other kind.
                                 return MixedSequential{q, s, q == Quantifier::Forall ? m.existential : m.universal};
                               },
                               [&](const MixedSequential&) { return body; }},
                    body);
}

Polarity polarityThroughFunction(const Provenance& p, const FunctionPosition& position, const Polarity& polarity) {
  return std::visit(Overloaded{[&](const Quantified& q) -> Polarity {
                                 // The kind stays the same for an input as for an output; the
                                 // position only goes into the chain.
                                 return Quantified{q.quantifier, polFunctionProvenance(p, q.provenance, position)};
                               },
                               [&](const MixedParallel& m) -> Polarity {
                                 return MixedParallel{polFunctionProvenance(p, m.universal, position),
                                                      polFunctionProvenance(p, m.existential, position)};
                               },
                               [&](const auto&) { return polarity; }},
                    polarity);
}

namespace {

// A known polarity: the builtin `Polarity` p applied to nothing.
const Polarity* knownPolarity(const V& v) {
  // The result points into `v`, so `v` must outlive it. Null covers metas, function types, other
  // builtins and a polarity with arguments alike, which is why callers test for those shapes
  // separately.
  const auto* b = v.asVBuiltin();
  if (!b || !b->spine.empty()) return nullptr;
  return std::get_if<Polarity>(&b->builtin);
}

V polarityValue(Polarity p) { return V::VBuiltin(B{std::move(p)}); }

// The arguments are made explicit because `decidePolarityConstraint` drops the others, and their
// order is the one the rules index by, with the result last.
V relationGoal(PolarityRelation r, std::vector<V> args) {
  Spine<B> spine;
  spine.reserve(args.size());
  for (V& a : args) spine.push_back(syntax::explicitArg(std::move(a)));
  return V::VBuiltin(B{std::move(r)}, std::move(spine));
}

// One step of one constraint, its solved metas substituted.
class Step {
 public:
  // Keeps references to the checker and the constraint, so both must outlive the step. `info_`
  // gives the unifications and derived relations the context and instance origin of this
  // constraint.
  Step(TypeChecker<B>& tc, const Stored& c) : tc_(tc), c_(c), info_{c.contextOf, c.objectIn.instanceOrigin} {}

  Outcome run(const PolarityRelation& r, const std::vector<V>& args) {
    return std::visit(Overloaded{[&](const NegPolarity&) { return negation(args); },
                                 [&](const MaxPolarity&) { return maximum(args); },
                                 [&](const ImpliesPolarity&) { return implication(args); },
                                 [&](const IfPolarity&) { return conditional(args); },
                                 [&](const AddPolarity& a) { return addition(a, args); },
                                 [&](const QuantifierPolarity& q) { return quantifier(q, args); },
                                 [&](const FunctionPolarity& f) { return function(f, args); }},
                      r);
  }

 private:
  // Being `[[noreturn]]`, it lets a rule end with this call and no return value.
  [[noreturn]] void malformed() const { malformedConstraintError(c_); }

  void expectArity(const std::vector<V>& args, std::size_t n) const {
    if (args.size() != n) malformed();
  }

  Outcome blockOnMeta(const vnode::VMeta<B>& m) { return *blockOn(tc_, {m.meta}); }

  Outcome unifyWith(const V& a, const V& b) {
    return Progress<B>{{createInstanceUnification(tc_, info_, a, b)}, {}};
  }

  // Where the constraint was created. Negation, implication and function links are recorded here,
  // while the quantifier rules use the provenance carried by the relation itself.
  const Provenance& provenance() const { return c_.contextOf.creationProvenance; }

  Lv level() const { return Lv(static_cast<std::int64_t>(c_.contextOf.boundContext.size())); }

  Stored derived(V goal) { return createDerivedInstanceConstraint<B>(tc_, info_, syntax::Irrelevant, goal).second; }

  // Opens the codomain at the level just past the constraint's bound context, so the result is a
  // value the next relation can take as an argument.
  V openClosure(const vnode::VPi<B>& pi) {
    return normaliseClosure<B>(tc_.logger(), tc_.getFreeEnv(), level(), pi.binder, pi.closure);
  }

  Outcome negation(const std::vector<V>& args) {
    expectArity(args, 2);
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    if (const Polarity* p = knownPolarity(args[0]))
      return unifyWith(args[1], polarityValue(negatePolarity(negateProvenance, provenance(), *p)));
    malformed();
  }

  // Shared by `maximum` and by `conditional` for its two branches. The order of the tests matters:
  // both known, then one side known to be neutral, and only then waiting on a meta.
  Outcome maximumOf(const V& x, const V& y, const V& result) {
    const Polarity* p = knownPolarity(x);
    const Polarity* q = knownPolarity(y);
    if (p && q) return unifyWith(result, polarityValue(combinePolarities(*p, *q)));
    // `Unquantified` is neutral, so the result equals the other side even while that is an
    // unsolved meta: with x a meta and y `Unquantified`, x is unified with the result without
    // waiting.
    if (q && std::holds_alternative<Unquantified>(*q)) return unifyWith(x, result);
    if (p && std::holds_alternative<Unquantified>(*p)) return unifyWith(y, result);
    if (const auto* m = x.asVMeta()) return blockOnMeta(*m);
    if (const auto* m = y.asVMeta()) return blockOnMeta(*m);
    malformed();
  }

  Outcome maximum(const std::vector<V>& args) {
    expectArity(args, 3);
    return maximumOf(args[0], args[1], args[2]);
  }

  // No shortcut for a known `Unquantified` side: both sides must be known.
  Outcome implication(const std::vector<V>& args) {
    expectArity(args, 3);
    // The left side counts as negated before the two are combined. For a universal left and a
    // universal right, the left becomes existential, and the result is a `MixedParallel` with the
    // right's chain first and the wrapped left's second.
    const Polarity* p = knownPolarity(args[0]);
    const Polarity* q = knownPolarity(args[1]);
    if (p && q)
      return unifyWith(args[2],
                       polarityValue(combinePolarities(negatePolarity(lhsImpliesProvenance, provenance(), *p), *q)));
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    if (const auto* m = args[1].asVMeta()) return blockOnMeta(*m);
    malformed();
  }

  Outcome conditional(const std::vector<V>& args) {
    expectArity(args, 4);
    // The condition must be known before the branches are looked at, since a quantified one is an
    // error whatever they are.
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    const Polarity* c = knownPolarity(args[0]);
    if (!c) malformed();
    if (!std::holds_alternative<Unquantified>(*c)) throw CompileError(errors::QuantifiedIfCondition{boxContext(c_.contextOf)});
    return maximumOf(args[1], args[2], args[3]);
  }

  // Takes the body's polarity and the result; the quantifier and its place come from the relation,
  // as set by `quantifier`.
  Outcome addition(const AddPolarity& a, const std::vector<V>& args) {
    expectArity(args, 2);
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    if (const Polarity* p = knownPolarity(args[0]))
      return unifyWith(args[1], polarityValue(addQuantifier(a.provenance, a.quantifier, *p)));
    malformed();
  }

  // The quantified variable carries no quantifier; the body's polarity, once known, gets the
  // quantifier placed over it by a derived `AddPolarity`. The result is not examined.
  Outcome quantifier(const QuantifierPolarity& q, const std::vector<V>& args) {
    expectArity(args, 2);
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    const auto* pi = args[0].asVPi();
    if (!pi) malformed();
    // The argument is a function type from the variable's polarity to the body's, so its binder
    // type is the part that must be `Unquantified`.
    WithCtx<B, Unify<B>> binderIsUnquantified =
        createInstanceUnification(tc_, info_, pi->binder.type, polarityValue(Unquantified{}));
    // The body may still be a meta here; the derived `AddPolarity` then waits for it, so this
    // relation can settle now.
    V body = openClosure(*pi);
    Stored add = derived(relationGoal(AddPolarity{q.provenance, q.quantifier}, {body, args[1]}));
    return Progress<B>{{std::move(binderIsUnquantified)}, {std::move(add)}};
  }

  Outcome function(const FunctionPolarity& f, const std::vector<V>& args) {
    expectArity(args, 2);
    if (const auto* m = args[0].asVMeta()) return blockOnMeta(*m);
    // Base case of the descent through function types: the output is the input's polarity with one
    // more function link.
    if (const Polarity* p = knownPolarity(args[0]))
      return unifyWith(args[1], polarityValue(polarityThroughFunction(provenance(), f.position, *p)));
    const auto* x = args[0].asVPi();
    const auto* y = args[1].asVPi();
    if (!x || !y) malformed();
    // Two function types are related part by part, with the same position for domain and codomain.
    // For inputs `a -> b` and `c -> d`, the derived relations are (a, c) and (b, d), each solved
    // in a later step.
    Stored domains = derived(relationGoal(f, {x->binder.type, y->binder.type}));
    // Both codomains are opened at the same level, so that their bound variables correspond.
    V vx = openClosure(*x);
    V vy = openClosure(*y);
    Stored codomains = derived(relationGoal(f, {std::move(vx), std::move(vy)}));
    return Progress<B>{{}, {std::move(domains), std::move(codomains)}};
  }

  TypeChecker<B>& tc_;
  const Stored& c_;
  InstanceConstraintInfo<B> info_;
};

}  // namespace

Outcome decidePolarityConstraint(TypeChecker<B>& tc, const Stored& c) {
  const InstanceGoal<B>& goal = c.objectIn.instanceGoal;
  // Precondition of the whole step: the goal's head is a relation of this vocabulary, not a type
  // class.
  const auto* relation = std::get_if<PolarityRelation>(&goal.goalHead);
  if (!relation)
    compilerDeveloperError(platform::text("Unexpected non-type-class instance argument found."));
  std::vector<V> args;
  // Non-explicit arguments are skipped, so the arity checks and the indices in the rules count
  // explicit ones only.
  for (const auto& arg : goal.goalSpine)
    if (syntax::isExplicit(arg.visibility)) args.push_back(arg.expr);
  return Step(tc, c).run(*relation, args);
}

void solvePolarityConstraint(TypeChecker<B>& tc, const Stored& constraint) {
  // Solved metas are substituted through the goal, which is all the rules read. The origin holds the
  // whole application the relation came from: substituting it at every step would make the n
  // relations of an n-operand formula cost O(n^2).
  Stored c = constraint;
  // Works on a copy, as the stored constraint is const. The level is the size of the bound
  // context, the same one `Step` uses to open closures.
  c.objectIn.instanceGoal = substMetasAt(
      tc, Lv(static_cast<std::int64_t>(constraint.contextOf.boundContext.size())), constraint.objectIn.instanceGoal);
  logDebugM(tc.logger(), LoggingLevel::MaxDetail, [&] {
    return platform::text("forced goal:") + platform::hardline() +
           prettyValueIn(c.contextOf, goalExpr(c.objectIn.instanceGoal));
  });
  // May throw, in which case nothing below runs and the constraint receives no solution from this
  // step.
  Outcome outcome = decidePolarityConstraint(tc, c);
  const V unit = V::VBuiltin(B{PolarityConstructor{syntax::UnitLiteral{}}});
  auto* progress = std::get_if<Progress<B>>(&outcome);
  // A stuck outcome holds no `Progress`, so it is passed on whole and there are no unifications to
  // run.
  if (!progress) {
    handleAuxiliaryConstraintProgress(tc, unit, c, outcome);
    return;
  }
  // The unifications go to the unification solver at once instead of waiting for the next pass:
  // a relation whose result feeds the next one (a conjunction of n formulas) then settles in one
  // run of the auxiliary solver, not in n passes.
  std::vector<WithCtx<B, Unify<B>>> unifications = std::move(progress->unifications);
  // `progress` points into `outcome`, so clearing it here keeps the call below from handling the
  // unifications that the loop then solves.
  progress->unifications.clear();
  handleAuxiliaryConstraintProgress(tc, unit, c, outcome);
  // Runs last, once the constraint has its unit solution and its derived relations have been
  // handed over.
  for (const auto& u : unifications) solveUnificationConstraint<B>(tc, u);
}

}  // namespace quorlan::typecheck
