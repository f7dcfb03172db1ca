// Query assertions: their order, building from element relations, finishing for a format, and the
// bounds checks of network inputs.

#include <gtest/gtest.h>

#include <algorithm>

#include "Backend/Queries/PostProcessing/QueryAssertions.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Compile/Error.hpp"
#include "PostProcessingFixture.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan {
namespace {

using namespace metanettest;
using X = NetworkIOElementVariable;
using R = QueryRelation;
using A = BuiltQueryAssertion;

// The number is a level, which `show` prints unchanged. The names a query's store gives are
// counted separately: in `OneApplication` the variable at level 1 prints as x1 here but is
// finished as "x0".
X x(std::int64_t n) { return X(Lv(n)); }

// Each pair is a coefficient and a level, and the terms keep the order they are given in, with no
// sorting or merging. `qa({{2, 1}, {3, 2}}, R::LeRel, 1)` stands for 2·x1 + 3·x2 <= 1.
A qa(std::vector<std::pair<int, int>> terms, R rel, int rhs) {
    std::vector<A::Term> lhs;
    for (auto [c, v] : terms) lhs.emplace_back(mpq_class(c), x(v));
    return A(std::move(lhs), rel, mpq_class(rhs));
}

// Prints the terms in stored order, so a comparison of texts also checks how the terms were
// ordered. The relation is printed by its constructor's name, as in "(-3,x1)(-2,x2) LeRel -6".
std::string show(const A& a) {
    std::string out;
    for (const auto& [c, v] : a.lhs()) out += "(" + c.get_str() + ",x" + std::to_string(toLv(v).unLv) + ")";
    return out + " " + quorlan::show(a.rel()) + " " + a.rhs().get_str();
}
std::vector<std::string> show(const std::vector<A>& as) {
    std::vector<std::string> out;
    for (const A& a : as) out.push_back(show(a));
    return out;
}

// The rows pin down what decides first: several terms before one term, then the first variable,
// then the relation. Smaller right-hand sides go first among otherwise equal assertions, and a
// list of variables goes before a longer one that it begins.
TEST(QueryAssertionOrder, SortsByTheFiveKeysStably) {
    struct Case {
        const char* name;
        std::vector<A> input;
        std::vector<std::size_t> expectedOrder;  // positions of the input
    };
    // In the second row both x1 assertions precede the x3 one, and LeRel precedes GeRel although 5
    // is larger than 0, so the relation outranks the right-hand side and the order is 2, 1, 0.
    const std::vector<Case> cases = {
        {"several terms before one", {qa({{2, 1}, {3, 2}}, R::LeRel, 1), qa({{1, 0}}, R::GeRel, 0)}, {0, 1}},
        {"variable then relation", {qa({{1, 3}}, R::LeRel, 1), qa({{1, 1}}, R::GeRel, 0), qa({{1, 1}}, R::LeRel, 5)}, {2, 1, 0}},
        {"right-hand side", {qa({{1, 1}}, R::LeRel, 5), qa({{1, 1}}, R::LeRel, 2)}, {1, 0}},
        {"other variables lexicographically", {qa({{1, 1}, {1, 4}}, R::LeRel, 0), qa({{1, 1}, {1, 2}, {1, 3}}, R::LeRel, 0)}, {1, 0}},
        {"a prefix first", {qa({{1, 1}, {1, 2}}, R::LeRel, 0), qa({{1, 1}, {1, 2}, {1, 3}}, R::LeRel, 0)}, {0, 1}},
        {"coefficients ignored (a)", {qa({{2, 1}}, R::LeRel, 4), qa({{1, 1}}, R::LeRel, 4)}, {0, 1}},
        {"coefficients ignored (b)", {qa({{1, 1}}, R::LeRel, 4), qa({{2, 1}}, R::LeRel, 4)}, {0, 1}},
        {"equalities first", {qa({{1, 1}}, R::GtRel, -9), qa({{1, 1}}, R::LtRel, -9), qa({{1, 1}}, R::EqRel, 9)}, {2, 1, 0}},
        {"a single assertion", {qa({{1, 1}}, R::LeRel, 4)}, {0}},
    };
    for (const auto& c : cases) {
        std::vector<A> sorted = c.input;
        // Stability makes ties visible: the two rows on coefficients hold the same pair in
        // opposite orders, and each must stay as given, which holds only if the comparison yields
        // zero for them.
        std::stable_sort(sorted.begin(), sorted.end(), [](const A& a, const A& b) { return compareQueryAssertions(a, b) < 0; });
        std::vector<A> expected;
        for (std::size_t i : c.expectedOrder) expected.push_back(c.input[i]);
        EXPECT_EQ(show(sorted), show(expected)) << c.name;
    }
}

// The constant stands on the left with the terms, and the whole is related to zero: terms {{1, 1}}
// with constant -5 under OLe mean x1 - 5 <= 0. Pairs come in as coefficient and level and are
// swapped to put the variable first.
ElementAssertion element(Relation r, std::vector<std::pair<int, int>> terms, int constant) {
    std::vector<std::pair<X, mpq_class>> pairs;
    for (auto [c, v] : terms) pairs.emplace_back(x(v), mpq_class(c));
    return ElementAssertion{r, Sparse(std::move(pairs), scalar(constant))};
}

// f : [2] -> [1] applied once: inputs at levels 1, 2 (x0, x1), output element at 4 (y0).
struct OneApplication {
    GlobalCtx ctx;
    NetApp f;
    MetaNetworkApplications meta;
    IndexingState state;
    VariableStore store;

