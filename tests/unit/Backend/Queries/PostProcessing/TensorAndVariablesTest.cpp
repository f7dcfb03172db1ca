// Remaining tensor assertions split into elements, and the names and store of query variables.

#include <gtest/gtest.h>

#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/PostProcessing/TensorAssertions.hpp"
#include "PostProcessingFixture.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using namespace metanettest;

// Tests two stages over small hand-built contexts: tensor assertions are split into one assertion
// per element, and network inputs and outputs are given the names a query format uses. Each test
// fills a GlobalCtx by applying networks first, because both stages read the recorded applications
// as well as the context. Results are compared by variable level or by name, so the order in which
// applications and elements are listed is part of what is checked.
std::string stepVariable(const GlobalCtx& ctx, const CompilationStep& s) {
    // std::get throws when the step is of another kind, so an unexpected step fails the test
    // instead of being skipped.
    return nameOf(ctx, std::get<InternalReconstructTensorVariable>(s).variable);
}

TEST(RemainingTensorAssertions, SplitsIntoElementsAndRecordsTensorSteps) {
    GlobalCtx ctx;
    const NetApp f0 = apply(ctx, "f", networkOf({1}, {2}));
    const NetApp f1 = apply(ctx, "f", networkOf({1}, {2}));
    apply(ctx, "g", networkOf({1}, {0}));
    // Taken after all three applications, so both the elimination here and the later ones on empty
    // tensors work from the same set.
    const MetaNetworkApplications meta = ctx.networkApplications;
    const std::vector<V> y = elementsOf(ctx, f1.output);

    const auto r = eliminateRemainingTensorAssertions(
        ctx, meta, {rel(Relation::OLe, {{f1.output, 1}}, vecOf({-1, -2})), rel(Relation::OLt, {{y[0], 1}}, scalar(5))});
    ASSERT_FALSE(r.isTrivial());
    const auto& element = r.payload();
    ASSERT_EQ(element.assertions.size(), 3u);
    // The two-element assertion over f1's output yields y[0] with -1 and y[1] with -2. The scalar
    // one passes through with its constant 5, after them, so input order is kept.
    const std::vector<std::pair<V, int>> expected = {{y[0], -1}, {y[1], -2}, {y[0], 5}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& a = element.assertions[i];
        ASSERT_EQ(a.linearExpr.coefficients.size(), 1u);
        EXPECT_EQ(toLv(a.linearExpr.coefficients[0].first), toLv(expected[i].first));
        EXPECT_EQ(a.linearExpr.constantValue, scalar(expected[i].second));
    }
    EXPECT_EQ(element.assertions[2].relation, Relation::OLt);
    // The newest application of f is listed first.
    std::vector<std::string> steps;
    for (const auto& s : element.tensorSteps) steps.push_back(stepVariable(ctx, s));
    // Within an application the input comes before the output. g₀[output] is listed although its
    // shape {0} has no elements, since steps are recorded per tensor and not per element.
    EXPECT_EQ(steps, (std::vector<std::string>{"f₁[input]", "f₁[output]", "f₀[input]", "f₀[output]", "g₀[input]", "g₀[output]"}));
    (void)f0;

    // An assertion over a tensor without elements disappears.
    const NetApp g = {ctx.networkApplications.at("g")[0].inputVariable, ctx.networkApplications.at("g")[0].outputVariable};
    // Shape {0} gives no elements to compare, so the split produces an empty conjunction, which
    // counts as true.
    const TensorAssertion empty = rel(Relation::OLe, {{g.output, 1}}, syntax::fromVector<mpq_class>({0}, {}));
    const auto alone = eliminateRemainingTensorAssertions(ctx, meta, {empty});
    ASSERT_TRUE(alone.isTrivial());
    EXPECT_TRUE(alone.trivialValue());
    // The trivially true assertion must drop out without making the whole result trivial: one real
    // assertion stays.
    const auto beside = eliminateRemainingTensorAssertions(ctx, meta, {empty, rel(Relation::OLt, {{y[0], 1}}, scalar(5))});
    ASSERT_FALSE(beside.isTrivial());
    EXPECT_EQ(beside.payload().assertions.size(), 1u);
}

std::vector<std::string> namesOf(const std::vector<std::pair<std::string, NetworkIOElementVariable>>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.first);
    return out;
}

