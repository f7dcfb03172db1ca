// The algebra of query compilation at scale: sums of long linear expressions, conjunctions built
// atom by atom, and normal forms, each of which must grow linearly in its output.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/LinearExpr.hpp"

namespace {

using quorlan::TensorLinearExpr;
using quorlan::TensorVariable;

// Variables are built from the numbers offset, offset + 2, offset + 4 and so on, so they are
// distinct and ascending: 3 terms with offset 1 give 1, 3, 5.
TensorLinearExpr longExpr(std::int64_t terms, std::int64_t offset) {
    std::vector<std::pair<TensorVariable, mpq_class>> pairs;
    pairs.reserve(static_cast<std::size_t>(terms));
    for (std::int64_t i = 0; i < terms; ++i) {
        pairs.emplace_back(TensorVariable(quorlan::Lv(2 * i + offset)), mpq_class(i + 1, 3));
    }
    return quorlan::Sparse(std::move(pairs), quorlan::syntax::ZeroDimTensor(mpq_class(1, 7)));
}

void AddExprs(benchmark::State& state) {
    // Offsets 0 and 1 give `a` the even numbers and `b` the odd ones, so no variable is shared and
    // no two terms can combine or cancel.
    const TensorLinearExpr a = longExpr(state.range(0), 0);
    const TensorLinearExpr b = longExpr(state.range(0), 1);
    for (auto _ : state) benchmark::DoNotOptimize(quorlan::addExprs(mpq_class(2), mpq_class(-1, 2), a, b));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(AddExprs)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

void FoldAndBoolExpr(benchmark::State& state) {
    using B = quorlan::BooleanExpr<int>;
    for (auto _ : state) {
        B acc = quorlan::Query(0);
        // Starting from Query(0), n atoms take n - 1 steps. A step that copied the whole
        // conjunction so far would make the fold quadratic, about 5 billion atom copies at n =
        // 100000.
        for (int i = 1; i < state.range(0); ++i) acc = quorlan::andBoolExpr(acc, quorlan::Query(i));
        benchmark::DoNotOptimize(acc);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(FoldAndBoolExpr)->RangeMultiplier(10)->Range(1000, 100000)->Complexity(benchmark::oN);

// A conjunction of k binary disjunctions has 2^k conjunctions in its normal form.
void ExprToDNF(benchmark::State& state) {
    using B = quorlan::BooleanExpr<int>;
    std::vector<B> members;
    for (int i = 0; i < state.range(0); ++i) {
        // Each member gets two numbers of its own (i = 3 gives 6 and 7), so no atom repeats across
        // members.
        members.push_back(quorlan::Disjunct(quorlan::disjunctAllOf<B>({quorlan::Query(2 * i), quorlan::Query(2 * i + 1)})));
    }
    const B e = quorlan::Conjunct(quorlan::conjunctAllOf(std::move(members)));
    std::size_t produced = 0;
    for (auto _ : state) {
        auto dnf = quorlan::exprToDNF(e);
        produced += dnf.unDisjunctAll.size();
        benchmark::DoNotOptimize(dnf);
    }
    // Inverting the rate gives time per conjunction produced, summed over all iterations; it stays
    // flat when the cost is linear in the output.
    state.counters["per conjunction"] =
        benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Runs k = 4, 8, 12 and 16, so from 16 to 65536 conjunctions.
BENCHMARK(ExprToDNF)->DenseRange(4, 16, 4);

}  // namespace