    // The order matters: `apply` extends the context, the applications are copied from it
    // afterwards, the indexing reads both, and the store is built from that indexing.
    OneApplication() {
        f = apply(ctx, "f", networkOf({2}, {1}));
        meta = ctx.networkApplications;
        state = indexQueryVariables(ctx, queryFormats(QueryFormatID::MarabouQueries), meta);
        store = buildVariableStore(state, ctx);
    }
};

TEST(QueryAssertions, BuildAndFinish) {
    OneApplication q;
    // The rows below write levels 1, 2 and 4 as plain numbers, so the test stops here if the
    // context numbers its elements differently.
    ASSERT_EQ(elementsOf(q.ctx, q.f.input), (std::vector<V>{var(1), var(2)}));
    ASSERT_EQ(elementsOf(q.ctx, q.f.output), (std::vector<V>{var(4)}));
    struct Case {
        const char* name;
        ElementAssertion relation;
        std::string built;
        std::string finished;
    };
    // First row: -2·x2 - 3·x1 + 6 <= 0 is built by sorting the terms by variable and moving 6
    // across as -6. Finishing finds only negative coefficients, so it negates both sides and turns
    // LeRel into GeRel, giving 3*x0 + 2*x1 >= 6. An equality is negated too but keeps its
    // relation, and with mixed signs nothing is negated, though the positive term is listed first.
    const std::vector<Case> cases = {
        {"worked example", element(Relation::OLe, {{-2, 2}, {-3, 1}}, 6), "(-3,x1)(-2,x2) LeRel -6", "3*x0 + 2*x1 GeRel 6"},
        {"upper bound", element(Relation::OLe, {{1, 1}}, -5), "(1,x1) LeRel 5", "1*x0 LeRel 5"},
        {"negated bound", element(Relation::OLe, {{-1, 1}}, 5), "(-1,x1) LeRel -5", "1*x0 GeRel 5"},
        {"mixed signs kept", element(Relation::OEq, {{-1, 1}, {2, 2}}, 0), "(-1,x1)(2,x2) EqRel 0", "2*x1 + -1*x0 EqRel 0"},
        {"strict, all negative", element(Relation::OLt, {{-1, 1}, {-1, 2}}, -1), "(-1,x1)(-1,x2) LtRel 1", "1*x0 + 1*x1 GtRel -1"},
        {"equality stays", element(Relation::OEq, {{-1, 1}}, -3), "(-1,x1) EqRel 3", "1*x0 EqRel -3"},
        {"inputs before outputs", element(Relation::OLe, {{1, 4}, {1, 2}, {1, 1}}, 0), "(1,x1)(1,x2)(1,x4) LeRel 0", "1*x0 + 1*x1 + 1*y0 LeRel 0"},
    };
    for (const auto& c : cases) {
        const A built = buildQueryAssertion(c.relation);
        EXPECT_EQ(show(built), c.built) << c.name;
        const auto finished = finishQueryAssertions(q.ctx, {built}, q.state, q.store);
        // Must hold before the first element is dereferenced below.
        ASSERT_EQ(finished.size(), 1u);
        const auto& f = *finished.begin();
        std::string text;
        for (const auto& [coef, name] : f.lhs()) text += (text.empty() ? "" : " + ") + coef.get_str() + "*" + name;
        EXPECT_EQ(text + " " + quorlan::show(f.rel()) + " " + f.rhs().get_str(), c.finished) << c.name;
    }
}

TEST(QueryAssertions, Failures) {
    // A relation without terms.
    try {
        // Caught by hand because both the kind and the message are checked; if nothing is thrown,
        // `FAIL` ends the test.
        buildQueryAssertion(element(Relation::OLe, {}, 1));
        FAIL() << "expected a DevError";
    } catch (const CompileError& e) {
        EXPECT_EQ(compileErrorKindName(e), "DevError");
        EXPECT_NE(show(e).find("Found trivial assertion"), std::string::npos);
    }
    // A constant that is not a scalar.
    ElementAssertion wide{Relation::OLe, LinearExpr<X, RationalTensor>{{{x(1), mpq_class(1)}}, vecOf({1, 2})}};
    // The constant is a vector of two numbers, which cannot become the single right-hand side of
    // an assertion.
    EXPECT_THROW(buildQueryAssertion(wide), platform::DeveloperError);
    // A variable that is not a network variable of the query.
    OneApplication q;
    // The state and store were built before u was added, so they know nothing of level 5, while
    // the wider context can still supply the name u for the message.
    GlobalCtx wider = addUserVarToGlobalContext("u", {}, q.ctx).second;
    try {
        finishQueryAssertions(wider, {qa({{1, 5}}, R::LeRel, 0)}, q.state, q.store);
        FAIL() << "expected a developer error";
    } catch (const platform::DeveloperError& e) {
        EXPECT_NE(std::string(e.what()).find("Missing network variable u in:"), std::string::npos) << e.what();
    }
}

// Names come from the store; a variable named twice takes the name that comes last in its order,
// and a variable without a name is a developer error.
TEST(QueryAssertions, NamesFromTheStore) {
    OneApplication q;
    VariableStore store = q.store;
    const NetworkIOElementVariable first = store.queryVariableMapping.at("x0");
    const NetworkIOElementVariable output = store.queryVariableMapping.at("y0");
    // The variable now has three names. z9 is added before a0 yet must win, so the choice follows
    // the mapping's order and not the order of insertion.
    store.queryVariableMapping["z9"] = first;
    store.queryVariableMapping["a0"] = first;
    const AssertionFinisher finisher(q.ctx, q.state, store);
    EXPECT_EQ(finisher.nameOf(first), "z9");
    EXPECT_EQ(finisher.nameOf(store.queryVariableMapping.at("x1")), "x1");
    EXPECT_EQ(finisher.nameOf(output), "y0");
    EXPECT_THROW(finisher.nameOf(NetworkIOElementVariable(Lv(99))), platform::DeveloperError);
}

// A bound counts only from an assertion with a single term on an input element. Each row lists the
// elements lacking a lower or upper bound, and an empty list means that no such warning may
// appear.
TEST(NetworkVariableBounds, WarningsByFormat) {
    OneApplication q;
    const QueryAddress address{PropertyAddress{0, "p", {}}, 1};
    using W = UnboundedNetworkInputVariables;
    using U = UnderConstrainedVariableStatus;
    struct Case {
        const char* name;
        std::vector<A> assertions;
        QueryFormatID format;
        bool allConstant;
        UnderConstrainedVariables missing;
    };
    // Warnings name an element by its network application and its index in the tensor, so x0 here
    // is the element at level 1 and x1 the one at level 2.
    const std::string x0 = "f₀[input]!0", x1 = "f₀[input]!1";
    // In the first row -1·x1 <= 0 serves as the lower bound x1 >= 0, and the strict x2 < 3 serves
    // as an upper bound. In the last two rows one equality bounds an element on both sides, so
    // only the format decides whether a warning appears.
    const std::vector<Case> cases = {
        {"both bounded", {qa({{1, 1}}, R::LeRel, 1), qa({{-1, 1}}, R::LeRel, 0), qa({{1, 2}}, R::GeRel, 0), qa({{1, 2}}, R::LtRel, 3)},
         QueryFormatID::MarabouQueries, false, {}},
        {"upper bound only", {qa({{1, 1}}, R::LeRel, 1)}, QueryFormatID::MarabouQueries, false,
         {{x0, U::BoundedAbove}, {x1, U::Unconstrained}}},
        {"two terms bound nothing, outputs count for nothing", {qa({{1, 1}, {1, 2}}, R::LeRel, 1), qa({{1, 4}}, R::LeRel, 0)},
         QueryFormatID::VNNLibQueries, false, {{x0, U::Unconstrained}, {x1, U::Unconstrained}}},
        {"all constant under Marabou", {qa({{1, 1}}, R::EqRel, 1), qa({{2, 2}}, R::EqRel, 0)}, QueryFormatID::MarabouQueries, true, {}},
        {"all constant under VNNLib", {qa({{1, 1}}, R::EqRel, 1), qa({{2, 2}}, R::EqRel, 0)}, QueryFormatID::VNNLibQueries, false, {}},
    };
    for (const auto& c : cases) {
        testing_support::RecordingLogger logger;
        checkNetworkVariableBounds(logger, q.ctx, q.meta, c.assertions, address, c.format);
        // Steps through the warnings in order, so the all-constant warning must come before the
        // one on missing bounds, and the final size check rules out extra ones.
        std::size_t at = 0;
        if (c.allConstant) {
            ASSERT_GT(logger.warnings.size(), at) << c.name;
            // `get_if` gives null when the warning is of another type, hence the assertion before
            // the pointer is used.
            const auto* w = std::get_if<AllConstantNetworkInputVars>(&logger.warnings[at++]);
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(w->queryAddress, address);
        }
        if (!c.missing.empty()) {
            ASSERT_GT(logger.warnings.size(), at) << c.name;
            const auto* w = std::get_if<W>(&logger.warnings[at++]);
            ASSERT_NE(w, nullptr) << c.name;
            EXPECT_EQ(w->queryFormat, c.format);
            EXPECT_EQ(w->variables, c.missing) << c.name;
        }
        EXPECT_EQ(logger.warnings.size(), at) << c.name;
    }

    // An input tensor without elements counts as all constant under Marabou only.
    GlobalCtx ctx;
    // With input shape {0} there is no element that could fail to be constant, so the condition
    // holds vacuously.
    apply(ctx, "g", networkOf({0}, {1}));
    for (QueryFormatID format : {QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries}) {
        testing_support::RecordingLogger logger;
        checkNetworkVariableBounds(logger, ctx, ctx.networkApplications, {qa({{1, 2}}, R::LeRel, 0)}, address, format);
        EXPECT_EQ(logger.warnings.size(), format == QueryFormatID::MarabouQueries ? 1u : 0u);
    }
}

}  // namespace
}  // namespace quorlan