TEST(QueryVariables, NamesStoreAndEntries) {
    // Network b applied twice, network a once: a is named first, and the later application's names
    // come first in each list.
    GlobalCtx ctx = addUserVarToGlobalContext("u", {}, emptyGlobalCtx()).second;
    apply(ctx, "b", networkOf({2}, {1}));
    apply(ctx, "b", networkOf({2}, {1}));
    apply(ctx, "a", networkOf({1}, {1}));
    const MetaNetworkApplications meta = ctx.networkApplications;

    const IndexingState vnnlib = indexQueryVariables(ctx, queryFormats(QueryFormatID::VNNLibQueries), meta);
    // The number after the network name runs across all networks rather than restarting for each:
    // a takes 0, then b's applications take 1 and 2. Element order within one application stays
    // ascending even though applications are listed in reverse.
    EXPECT_EQ(namesOf(vnnlib.networkInputVariables),
              (std::vector<std::string>{"b_2_X[0]", "b_2_X[1]", "b_1_X[0]", "b_1_X[1]", "a_0_X[0]"}));
    EXPECT_EQ(namesOf(vnnlib.networkOutputVariables), (std::vector<std::string>{"b_2_Y[0]", "b_1_Y[0]", "a_0_Y[0]"}));

    const IndexingState state = indexQueryVariables(ctx, queryFormats(QueryFormatID::MarabouQueries), meta);
    const VariableStore store = buildVariableStore(state, ctx);
    // Newest first: the variable of level L is named L places from the end, where reconstruction
    // looks it up.
    ASSERT_EQ(store.quorlanVariableCtx.size(), ctx.globalBoundVarCtx.size());
    EXPECT_EQ(store.quorlanVariableCtx.back(), "u");
    for (std::size_t level = 0; level < ctx.globalBoundVarCtx.size(); ++level) {
        // With five variables, for instance, level 0 is read from index 4 and level 4 from index
        // 0.
        EXPECT_EQ(store.quorlanVariableCtx[store.quorlanVariableCtx.size() - 1 - level],
                  ctx.globalBoundVarCtx[level].variableName)
            << "level " << level;
    }
    // Only u, added at level 0 before any network was applied, counts as a user variable; the
    // networks' own variables must not appear here.
    EXPECT_EQ(store.userVariables, (std::set<UserVariable>{UserVariable(Lv(0))}));
    // Later pairs win on a shared name: every application's first input element is "x0", and the
    // last pair named it for network a.
    ASSERT_TRUE(store.queryVariableMapping.contains("x0"));
    EXPECT_EQ(toLv(store.queryVariableMapping.at("x0")), toLv(elementsOf(ctx, ctx.networkApplications.at("a")[0].inputVariable)[0]));

    const MetaNetwork entries = buildMetaNetworkEntries(meta, {{"a", networkOf({1}, {1})}, {"b", networkOf({2}, {1})}});
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].metaNetworkEntryName, "a");
    // There is one entry per application, not per network, so b's two applications give two equal
    // entries.
    EXPECT_EQ(entries[1], entries[2]);
    try {
        // Network b is applied in meta but has no type in this list, so the lookup has to fail and
        // name it.
        buildMetaNetworkEntries(meta, {{"a", networkOf({1}, {1})}});
        FAIL() << "expected a developer error";
    } catch (const platform::DeveloperError& e) {
        EXPECT_NE(std::string(e.what()).find("missing network 'b' in context."), std::string::npos) << e.what();
    }
}

TEST(QueryVariables, InfosOfOneApplication) {
    GlobalCtx ctx;
    apply(ctx, "f", networkOf({2}, {}));
    // Static storage lets the lambda below use the vector without capturing it. It also outlives
    // the test, so it is cleared first in case the test runs again in the same process.
    static std::vector<QueryVariableInfo> seen;
    seen.clear();
    QueryFormat recording = queryFormats(QueryFormatID::MarabouQueries);
    recording.compileVariable = [](const QueryVariableInfo& info) {
        seen.push_back(info);
        // The size is read after the push, so names start at v1 and show the call order: both
        // input elements, then the output.
        return std::string("v") + std::to_string(seen.size());
    };
    const IndexingState state = indexQueryVariables(ctx, recording, ctx.networkApplications);
    EXPECT_EQ(namesOf(state.networkInputVariables), (std::vector<std::string>{"v1", "v2"}));
    EXPECT_EQ(namesOf(state.networkOutputVariables), (std::vector<std::string>{"v3"}));
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& info : seen) {
        EXPECT_EQ(info.networkName, "f");
        EXPECT_EQ(info.numberOfNetworkApps, 1);
        EXPECT_EQ(info.networkAppIndex, 0);
    }
    // The shape is that of the whole input tensor, while the indices pick out the element being
    // named: the second element has index 1.
    EXPECT_EQ(seen[0].parentVariableShape, (std::vector<std::int64_t>{2}));
    EXPECT_EQ(seen[1].parentVariableIndices, (std::vector<std::int64_t>{1}));
    // The scalar output has no elements: it is named as itself, shape and indices empty.
    EXPECT_EQ(seen[2].inputOrOutput, InputOrOutput::Output);
    EXPECT_TRUE(seen[2].parentVariableShape.empty());
    EXPECT_TRUE(seen[2].parentVariableIndices.empty());
    // With no elements to stand for it, the scalar output's own variable is paired with the name
    // v3.
    EXPECT_EQ(toLv(state.networkOutputVariables[0].second), toLv(ctx.networkApplications.at("f")[0].outputVariable));
}

}  // namespace
}  // namespace quorlan
