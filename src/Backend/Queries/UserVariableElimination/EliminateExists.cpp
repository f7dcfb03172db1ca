#include "Backend/Queries/UserVariableElimination/EliminateExists.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Leftovers.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"
#include "Compile/FourierMotzkinElimination.hpp"

namespace quorlan {

namespace {

using platform::Doc;
using platform::text;

constexpr LoggingLevel level = LoggingLevel::MaxDetail;

Doc indented(const Doc& d) { return platform::indent(2, d); }

Doc quotedName(const GlobalCtx& ctx, TensorVariable v) {
    return text("'" + lookupTensorVariableInfo(ctx, v).variableName + "'");
}

MaybeTrivialAssertions conjoin(const MaybeTrivialAssertions& a, const MaybeTrivialAssertions& b) {
    return andTrivial([](const AssertionExpr& x, const AssertionExpr& y) { return andBoolExpr(x, y); }, a, b);
}

// The members of a node, each replaced by what `f` makes of it, with the decided ones folded out
// as `eliminateTrivialConjunctions` (resp. `...Disjunctions`) does: a member decided as `absorbing`
// decides the node; without undecided members the node is decided as the other value. Every member
// is replaced, in order, whatever an earlier one gave.
template <class F>
std::optional<NonEmpty<AssertionExpr>> keptMembers(F& f, const NonEmpty<AssertionExpr>& members, bool absorbing,
                                                   bool& decided);

// Every atom replaced by what `f` makes of its node; decided members are folded out as in
// `eliminateTrivialAtoms`.
template <class F>
MaybeTrivialAssertions replaceAtoms(F& f, const AssertionExpr& e) {
    using K = AssertionExpr::Kind;
    switch (e.kind()) {
        case K::Query: return f(e);
        case K::Conjunct: {
            bool decided = false;
            std::optional<NonEmpty<AssertionExpr>> kept = keptMembers(f, e.conjuncts().unConjunctAll, false, decided);
            if (!kept) return Trivial<AssertionExpr>(!decided);
            return NonTrivial(Conjunct(ConjunctAll<AssertionExpr>{std::move(*kept)}));
        }
        case K::Disjunct: {
            bool decided = false;
            std::optional<NonEmpty<AssertionExpr>> kept = keptMembers(f, e.disjuncts().unDisjunctAll, true, decided);
            if (!kept) return Trivial<AssertionExpr>(decided);
            return NonTrivial(Disjunct(DisjunctAll<AssertionExpr>{std::move(*kept)}));
        }
    }
    platform::developerError(text("replaceAtoms: unknown node"));
}

template <class F>
std::optional<NonEmpty<AssertionExpr>> keptMembers(F& f, const NonEmpty<AssertionExpr>& members, bool absorbing,
                                                   bool& decided) {
    std::vector<AssertionExpr> kept;
    kept.reserve(members.size());
    for (const AssertionExpr& m : members) {
        MaybeTrivialAssertions replaced = replaceAtoms(f, m);
        if (decided) continue;
        if (replaced.isTrivial()) {
            if (replaced.trivialValue() == absorbing) decided = true;
        } else {
            kept.push_back(std::move(replaced).takePayload());
        }
    }
    if (decided || kept.empty()) return std::nullopt;
    return NonEmpty<AssertionExpr>::fromVector(std::move(kept));
}

// The solutions of a substitution found by the variable's level: a table over the levels it
// solves when they lie close together (a tensor variable and its elements, made one after the
// other), the map itself otherwise. Each atom of a query set looks its variables up once per
// eliminated variable, which the table answers without a tree walk.
class SolvedLookup {
  public:
    explicit SolvedLookup(const Substitution& substitution) : substitution_(substitution) {
        if (substitution.empty()) return;
        first_ = substitution.begin()->first.level.unLv;
        const std::int64_t last = substitution.rbegin()->first.level.unLv;
        const std::uint64_t span = static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(first_) + 1;
        if (span > 4 * substitution.size() + 64) return;
        byLevel_.assign(span, nullptr);
        for (const auto& [variable, solution] : substitution) {
            byLevel_[static_cast<std::size_t>(variable.level.unLv - first_)] = &solution;
        }
        dense_ = true;
    }

