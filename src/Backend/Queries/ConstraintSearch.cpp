#include "Backend/Queries/ConstraintSearch.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

#include "Compile/Error.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {

namespace {

MaybeTrivialAssertions conjoin(const MaybeTrivialAssertions& a, const MaybeTrivialAssertions& b) {
    return andTrivial([](const AssertionExpr& x, const AssertionExpr& y) { return andBoolExpr(x, y); }, a, b);
}

MaybeTrivialAssertions disjoin(const MaybeTrivialAssertions& a, const MaybeTrivialAssertions& b) {
    return orTrivial([](const AssertionExpr& x, const AssertionExpr& y) { return orBoolExpr(x, y); }, a, b);
}

bool isEquality(const ConstraintAlternative& alternative) {
    return std::holds_alternative<SingleEquality>(alternative.first);
}

// Splits the alternatives into those with an equality, whose remainders get `rest` conjoined
// after them, and the others, each in list order.
void tag(std::vector<ConstraintAlternative> alternatives, const AssertionExpr& rest,
         std::vector<ConstraintAlternative>& equalities, std::vector<ConstraintAlternative>& inequalities) {
    const MaybeTrivialAssertions restTerm = NonTrivial(rest);
    for (ConstraintAlternative& a : alternatives) {
        if (isEquality(a)) {
            equalities.emplace_back(std::move(a.first), conjoin(a.second, restTerm));
        } else {
            inequalities.push_back(std::move(a));
        }
    }
}

std::vector<TensorInequality>& inequalitiesOf(ConstraintAlternative& a) {
    Inequalities* in = std::get_if<Inequalities>(&a.first);
    if (!in) platform::developerError(platform::text("Impossible - should be no equality constraints after short-circuiting"));
    return in->inequalities;
}

std::vector<ConstraintAlternative> searchDisjunction(const AtomClassifier& classify, const DisjunctAll<AssertionExpr>& d) {
    std::map<VariableConstraints, MaybeTrivialAssertions> grouped;
    for (const AssertionExpr& member : d.unDisjunctAll) {
        for (ConstraintAlternative& a : findConstraints(classify, member)) {
            auto [it, inserted] = grouped.try_emplace(std::move(a.first), a.second);
            if (!inserted) it->second = disjoin(a.second, it->second);
        }
    }
    std::vector<ConstraintAlternative> out;
    out.reserve(grouped.size());
    for (auto& [constraints, remainder] : grouped) out.emplace_back(constraints, std::move(remainder));
    return out;
}

// The alternatives of an atom: what the classifier makes of it, or, when it does not mention the
// variable, no constraints and the atom itself (shared, not copied) as the remainder.
std::vector<ConstraintAlternative> atomAlternatives(std::optional<ConstraintAlternative> classified, const AssertionExpr& atom) {
    std::vector<ConstraintAlternative> out;
    out.reserve(1);
    if (classified) {
        out.push_back(std::move(*classified));
    } else {
        out.emplace_back(Inequalities{}, NonTrivial(atom));
    }
    return out;
}

[[noreturn]] void noAlternatives() {
    compilerDeveloperError(platform::text("The conjunctions of non-empty disjunctions should be non-empty."));
}

std::vector<ConstraintAlternative> searchConjunction(const AtomClassifier& classify, const ConjunctAll<AssertionExpr>& c) {
    auto member = c.unConjunctAll.begin();
    AssertionExpr seen = *member;
    std::vector<ConstraintAlternative> current = findConstraints(classify, seen);
    // The classification of the next member when it was made while looking ahead (it mentions the
    // variable then).
    std::optional<ConstraintAlternative> lookedAhead;
    for (++member; member != c.unConjunctAll.end(); ++member) {
        const AssertionExpr& next = *member;
        const MaybeTrivialAssertions nextTerm = NonTrivial(next);
        if (std::all_of(current.begin(), current.end(), isEquality)) {
            // Every alternative so far has an equality: the next conjunct is left unsearched.
            if (current.empty()) noAlternatives();
            lookedAhead.reset();
            for (ConstraintAlternative& a : current) a.second = conjoin(a.second, nextTerm);
            seen = andBoolExpr(seen, next);
            continue;
        }
        std::optional<ConstraintAlternative> classified;
        if (next.kind() == AssertionExpr::Kind::Query) {
            classified = lookedAhead ? std::exchange(lookedAhead, std::nullopt) : classify(next.atom());
            if (!classified) {
                // An atom without the variable: its one alternative has no constraints, so every
                // alternative takes the atom into its remainder, those with an equality first. This
                // is what the product below gives, without building it.
                if (!std::is_partitioned(current.begin(), current.end(), isEquality)) {
                    std::stable_partition(current.begin(), current.end(), isEquality);
                }
                const bool allSeen = std::all_of(current.begin(), current.end(), [&](const ConstraintAlternative& a) {
                    return !a.second.isTrivial() && a.second.payload().sameNode(seen);
                });
                if (allSeen) {
                    // Every remainder is the conjunction seen so far: they all grow into the same
                    // tree, atom by atom, each atom in front of its members. The following atoms
                    // without the variable join the same way, and the conjunction is made once.
                    NonEmpty<AssertionExpr> members = seen.kind() == AssertionExpr::Kind::Conjunct
                                                          ? seen.conjuncts().unConjunctAll.cons(next)
                                                          : NonEmpty<AssertionExpr>::singleton(next).cons(seen);
                    for (auto following = std::next(member);
                         following != c.unConjunctAll.end() && following->kind() == AssertionExpr::Kind::Query;
                         following = std::next(member)) {
                        // An atom is classified once: one with the variable is kept for its turn.
                        if (std::optional<ConstraintAlternative> found = classify(following->atom())) {
                            lookedAhead = std::move(found);
                            break;
                        }
                        member = following;
                        members = members.cons(*member);
                    }
                    seen = Conjunct(ConjunctAll<AssertionExpr>{std::move(members)});
                    for (ConstraintAlternative& a : current) a.second = NonTrivial(seen);
                    continue;
                }
                // A remainder that is the conjunction seen so far (a run of such atoms from the
                // start) grows into the same tree as it: it takes the new one instead of a copy.
                AssertionExpr grown = andBoolExpr(seen, next);
                for (ConstraintAlternative& a : current) {
                    if (!a.second.isTrivial() && a.second.payload().sameNode(seen)) {
                        a.second = NonTrivial(grown);
                    } else {
                        a.second = conjoin(a.second, nextTerm);
                    }
                }
                seen = std::move(grown);
                continue;
            }
        }
        std::vector<ConstraintAlternative> e1, i1;
        tag(std::move(current), next, e1, i1);
        std::vector<ConstraintAlternative> e2, i2;
        tag(classified ? atomAlternatives(std::move(classified), next) : findConstraints(classify, next), seen, e2, i2);
        if (i2.empty()) {
            current = std::move(e2);
        } else {
            current = std::move(e1);
            current.reserve(current.size() + e2.size() + i1.size() * i2.size());
            for (ConstraintAlternative& a : e2) current.push_back(std::move(a));
            // With one alternative on the right each left list is used once and can be moved,
            // which keeps a long conjunction of inequalities linear.
            const bool moveLeft = i2.size() == 1;
            for (ConstraintAlternative& left : i1) {
                for (ConstraintAlternative& right : i2) {
                    std::vector<TensorInequality>& l1 = inequalitiesOf(left);
                    const std::vector<TensorInequality>& l2 = inequalitiesOf(right);
                    std::vector<TensorInequality> joined = moveLeft ? std::move(l1) : l1;
                    joined.insert(joined.end(), l2.begin(), l2.end());
                    current.emplace_back(Inequalities{std::move(joined)}, conjoin(left.second, right.second));
                }
            }
        }
        if (current.empty()) noAlternatives();
        seen = andBoolExpr(seen, next);
    }
    return current;
}

}  // namespace

std::vector<ConstraintAlternative> findConstraints(const AtomClassifier& classify, const AssertionExpr& expr) {
    using K = AssertionExpr::Kind;
    switch (expr.kind()) {
        case K::Query: return atomAlternatives(classify(expr.atom()), expr);
        case K::Disjunct: return searchDisjunction(classify, expr.disjuncts());
        case K::Conjunct: return searchConjunction(classify, expr.conjuncts());
    }
    platform::developerError(platform::text("findConstraints: unknown node"));
}

}  // namespace quorlan
