// User-variable elimination at scale: a large tensor variable eliminated element by element, a
// large tensor substituted through a network input equality, and Fourier-Motzkin elimination of
// many bounds followed by a second elimination over its results.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "Prelude/Logging/Instance.hpp"
#include "Backend/Queries/UserVariableElimination/EliminateExists.hpp"
#include "Compile/FourierMotzkinElimination.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Rational.hpp"
#include "Verify/QueryFormat.hpp"

namespace {

using namespace quorlan;
using V = TensorVariable;

// Discards debug messages and warnings.
PropertyMetaData metaData() {
    return PropertyMetaData{queryFormats(QueryFormatID::MarabouQueries), {}, DeclarationSite{syntax::userIdentifier("p"), noProvenance},
                            PropertyAddress{0, "p", {}}, std::nullopt};
}

TensorAssertion tensorAtom(Relation r, std::vector<std::pair<V, mpq_class>> terms, const syntax::TensorShape& shape, int constant) {
    return TensorAssertion{r, Sparse(std::move(terms), syntax::ConstantTensor<mpq_class>(shape, mpq_class(constant)))};
}

// 0 <= x <= 1 over a tensor of 784 elements, beside an assertion on a kept variable.
void ElementwiseElimination(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    auto [w, ctx1] = addUserVarToGlobalContext("w", {}, emptyGlobalCtx());
    auto [x, ctx] = addUserVarToGlobalContext("x", {n}, ctx1);
    const AssertionExpr e = Conjunct(conjunctAllOf<AssertionExpr>(
        {Query(tensorAtom(Relation::OLe, {{x, -1}}, {n}, 0)), Query(tensorAtom(Relation::OLe, {{x, 1}}, {n}, -1)),
         Query(tensorAtom(Relation::OLe, {{w, 1}}, {}, 0))}));
    const PropertyMetaData meta = metaData();
    SilentLoggerT logger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveExists(EliminationEnv{logger, ctx, meta},
                                             NonTrivial(Partitions{{CompilationTrace(), e}}), x));
    }
    state.SetComplexityN(n);
}
BENCHMARK(ElementwiseElimination)->Arg(196)->Arg(784)->Complexity();

// x of shape [3, 32, 32] equal to a network's input, and bounded at tensor level.
void SubstitutionThroughNetworkInput(benchmark::State& state) {
    const syntax::TensorShape shape{3, 32, 32};
    auto [x, ctx1] = addUserVarToGlobalContext("x", shape, emptyGlobalCtx());
    NetworkContextInfo info;
    info.networkType.inputTensor.dimensions = shape;
    info.networkType.outputTensor.dimensions = {10};
    auto [input, output, ctx] = addNetworkApplicationToGlobalCtx("f", info, ctx1, StdValue::VBoundVar(toLv(x), {}));
    const V in(input.asVBoundVar()->level);
    const AssertionExpr e = Conjunct(conjunctAllOf<AssertionExpr>(
        {Query(tensorAtom(Relation::OEq, {{x, 1}, {in, -1}}, shape, 0)), Query(tensorAtom(Relation::OLe, {{x, -1}}, shape, 0)),
         Query(tensorAtom(Relation::OLe, {{x, 1}}, shape, -1))}));
    const PropertyMetaData meta = metaData();
    SilentLoggerT logger;
    for (auto _ : state) {
        benchmark::DoNotOptimize(solveExists(EliminationEnv{logger, ctx, meta},
                                             NonTrivial(Partitions{{CompilationTrace(), e}}), x));
    }
}
BENCHMARK(SubstitutionThroughNetworkInput);

// x between 50 lower bounds (over y and a third variable) and 50 constant upper bounds, then y over
// the 2,500 combinations, of which 50 are lower bounds of y.
void FourierMotzkinTwice(benchmark::State& state) {
    const V x(Lv(0)), y(Lv(1)), z(Lv(2));
    using B = Bound<V, RationalTensor>;
    std::vector<B> relations;
    for (int i = 0; i < 50; ++i) {
        // x >= ±y + z + i, as -x ± y + z + i <= 0.
        relations.push_back(B{InequalityRelation::NonStrict,
                              Sparse<V, RationalTensor>({{x, -1}, {y, i == 0 ? -1 : 1}, {z, 1}}, syntax::ZeroDimTensor(mpq_class(i)))});
        relations.push_back(B{i % 2 ? InequalityRelation::Strict : InequalityRelation::NonStrict,
                              Sparse<V, RationalTensor>({{x, 1}}, syntax::ZeroDimTensor(mpq_class(-i)))});
    }
    for (auto _ : state) {
        auto first = fourierMotzkinElimination(x, relations);
        auto second = fourierMotzkinElimination(y, first.second);
        benchmark::DoNotOptimize(second);
    }
}
BENCHMARK(FourierMotzkinTwice);

}  // namespace
