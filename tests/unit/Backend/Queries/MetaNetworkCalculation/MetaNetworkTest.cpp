// Equal network inputs found in a query's equalities, and the meta-network left after merging them.

#include <gtest/gtest.h>

#include "Backend/Queries/MetaNetworkCalculation/EqualitySearch.hpp"
#include "Backend/Queries/MetaNetworkCalculation/MetaNetwork.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"
#include "../PostProcessing/PostProcessingFixture.hpp"

namespace quorlan {
namespace {

using namespace metanettest;

EqualityTarget tv(V v) { return EqualityTarget(std::in_place_index<0>, v); }
EqualityTarget tc(RationalTensor t) { return EqualityTarget(std::in_place_index<1>, std::move(t)); }

// An equality yields a candidate in two forms. Two terms with opposite coefficients and a zero
// constant make the variables equal: 2x - 2y = 0 gives x = y. One term with a nonzero coefficient
// makes the variable a constant, -k divided by the coefficient: 2x + [6, -4] = 0 gives x = [-3,
// 2]. Anything else gives no value, including a single term with coefficient zero, for which that
// division has no result.
TEST(EqualitySearch, PossibleEqualities) {
    const V x = var(0), y = var(1), z = var(2);
    const RationalTensor zero = syntax::ConstantTensor<mpq_class>({2}, 0);
    struct Case {
        const char* name;
        TensorAssertion assertion;
        std::optional<PossibleEquality> expected;
    };
    // The zero constant counts whether it is stored as one repeated value or element by element,
    // but each element has to be zero: [0, 1] is refused. A constant form stays a constant form
    // after the division.
    const std::vector<Case> cases = {
        {"2x - 2y = 0", rel(Relation::OEq, {{x, 2}, {y, -2}}, zero), PossibleEquality{x, tv(y)}},
        {"2x - y = 0", rel(Relation::OEq, {{x, 2}, {y, -1}}, zero), std::nullopt},
        {"x - y + 1 = 0", rel(Relation::OEq, {{x, 1}, {y, -1}}, syntax::ConstantTensor<mpq_class>({2}, 1)), std::nullopt},
        {"zero given element by element", rel(Relation::OEq, {{x, 1}, {y, -1}}, vecOf({0, 0})), PossibleEquality{x, tv(y)}},
        {"elements equal but not zero", rel(Relation::OEq, {{x, 1}, {y, -1}}, vecOf({1, 1})), std::nullopt},
        {"elements zero but one", rel(Relation::OEq, {{x, 1}, {y, -1}}, vecOf({0, 1})), std::nullopt},
        {"2x + [6, -4] = 0", rel(Relation::OEq, {{x, 2}}, vecOf({6, -4})), PossibleEquality{x, tc(vecOf({-3, 2}))}},
        {"x - 3 = 0 keeps the constant form", rel(Relation::OEq, {{x, 1}}, scalar(-3)), PossibleEquality{x, tc(scalar(3))}},
        {"not an equality", rel(Relation::OLe, {{x, 1}, {y, -1}}, zero), std::nullopt},
        {"a zero coefficient", rel(Relation::OEq, {{x, 0}}, scalar(1)), std::nullopt},
        {"three terms", rel(Relation::OEq, {{x, 1}, {y, -1}, {z, 1}}, zero), std::nullopt},
        {"no terms", rel(Relation::OEq, {}, zero), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(findPossibleEquality(c.assertion), c.expected) << c.name;
}

// Candidates that share a target or link up through variables fall into one class. Classes have at
// least two members and are ordered by their smallest, so {b, d} and {a, c} come out with {a, c}
// first.
TEST(EqualitySearch, ClassesAndRepresentatives) {
    GlobalCtx ctx;
    // Registered in this order so that the names match levels 0 to 3; each call returns a new
    // context, which has to be carried into the next.
    for (const char* n : {"a", "b", "c", "d"}) ctx = addUserVarToGlobalContext(n, {}, ctx).second;
    const V a = var(0), b = var(1), c = var(2), d = var(3);
    struct Case {
        const char* name;
        std::vector<PossibleEquality> candidates;
        std::vector<EqualityClass> classes;
    };
    // Constants are matched by shape and elements, not by how they are stored: [3, 3] meets the
    // constant 3 of shape [2], but not that of shape [3]. An equality of a with itself links
    // nothing and leaves no class.
    const std::vector<Case> cases = {
        {"shared constant", {{a, tc(scalar(3))}, {b, tc(scalar(3))}}, {{a, b}}},
        {"different constants", {{a, tc(scalar(3))}, {b, tc(scalar(-3))}}, {}},
        {"a constant given element by element meets the constant form",
         {{a, tc(vecOf({3, 3}))}, {b, tc(syntax::ConstantTensor<mpq_class>({2}, 3))}}, {{a, b}}},
        {"constant forms of another shape stay apart",
         {{a, tc(vecOf({3, 3}))}, {b, tc(syntax::ConstantTensor<mpq_class>({3}, 3))}}, {}},
        {"differing elements stay apart",
         {{a, tc(vecOf({3, 4}))}, {b, tc(syntax::ConstantTensor<mpq_class>({2}, 3))}}, {}},
        {"chain", {{a, tv(b)}, {b, tv(c)}}, {{a, b, c}}},
        {"two classes by smallest member", {{b, tv(d)}, {c, tv(a)}}, {{a, c}, {b, d}}},
        {"a variable equal to itself", {{a, tv(a)}}, {}},
        {"none", {}, {}},
    };
    for (const auto& cs : cases) {
        testing_support::RecordingLogger logger;
        EXPECT_EQ(findEqualityClasses(logger, ctx, cs.candidates), cs.classes) << cs.name;
        EXPECT_EQ(logger.count("No suitable equalities found"), cs.classes.empty() ? 1u : 0u) << cs.name;
    }
    // Each pair is the variable to remove, then the one that stands for it. The smallest member
    // stays: {d, b} gives (d, b), since b has the lower level.
    EXPECT_EQ(chooseRepresentatives({{a, b, c}, {d, b}}),
              (std::vector<RepresentativePair>{{b, a}, {c, a}, {d, b}}));
}

// Three applications of f : [2] -> [1] and one of g : [2] -> [1].
struct ThreeOfF {
    GlobalCtx ctx;
    NetApp f0, f1, f2, g0;
    // Each call adds an application and its variables to ctx, so the order matters: f0, made
    // first, is the one kept when it is merged with f1 or f2.
    ThreeOfF() {
        f0 = apply(ctx, "f", networkOf({2}, {1}));
        f1 = apply(ctx, "f", networkOf({2}, {1}));
        f2 = apply(ctx, "f", networkOf({2}, {1}));
        g0 = apply(ctx, "g", networkOf({2}, {1}));
    }
    std::vector<RepresentativePair> search(testing_support::RecordingLogger& logger, const std::vector<PossibleEquality>& cs,
                                           const std::string& network = "f") const {
        return findRedundantApplications(logger, ctx, cs, network, ctx.networkApplications.at(network));
    }
    V el(V v, std::size_t i) const { return elementsOf(ctx, v).at(i); }
};

TEST(EqualitySearch, RedundantApplications) {
    ThreeOfF q;
    const V a = q.f0.input, b = q.f1.input, c = q.f2.input;
    {
        SCOPED_TRACE("tensor-level chain");
        testing_support::RecordingLogger logger;
        EXPECT_EQ(q.search(logger, {{a, tv(b)}, {b, tv(c)}}), (std::vector<RepresentativePair>{{b, a}, {c, a}}));
        EXPECT_EQ(logger.count("3 application found\n"), 1u);
    }
    {
        SCOPED_TRACE("element by element");
        testing_support::RecordingLogger logger;
        // The input has two elements, so both links are needed. The log line for index 1 shows
        // that the search went on after index 0 had matched.
        std::vector<PossibleEquality> cs = {{q.el(a, 0), tv(q.el(b, 0))}, {q.el(a, 1), tv(q.el(b, 1))}};
        EXPECT_EQ(q.search(logger, cs), (std::vector<RepresentativePair>{{b, a}}));
        EXPECT_EQ(logger.count("Calculating equalities at index 1"), 1u);
    }
    {
        SCOPED_TRACE("an index without links ends the element search");
        testing_support::RecordingLogger logger;
        // Only element 1 is linked. Without a link at index 0 a merge is already ruled out, so the
        // search stops there and index 1 is never looked at.
        std::vector<PossibleEquality> cs = {{q.el(a, 1), tv(q.el(b, 1))}};
        EXPECT_TRUE(q.search(logger, cs).empty());
        EXPECT_EQ(logger.count("Calculating equalities at index 0"), 1u);
        EXPECT_EQ(logger.count("Calculating equalities at index 1"), 0u);
    }
    {
        SCOPED_TRACE("another network's input is ignored");
        testing_support::RecordingLogger logger;
        EXPECT_TRUE(q.search(logger, {{a, tv(q.g0.input)}, {q.el(a, 0), tv(q.el(q.g0.input, 0))}}).empty());
    }
    {
        SCOPED_TRACE("a single application");
        testing_support::RecordingLogger logger;
        // With one application there is nothing to merge, so the whole log is the three messages
        // of start, count and finish, although a candidate naming its input is given.
        EXPECT_TRUE(q.search(logger, {{q.g0.input, tv(a)}}, "g").empty());
        EXPECT_EQ(logger.trimmed(), (std::vector<std::string>{"Starting checking applications of network 'g'",
                                                              "1 application found\n",
                                                              "Finished checking applications of network 'g'\n"}));
    }
}

TEST(EqualitySearch, InputsWithoutElementsOrWithEmptyTensors) {
    {
        SCOPED_TRACE("scalar inputs repeat the tensor search");
        GlobalCtx ctx;
        // With no dimensions the input is a single value, so one candidate is enough to merge the
        // two applications.
        const NetApp h0 = apply(ctx, "h", networkOf({}, {}));
        const NetApp h1 = apply(ctx, "h", networkOf({}, {}));
        testing_support::RecordingLogger logger;
        EXPECT_EQ(findRedundantApplications(logger, ctx, {{h0.input, tv(h1.input)}}, "h", ctx.networkApplications.at("h")),
                  (std::vector<RepresentativePair>{{h1.input, h0.input}}));
    }
    {
        SCOPED_TRACE("empty inputs are all equal");
        GlobalCtx ctx;
        const NetApp e0 = apply(ctx, "e", networkOf({0}, {1}));
        const NetApp e1 = apply(ctx, "e", networkOf({0}, {1}));
        testing_support::RecordingLogger logger;
        // No candidate is passed: a tensor of shape [0] has no element in which two inputs could
        // differ, so they count as equal.
        EXPECT_EQ(findRedundantApplications(logger, ctx, {}, "e", ctx.networkApplications.at("e")),
                  (std::vector<RepresentativePair>{{e1.input, e0.input}}));
    }
}

std::vector<std::string> texts(const GlobalCtx& ctx, const std::vector<TensorAssertion>& as) {
    std::vector<std::string> out;
    for (const auto& a : as) out.push_back(text(ctx, a));
    return out;
}

// The equality of the inputs makes the two applications one: fb's variables are replaced by fa's,
// the assertions are rewritten, and what was replaced is kept as steps.
TEST(MetaNetwork, MergesApplicationsWithEqualInputs) {
    GlobalCtx ctx;
    const NetApp fa = apply(ctx, "f", networkOf({2}, {1}));
    const NetApp fb = apply(ctx, "f", networkOf({2}, {1}));
    const TensorAssertion equal = rel(Relation::OEq, {{fa.input, 1}, {fb.input, -1}}, syntax::ConstantTensor<mpq_class>({2}, 0));
    // Bounds the output that is going to be removed, so the rewritten text shows whether the
    // replacement reached it: f₁[output] must come out as f₀[output].
    const TensorAssertion bound = rel(Relation::OLe, {{fb.output, 1}}, vecOf({-1}));
    {
        testing_support::RecordingLogger logger;
        const auto r = calculateMetaNetworkApplications(logger, ctx, {equal, bound});
        ASSERT_FALSE(r.isTrivial());
        const MetaNetworkResult& m = r.payload();
        ASSERT_EQ(m.steps.size(), 2u);
        EXPECT_EQ(std::get<SolveEquality>(m.steps[0]).variable, fb.output);
        EXPECT_EQ(std::get<SolveEquality>(m.steps[1]).variable, fb.input);
        EXPECT_EQ(std::get<SolveEquality>(m.steps[1]).elementVariables, elementsOf(ctx, fb.input));
        // The steps are those of solving the equalities for the removed variables.
        const auto zero = [&](V v) { return syntax::ConstantTensor<mpq_class>(lookupTensorVariableShape(ctx, v), 0); };
        // Solves a - b = 0 for a, which replaces a by b. The zero takes b's shape, since an output
        // of shape [1] and an input of shape [2] both pass through here.
        const auto solved = [&](V a, V b) {
            return createSubstitutionForVariable(ctx, a, Sparse<V, RationalTensor>({{a, 1}, {b, -1}}, zero(b))).second;
        };
        EXPECT_EQ(m.steps[0], solved(fb.output, fa.output));
        EXPECT_EQ(m.steps[1], solved(fb.input, fa.input));
        // The equality itself is gone: with both sides the same variable it reads 0 = 0 and adds
        // nothing.
        EXPECT_EQ(texts(ctx, m.conjunction), (std::vector<std::string>{"1*f₀[output] + [-1] <= 0"}));
        ASSERT_EQ(m.metaNetwork.size(), 1u);
        ASSERT_EQ(m.metaNetwork.at("f").size(), 1u);
        EXPECT_EQ(m.metaNetwork.at("f")[0].inputVariable, fa.input);
        EXPECT_EQ(logger.count("f₁[input] -> f₀[input]\n  f₁[output] -> f₀[output]"), 1u);
    }
    {
        testing_support::RecordingLogger logger;
        // Given the equality alone nothing is left after the merge, so the query is trivially true
        // instead of having an empty conjunction.
        const auto r = calculateMetaNetworkApplications(logger, ctx, {equal});
        ASSERT_TRUE(r.isTrivial());
        EXPECT_TRUE(r.trivialValue());
    }
    {
        // An element of the removed output merged into a false constant decides the query.
        testing_support::RecordingLogger logger;
        const TensorAssertion contradiction =
            rel(Relation::OLt, {{fa.output, 1}, {fb.output, -1}}, vecOf({0}));
        // After the merge the last assertion reads 0 < 0, which is false whatever the bound says,
        // so the whole conjunction is decided although the bound alone would have remained.
        const auto r = calculateMetaNetworkApplications(logger, ctx, {equal, bound, contradiction});
        ASSERT_TRUE(r.isTrivial());
        EXPECT_FALSE(r.trivialValue());
    }
}

TEST(MetaNetwork, ListsOnlyMentionedApplications) {
    GlobalCtx ctx = addUserVarToGlobalContext("u", {}, emptyGlobalCtx()).second;
    const NetApp f0 = apply(ctx, "f", networkOf({2}, {1}));
    const NetApp f1 = apply(ctx, "f", networkOf({2}, {1}));
    apply(ctx, "g", networkOf({2}, {1}));
    testing_support::RecordingLogger logger;
    {
        // An assertion on u alone keeps the query open, so the result is not trivial, but no
        // network is mentioned and the meta-network is empty.
        const auto r = calculateMetaNetworkApplications(logger, ctx, {rel(Relation::OLe, {{var(0), 1}}, scalar(0))});
        ASSERT_FALSE(r.isTrivial());
        EXPECT_TRUE(r.payload().metaNetwork.empty());
        EXPECT_TRUE(r.payload().steps.empty());
    }
    {
        // An element variable of f1's output counts as a mention of f1; f0 and g are not mentioned.
        const V element = elementsOf(ctx, f1.output).at(0);
        const auto r = calculateMetaNetworkApplications(logger, ctx, {rel(Relation::OLe, {{element, 1}}, scalar(0))});
        ASSERT_FALSE(r.isTrivial());
        ASSERT_EQ(r.payload().metaNetwork.size(), 1u);
        ASSERT_EQ(r.payload().metaNetwork.at("f").size(), 1u);
        EXPECT_EQ(r.payload().metaNetwork.at("f")[0].inputVariable, f1.input);
        (void)f0;
    }
}

// The applications mentioned by their input or output tensor or by one of their elements, in the
// meta-network's order; also when two applications share their variables.
TEST(MetaNetwork, UsedApplicationsByTensorOrElement) {
    // The second round doubles the entry of g over the same variables, so one mentioned variable
    // has to bring in both applications.
    for (const bool repeated : {false, true}) {
        GlobalCtx ctx = addUserVarToGlobalContext("u", {}, emptyGlobalCtx()).second;
        const NetApp f0 = apply(ctx, "f", networkOf({2}, {1}));
        const NetApp f1 = apply(ctx, "f", networkOf({2}, {1}));
        const NetApp g = apply(ctx, "g", networkOf({3}, {2}));
        // A second application of g over the same variables.
        if (repeated) ctx.networkApplications.at("g").push_back(ctx.networkApplications.at("g").front());
        const V u = var(0);
        const RationalTensor pair = syntax::ConstantTensor<mpq_class>({2}, 0);
        using Used = std::vector<std::pair<std::string, V>>;  // each network with an application's input
        const Used gs = repeated ? Used{{"g", g.input}, {"g", g.input}} : Used{{"g", g.input}};
        auto with = [](Used l, const Used& r) {
            l.insert(l.end(), r.begin(), r.end());
            return l;
        };
        struct Case {
            const char* name;
            std::vector<TensorAssertion> conjunction;
            Used expected;
        };
        // Which of its variables is mentioned does not matter: element 1 of g's output of shape
        // [2] and element 1 of f0's input of shape [2] each count for their application.
        const std::vector<Case> cases = {
            {"a user variable only", {rel(Relation::OLe, {{u, 1}}, scalar(0))}, {}},
            {"an input tensor", {rel(Relation::OLe, {{f1.input, 1}}, pair)}, {{"f", f1.input}}},
            {"an output's last element, an input's last element",
             {rel(Relation::OLe, {{elementsOf(ctx, g.output).at(1), 1}}, scalar(0)),
              rel(Relation::OLe, {{u, 1}, {elementsOf(ctx, f0.input).at(1), 2}}, scalar(0))},
             with({{"f", f0.input}}, gs)},
            {"every application",
             {rel(Relation::OLe, {{elementsOf(ctx, f0.output).at(0), 1}}, scalar(0)),
              rel(Relation::OLe, {{elementsOf(ctx, f1.input).at(0), 1}}, scalar(0)),
              rel(Relation::OLe, {{g.output, 1}}, pair)},
             with({{"f", f1.input}, {"f", f0.input}}, gs)},  // a network's applications newest first
        };
        for (const Case& c : cases) {
            Used used;
            // Flattened in the order of the meta-network, so the comparison covers the order of
            // networks and of the applications within each.
            for (const auto& [network, apps] : findUsedNetworkApplications(ctx, c.conjunction))
                for (const NetworkApplicationInfo& app : apps) used.emplace_back(network, app.inputVariable);
            EXPECT_EQ(used, c.expected) << c.name << (repeated ? ", g repeated" : "");
        }
    }
}

}  // namespace
}  // namespace quorlan
