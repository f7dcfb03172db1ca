#pragma once
// The polarity relation solver: one solving step on one polarity relation constraint, and the pure
// polarity operations its rules are made of.
//
// A step substitutes the solved metas, then applies the rule of the goal's relation to the goal's
// explicit arguments: it waits on the one meta that decides it, or turns the relation into the
// unification (and, for quantifiers and function types, the further relations) it implies. A solved
// constraint's instance argument receives the unit literal. Alternating quantifiers are no error
// here: they are recorded as `MixedSequential`, and the query compiler acts on them later.

#include "Compile/Type/Core.hpp"
#include "Compile/Type/Monad/Class.hpp"
#include "Compile/Type/System.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan::typecheck {

// `Forall` and `Exists` swapped.
Quantifier flipQuantifier(Quantifier q);

// The polarity of a formula built from two operands. The higher of `Unquantified` < `Quantified` <
// `MixedParallel` < `MixedSequential` wins, a tie keeps the left operand with its chains, and two
// `Quantified` of different kinds make a `MixedParallel` whose first chain is the universal one's.
Polarity combinePolarities(const Polarity& a, const Polarity& b);

// The chain link of a construct that negates what it holds: `negateProvenance` for a negation,
// `lhsImpliesProvenance` for the left-hand side of an implication.
using PolarityChainWrapper = PolarityProvenance (*)(const Provenance&, const PolarityProvenance&);

// The polarity under the negating construct written at `p`: a quantified polarity flips its kind,
// a `MixedParallel` swaps its chains, each wrapped by `wrap`; `Unquantified` and `MixedSequential`
// are unchanged.
Polarity negatePolarity(PolarityChainWrapper wrap, const Provenance& p, const Polarity& polarity);

// The polarity of the quantifier q written at s placed over a body of the given polarity.
Polarity addQuantifier(const Provenance& s, Quantifier q, const Polarity& body);

// The polarity seen through the input or output `position` of a function, at `p`: each chain of a
// `Quantified` or `MixedParallel` gains the function link; the others are unchanged.
Polarity polarityThroughFunction(const Provenance& p, const FunctionPosition& position, const Polarity& polarity);

// The decision on one relation constraint whose goal has its solved metas substituted: `Stuck` on
// the one meta that decides it, or `Progress` with the unification and the derived relations that
// settle it. A goal whose head is not a relation is the `DevError` "Unexpected non-type-class
// instance argument found."; a relation with the wrong number of explicit arguments, or a deciding
// argument of a shape no rule covers, is the developer error "Malformed auxiliary constraint:"; a
// quantified `if` condition is `QuantifiedIfCondition`.
AuxiliaryConstraintProgress<PolarityBuiltin> decidePolarityConstraint(
    TypeChecker<PolarityBuiltin>& tc, const WithCtx<PolarityBuiltin, Resolve<PolarityBuiltin>>& constraint);

// One step on a stored polarity relation constraint: the solved metas substituted through its goal,
// the goal logged ("forced goal:", at `MaxDetail`), the decision applied. A stuck constraint goes
// back blocked on its meta; a settled one receives the unit literal, its derived relations are
// stored and its unifications handed to the unification solver at once. Fails as the decision does.
void solvePolarityConstraint(TypeChecker<PolarityBuiltin>& tc,
                             const WithCtx<PolarityBuiltin, Resolve<PolarityBuiltin>>& constraint);

}  // namespace quorlan::typecheck
