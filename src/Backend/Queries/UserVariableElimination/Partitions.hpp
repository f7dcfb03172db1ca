#pragma once
// The alternatives of a property after elimination, each keyed by the steps that led to it.
//
// A key is the trace of compilation steps, newest first. Every elimination puts one step in front
// of a key, so traces are persistent lists that share their tails: prepending is O(1) and copying a
// key never copies its steps. Keys are ordered lexicographically by the steps' own order, a proper
// prefix first; the order decides the order in which the alternatives become queries.

#include <compare>
#include <map>
#include <utility>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Data/BoundCtx.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// Compilation steps, newest first.
using CompilationTrace = PersistentList<CompilationStep>;

std::weak_ordering compareTraces(const CompilationTrace& a, const CompilationTrace& b);

struct CompilationTraceLess {
    bool operator()(const CompilationTrace& a, const CompilationTrace& b) const { return compareTraces(a, b) < 0; }
};

// The step in front of the trace.
inline CompilationTrace prependStep(CompilationStep step, const CompilationTrace& trace) { return trace.cons(std::move(step)); }

// Each trace with the assertions it leads to. Inside `NonTrivial` it is never empty.
using Partitions = std::map<CompilationTrace, AssertionExpr, CompilationTraceLess>;
using MaybeTrivialPartitions = MaybeTrivial<Partitions>;

// The empty trace with the assertion.
MaybeTrivialPartitions mkTrivialPartition(TensorAssertion assertion);
// A decided expression as it is; otherwise the trace with the expression.
MaybeTrivialPartitions mkSingletonPartitions(const CompilationTrace& trace, const MaybeTrivialAssertions& expr);

// Every alternative of p with every alternative of q: the traces concatenated (p's steps first), the
// expressions conjoined (p's first). Pairs that meet on one trace are joined by disjunction, the
// earlier pair first, so that no alternative is lost.
Partitions andPartitions(const Partitions& p, const Partitions& q);
// The union; on a trace present in both, p's expression or q's.
Partitions orPartitions(const Partitions& p, const Partitions& q);
// The entries in ascending trace order; an empty map is a developer error.
NonEmpty<std::pair<CompilationTrace, AssertionExpr>> partitionsToDisjuncts(const Partitions& p);

MaybeTrivialPartitions andMaybePartitions(const MaybeTrivialPartitions& p, const MaybeTrivialPartitions& q);
MaybeTrivialPartitions orMaybePartitions(const MaybeTrivialPartitions& p, const MaybeTrivialPartitions& q);

}  // namespace quorlan