    // The solution of the variable, or null when the substitution leaves it.
    const TensorLinearExpr* find(TensorVariable v) const {
        if (!dense_) {
            const auto it = substitution_.find(v);
            return it == substitution_.end() ? nullptr : &it->second;
        }
        const std::uint64_t offset = static_cast<std::uint64_t>(v.level.unLv) - static_cast<std::uint64_t>(first_);
        return offset < byLevel_.size() ? byLevel_[static_cast<std::size_t>(offset)] : nullptr;
    }

    // Whether the substitution solves any variable of the expression.
    bool mentionsSolved(const TensorLinearExpr& e) const {
        for (const auto& term : e.coefficients) {
            if (find(term.first)) return true;
        }
        return false;
    }

  private:
    const Substitution& substitution_;
    std::int64_t first_ = 0;
    bool dense_ = false;
    std::vector<const TensorLinearExpr*> byLevel_;
};

// The variable that `solution` renames `v` to when the solution is that variable alone, with
// coefficient 1 and a constant zero of the shape of `constant`: substituting it into a one-term
// expression over v then renames the term and keeps the constant, with no arithmetic. Network
// inputs solved for the user's variable give such solutions, one per element.
std::optional<TensorVariable> renamedTo(const TensorLinearExpr& solution, TensorVariable v, const RationalTensor& constant) {
    if (solution.coefficients.size() != 1) return std::nullopt;
    const auto& [w, d] = solution.coefficients.front();
    if (w == v || d != 1) return std::nullopt;
    if (solution.constantValue.shape() != constant.shape() || !isConstantZero(solution.constantValue)) return std::nullopt;
    return w;
}

// With `leaveSubstitution`, the substitution (one solution per element of v) is left to the next
// query set rather than freed on return (see `SetLeftovers`).
MaybeTrivialPartitions solveWithEquality(const EliminationEnv& env, const CompilationTrace& trace, TensorVariable v,
                                         const TensorEquality& equality, const MaybeTrivialAssertions& remainder,
                                         bool leaveSubstitution) {
    auto [substitution, step] = createSubstitutionForVariable(env.globalCtx, v, equality.linearExpr);
    MaybeTrivialAssertions substituted = remainder;
    if (!remainder.isTrivial()) {
        const SolvedLookup solved(substitution);
        // Substituted and folded in one walk, without first building the tree of substituted atoms.
        auto substitute = [&](const AssertionExpr& node) -> MaybeTrivialAssertions {
            const TensorAssertion& a = node.atom();
            const auto& terms = a.linearExpr.coefficients;
            if (terms.size() == 1) {
                // One term c·u: kept when u is not solved; renamed when u's solution is another
                // variable alone, which is what substituting gives.
                const auto& [u, c] = terms.front();
                const TensorLinearExpr* solution = solved.find(u);
                if (!solution) return NonTrivial(node);
                if (c != 0) {
                    if (const std::optional<TensorVariable> w = renamedTo(*solution, u, a.linearExpr.constantValue)) {
                        TensorLinearExpr renamed{{}, a.linearExpr.constantValue};
                        renamed.coefficients.reserve(1);
                        renamed.coefficients.emplace_back(*w, c);
                        return NonTrivial(Query(TensorAssertion{a.relation, std::move(renamed)}));
                    }
                }
            } else if (!terms.empty() && !solved.mentionsSolved(a.linearExpr)) {
                // An atom the substitution leaves as it is keeps its node.
                return NonTrivial(node);
            }
            MaybeTrivial<TensorAssertion> r = eliminateVarsInAssertion(substitution, a);
            if (r.isTrivial()) return Trivial<AssertionExpr>(r.trivialValue());
            return NonTrivial(Query(std::move(r).takePayload()));
        };
        substituted = replaceAtoms(substitute, remainder.payload());
    }
    logDebugM(env.logger, level, [&] {
        const NamedBoundCtx names = getNamedBoundCtx(env.globalCtx);
        return text("Eliminating ") + quotedName(env.globalCtx, v) + text(" using") + platform::hardline() +
               indented(prettyStepInCtx(names, step)) + platform::hardline() + text("to get:") + platform::hardline() +
               indented(prettyAssertionsInCtx(names, substituted));
    });
    if (leaveSubstitution) SetLeftovers::keep(std::move(substitution));
    return mkSingletonPartitions(prependStep(std::move(step), trace), substituted);
}

MaybeTrivialPartitions solveWithFourierMotzkin(const EliminationEnv& env, const CompilationTrace& trace, TensorVariable v,
                                               const std::vector<TensorInequality>& inequalities,
                                               const MaybeTrivialAssertions& remainder) {
    auto [bounds, combined] = fourierMotzkinElimination(v, inequalities);
    const TensorVariableInfo& info = lookupTensorVariableInfo(env.globalCtx, v);
    env.logger.logWarning(UnderSpecifiedProblemSpaceVar{env.metaData.propertyAddress, info.variableName});
    logDebugM(env.logger, level, [&] {
        const NamedBoundCtx names = getNamedBoundCtx(env.globalCtx);
        return text("Solving") + platform::hardline() +
               indented(prettyVariableWithNames(names, toLv(v)) + text(" ") + prettyBoundsInCtx(names, bounds)) +
               platform::hardline() + text("in context:") + platform::hardline() +
               indented(prettyAssertionsInCtx(names, remainder));
    });
    // The new inequalities in front of the remainder, in their order. One without variables is
    // decided here: kept as an atom, it could not become a query.
    MaybeTrivialAssertions result = remainder;
    for (auto it = combined.rbegin(); it != combined.rend(); ++it) {
        const Relation relation = inequalityToRelation(it->relation);
        MaybeTrivialAssertions atom = it->linearExpr.coefficients.empty()
                                          ? Trivial<AssertionExpr>(checkTriviality(relation, it->linearExpr.constantValue))
                                          : NonTrivial(Query(TensorAssertion{relation, it->linearExpr}));
        result = conjoin(atom, result);
    }
    return mkSingletonPartitions(prependStep(SolveInequalities{UserVariable(toLv(v)), std::move(bounds)}, trace), result);
}

MaybeTrivialPartitions solveIn(const EliminationEnv& env, const MaybeTrivialPartitions& partitions, TensorVariable v,
                               bool leaveAlternatives);

MaybeTrivialPartitions solveElementwise(const EliminationEnv& env, const CompilationTrace& trace, TensorVariable v,
                                        const syntax::Tensor<TensorVariable>& elements, const AssertionExpr& whole) {
    logDebugM(env.logger, level, [&] {
        return text("No equality constraints on original tensor variable ") + quotedName(env.globalCtx, v) + text(" found");
    });
    return logCompilerSection(env.logger, level, text("Solving for elements of ") + quotedName(env.globalCtx, v), [&] {
        // Atoms over the whole tensor never mention its elements: split them into one atom per
        // element first, so that the element eliminations see them.
        auto split = [&](const AssertionExpr& node) -> MaybeTrivialAssertions {
            const TensorAssertion& a = node.atom();
            if (!containsVariable(a.linearExpr, v)) return NonTrivial(node);
            std::vector<TensorLinearExpr> parts = reduceTensorExpr(env.globalCtx, a.linearExpr);
            if (parts.empty()) return Trivial<AssertionExpr>(true);
            if (parts.size() == 1) return NonTrivial(Query(TensorAssertion{a.relation, std::move(parts.front())}));
            std::vector<AssertionExpr> atoms;
            atoms.reserve(parts.size());
            for (TensorLinearExpr& p : parts) atoms.push_back(Query(TensorAssertion{a.relation, std::move(p)}));
            return NonTrivial(Conjunct(conjunctAllOf(std::move(atoms))));
        };
        MaybeTrivialPartitions current = mkSingletonPartitions(
            prependStep(makeReconstructTensorVariable(v, elements), trace), replaceAtoms(split, whole));
        for (TensorVariable element : tensorVariableElements(elements)) current = solveIn(env, current, element, false);
        return current;
    });
}

}  // namespace

std::optional<ConstraintAlternative> classifyAssertion(TensorVariable v, const TensorAssertion& assertion) {
    if (!containsVariable(assertion.linearExpr, v)) return std::nullopt;
    switch (assertion.relation) {
        case Relation::OEq:
            return ConstraintAlternative{SingleEquality{TensorEquality{std::monostate{}, assertion.linearExpr}},
                                         Trivial<AssertionExpr>(true)};
        case Relation::OLe:
            return ConstraintAlternative{Inequalities{{TensorInequality{InequalityRelation::NonStrict, assertion.linearExpr}}},
                                         Trivial<AssertionExpr>(true)};
        case Relation::OLt: break;
    }
    return ConstraintAlternative{Inequalities{{TensorInequality{InequalityRelation::Strict, assertion.linearExpr}}},
                                 Trivial<AssertionExpr>(true)};
}

namespace {

// Solves v in every partition. With `leaveAlternatives`, the trees that the constraint search built
// and the substitutions are left to the next query set (see `SetLeftovers`). The element-by-element
// solving frees them on the spot: it searches once per element, and keeping every search's trees
// would add up.
MaybeTrivialPartitions solveIn(const EliminationEnv& env, const MaybeTrivialPartitions& partitions, TensorVariable v,
                               bool leaveAlternatives) {
    if (partitions.isTrivial()) return partitions;
    const AtomClassifier classify = [v](const TensorAssertion& a) { return classifyAssertion(v, a); };
    std::vector<MaybeTrivialPartitions> results;
    for (const auto& [trace, expr] : partitionsToDisjuncts(partitions.payload())) {
        logDebugM(env.logger, level, [&] {
            return text("Solving for ") + quotedName(env.globalCtx, v) + text(" in:") + platform::hardline() +
                   indented(prettyAssertionsInCtx(getNamedBoundCtx(env.globalCtx), NonTrivial(expr))) + platform::hardline();
        });
        std::vector<ConstraintAlternative> alternatives = findConstraints(classify, expr);
        for (const ConstraintAlternative& alternative : alternatives) {
            const auto& [constraints, remainder] = alternative;
            if (const auto* equality = std::get_if<SingleEquality>(&constraints)) {
                results.push_back(solveWithEquality(env, trace, v, equality->equality, remainder, leaveAlternatives));
                continue;
            }
            const auto& inequalities = std::get<Inequalities>(constraints).inequalities;
            if (std::optional<syntax::Tensor<TensorVariable>> elements = lookupChildVariables(env.globalCtx, v)) {
                results.push_back(solveElementwise(env, trace, v, *elements, expr));
            } else {
                results.push_back(solveWithFourierMotzkin(env, trace, v, inequalities, remainder));
            }
        }
        if (leaveAlternatives) SetLeftovers::keep(std::move(alternatives));
    }
    // r1 or (r2 or (... or rn)).
    MaybeTrivialPartitions combined = std::move(results.back());
    for (std::size_t i = results.size() - 1; i-- > 0;) combined = orMaybePartitions(results[i], combined);
    return combined;
}

}  // namespace

MaybeTrivialPartitions solveExists(const EliminationEnv& env, const MaybeTrivialPartitions& partitions, TensorVariable v) {
    return solveIn(env, partitions, v, true);
}

}  // namespace quorlan
