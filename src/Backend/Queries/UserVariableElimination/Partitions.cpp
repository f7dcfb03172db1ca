/*
 * Combines the alternatives of an elimination, held as maps from a step trace to an expression.
 * Conjunction pairs the entries of two maps and disjunction merges them; where two results land on
 * one trace, their expressions are disjoined, so a map has one entry per trace. The Maybe variants
 * lift both operations over operands that may already be decided.
 */
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"

#include <algorithm>
#include <utility>

namespace quorlan {

std::weak_ordering compareTraces(const CompilationTrace& a, const CompilationTrace& b) {
    auto i = a.begin();
    auto j = b.begin();
    for (; i != a.end() && j != b.end(); ++i, ++j) {
        // Comparing addresses is enough because traces share cells: two iterators on the same cell
        // have the same remainder.
        if (&*i == &*j) return std::weak_ordering::equivalent;  // the same shared tail from here on
        if (auto c = *i <=> *j; c != 0) return c;
    }
    if (i == a.end() && j == b.end()) return std::weak_ordering::equivalent;
    return i == a.end() ? std::weak_ordering::less : std::weak_ordering::greater;
}

MaybeTrivialPartitions mkTrivialPartition(TensorAssertion assertion) {
    return NonTrivial(Partitions{{CompilationTrace(), Query(std::move(assertion))}});
}

MaybeTrivialPartitions mkSingletonPartitions(const CompilationTrace& trace, const MaybeTrivialAssertions& expr) {
    if (expr.isTrivial()) return Trivial<Partitions>(expr.trivialValue());
    return NonTrivial(Partitions{{trace, expr.payload()}});
}

namespace {

// The steps of a, then those of b (whose cells are shared).
CompilationTrace concatTraces(const CompilationTrace& a, const CompilationTrace& b) {
    if (a.empty()) return b;
    std::vector<const CompilationStep*> front;
    front.reserve(a.size());
    for (const CompilationStep& s : a) front.push_back(&s);
    // Steps can only be put in front, so a's are consed last to first: a = [1, 2] and b = [3] give
    // [2, 3], then [1, 2, 3].
    CompilationTrace out = b;
    for (auto it = front.rbegin(); it != front.rend(); ++it) out = out.cons(**it);
    return out;
}

}  // namespace

Partitions andPartitions(const Partitions& p, const Partitions& q) {
    Partitions out;
    for (const auto& [kp, ep] : p) {
        for (const auto& [kq, eq] : q) {
            AssertionExpr joined = andBoolExpr(ep, eq);
            auto [it, inserted] = out.try_emplace(concatTraces(kp, kq), joined);
            // Different pairs can meet: if both maps hold [] and [s], then [] with [s] and [s]
            // with [] both give [s].
            if (!inserted) it->second = orBoolExpr(it->second, joined);
        }
    }
    return out;
}

Partitions orPartitions(const Partitions& p, const Partitions& q) {
    Partitions out = p;
    for (const auto& [k, e] : q) {
        auto [it, inserted] = out.try_emplace(k, e);
        if (!inserted) it->second = orBoolExpr(it->second, e);
    }
    return out;
}

NonEmpty<std::pair<CompilationTrace, AssertionExpr>> partitionsToDisjuncts(const Partitions& p) {
    return NonEmpty<std::pair<CompilationTrace, AssertionExpr>>::fromVector(
        std::vector<std::pair<CompilationTrace, AssertionExpr>>(p.begin(), p.end()));
}

MaybeTrivialPartitions andMaybePartitions(const MaybeTrivialPartitions& p, const MaybeTrivialPartitions& q) {
    return andTrivial(andPartitions, p, q);
}

MaybeTrivialPartitions orMaybePartitions(const MaybeTrivialPartitions& p, const MaybeTrivialPartitions& q) {
    return orTrivial(orPartitions, p, q);
}

}  // namespace quorlan
