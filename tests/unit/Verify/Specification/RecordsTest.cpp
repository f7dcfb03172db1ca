// Property records, the cache index, the order of compilation steps and the operations over
// properties and variable stores.

#include "Verify/Specification/Records.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorlan {
namespace {

using platform::Json;
using platform::JsonCursor;
using TV = TensorVariable;

TensorLinearExpr expr(std::int64_t variable, mpq_class coefficient) {
    return Sparse(std::vector<std::pair<TV, mpq_class>>{{TV(Lv(variable)), coefficient}},
                  syntax::ConstantTensor<mpq_class>({}, mpq_class(0)));
}

CompilationStep equality(std::int64_t v, std::vector<std::int64_t> elements, std::int64_t exprVariable) {
    std::vector<TV> es;
    for (std::int64_t e : elements) es.push_back(TV(Lv(e)));
    return SolveEquality{TV(Lv(v)), es, expr(exprVariable, 1)};
}
CompilationStep inequalities(std::int64_t v, std::int64_t boundVariable) {
    return SolveInequalities{UserVariable(Lv(v)), TensorBounds{{makeBound(InequalityRelation::Strict, expr(boundVariable, 1))}, {}}};
}
CompilationStep reconstruct(std::int64_t v, std::optional<ElementRange> range) {
    return InternalReconstructTensorVariable{TV(Lv(v)), std::move(range)};
}
ElementRange range(std::vector<std::int64_t> shape, std::int64_t first, std::int64_t last) {
    return ElementRange{std::move(shape), TV(Lv(first)), TV(Lv(last))};
}

TEST(CompilationStepOrder, AlternativesThenFieldsThenLists) {
    // Each list is strictly ascending.
    const std::vector<std::vector<CompilationStep>> ascending{
        // By alternative, whatever the fields.
        {equality(9, {}, 9), inequalities(0, 0), reconstruct(0, std::nullopt)},
        // SolveEquality: variable, then element variables (a proper prefix first), then expression.
        {equality(1, {5}, 9), equality(2, {}, 0), equality(2, {3}, 0), equality(2, {3, 1}, 0), equality(2, {4}, 0),
         equality(2, {4}, 1)},
        // SolveInequalities: variable, then bounds.
        {inequalities(1, 7), inequalities(2, 0), inequalities(2, 1)},
        // InternalReconstructTensorVariable: variable, an absent range first, then shape, first, last.
        {reconstruct(1, range({9}, 9, 17)), reconstruct(2, std::nullopt), reconstruct(2, range({}, 0, 0)),
         reconstruct(2, range({1}, 5, 5)), reconstruct(2, range({2}, 0, 1)), reconstruct(2, range({2}, 1, 2)),
         reconstruct(2, range({2}, 1, 3))},
    };
    for (const auto& steps : ascending) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(steps[i], steps[i]);
            EXPECT_TRUE((steps[i] <=> steps[i]) == 0);
            for (std::size_t j = i + 1; j < steps.size(); ++j) {
                EXPECT_LT(steps[i], steps[j]);
                EXPECT_NE(steps[i], steps[j]);
                EXPECT_GT(steps[j], steps[i]);
            }
        }
    }
    // Lists of steps: lexicographic, a proper prefix first.
    using Trace = std::vector<CompilationStep>;
    const CompilationStep a = equality(0, {}, 0), b = inequalities(0, 0), c = reconstruct(0, std::nullopt);
    const std::vector<Trace> traces{{}, {a}, {a, a}, {a, b}, {a, b, a}, {a, c}, {b}, {c}};
    for (std::size_t i = 0; i + 1 < traces.size(); ++i) EXPECT_LT(traces[i], traces[i + 1]) << i;
}

TEST(VariableStoreGetters, ReturnTheFieldsWithNamesAscendingByCodePoint) {
    VariableStore store;
    store.queryVariableMapping = {{"x2", NetworkIOElementVariable(Lv(0))},
                                  {"x10", NetworkIOElementVariable(Lv(1))},
                                  {"\xC3\xA9", NetworkIOElementVariable(Lv(2))},
                                  {"y", NetworkIOElementVariable(Lv(3))}};
    store.quorlanVariableCtx = {"b", "a"};
    store.userVariables = {UserVariable(Lv(3)), UserVariable(Lv(1))};
    EXPECT_EQ(getQueryVariables(store), (std::vector<std::string>{"x10", "x2", "y", "\xC3\xA9"}));
    EXPECT_EQ(&getQueryVariableMap(store), &store.queryVariableMapping);
    EXPECT_EQ(getQuorlanVariableCtx(store), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(getUserVariables(store), (std::set<UserVariable>{UserVariable(Lv(1)), UserVariable(Lv(3))}));
}

}  // namespace
}  // namespace quorlan
