// Normalised assertions, their decision, bounds and statuses, with their printed and JSON forms.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "Data/Assertion.hpp"
#include "Data/AssertionRelation.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/JsonGmp.hpp"

namespace quorlan {
namespace {

using syntax::ComparisonOp;
using V = TensorVariable;
using E = TensorLinearExpr;
using S = UnderConstrainedVariableStatus;

// Levels 0 and 1 also appear as the variable keys in the JSON texts below.
const V x{Lv(0)}, y{Lv(1)};

// A tensor without dimensions, holding the single value `q`.
RationalTensor k(const mpq_class& q) { return syntax::ZeroDimTensor(q); }
E expr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& constant) { return Sparse(std::move(terms), k(constant)); }
RationalTensor dense(std::vector<mpq_class> xs) {
    // The length is read before `xs` is given away, because the order in which function arguments
    // are evaluated is not fixed.
    const auto n = static_cast<std::int64_t>(xs.size());
    return syntax::fromVector<mpq_class>({n}, std::move(xs));
}

TEST(Assertion, FromComparisons) {
    struct Case {
        ComparisonOp op;
        E lhs, rhs;
        Relation relation;
        E result;
    };
    // Each comparison becomes an expression related to zero. `x >= 3` swaps its sides to give `3 -
    // x <= 0`, and `2x + 1 <= 2x + y` gives `1 - y <= 0`, where the cancelled `x` leaves no zero
    // coefficient behind. Equal sides leave an empty expression with constant 0.
    const Case cases[] = {
        {ComparisonOp::Ge, expr({{x, 1}}, 0), expr({}, 3), Relation::OLe, expr({{x, -1}}, 3)},
        {ComparisonOp::Gt, expr({{x, 1}}, 0), expr({{y, 1}}, 0), Relation::OLt, expr({{x, -1}, {y, 1}}, 0)},
        {ComparisonOp::Lt, expr({{x, 1}}, 0), expr({{y, 1}}, 0), Relation::OLt, expr({{x, 1}, {y, -1}}, 0)},
        {ComparisonOp::Le, expr({{x, 2}}, 1), expr({{x, 2}, {y, 1}}, 0), Relation::OLe, expr({{y, -1}}, 1)},
        {ComparisonOp::Eq, expr({{x, 2}, {y, 1}}, 4), expr({{x, 2}, {y, 1}}, 4), Relation::OEq, expr({}, 0)},
    };
    for (const Case& c : cases) {
        Assertion<V> a = comparisonToAssertion(c.op, c.lhs, c.rhs);
        EXPECT_EQ(a.relation, c.relation);
        EXPECT_EQ(a.linearExpr, c.result);
    }
    // `Ne` has no matching relation, so it raises a developer error before the two sides matter.
    EXPECT_EQ(test::developerErrorText([] { comparisonToAssertion(ComparisonOp::Ne, expr({}, 0), expr({}, 1)); }),
              "Cannot convert `Ne` to assertion");
}

TEST(Assertion, DecisionAndSplitting) {
    struct Case {
        Relation relation;
        RationalTensor constant;
        bool holds;
    };
    // The relation compares the constant with zero and has to hold for each element: `{0, 1}`
    // fails `OEq` through its second element, while `{-1, 0, -2}` passes `OLe`. A tensor with no
    // elements passes under all three relations, even the strict one.
    const Case cases[] = {
        {Relation::OLe, k(0), true},
        {Relation::OLt, k(0), false},
        {Relation::OLt, k(-1), true},
        {Relation::OEq, dense({0, 1}), false},
        {Relation::OEq, dense({0, 0}), true},
        {Relation::OLe, dense({-1, 0, -2}), true},
        {Relation::OLe, syntax::ConstantTensor<mpq_class>({3}, mpq_class(1)), false},
        {Relation::OEq, dense({}), true},
        {Relation::OLe, dense({}), true},
        {Relation::OLt, dense({}), true},
    };
    for (const Case& c : cases) EXPECT_EQ(checkTriviality(c.relation, c.constant), c.holds);

    // A variable-free assertion is decided, even with no solutions; one that keeps a variable keeps
    // its relation.
    auto decided = eliminateVarsInAssertion<V>({}, Assertion<V>{Relation::OLt, expr({}, -2)});
    // `trivialValue()` is read on the next line, so the test stops here if the assertion was not
    // decided.
    ASSERT_FALSE(isNonTrivial(decided));
    EXPECT_TRUE(decided.trivialValue());
    // With `x = 5`, `x + 6 <= 0` becomes `11 <= 0` and is decided as false. `x + y < 0` becomes `y
    // + 5 < 0`, which still has a variable and stays strict.
    std::map<V, E> solutions{{x, expr({}, 5)}};
    EXPECT_FALSE(eliminateVarsInAssertion(solutions, Assertion<V>{Relation::OLe, expr({{x, 1}}, 6)}).trivialValue());
    auto kept = eliminateVarsInAssertion(solutions, Assertion<V>{Relation::OLt, expr({{x, 1}, {y, 1}}, 0)});
    ASSERT_TRUE(isNonTrivial(kept));
    EXPECT_EQ(kept.payload(), (Assertion<V>{Relation::OLt, expr({{y, 1}}, 5)}));

    for (Relation r : {Relation::OLe, Relation::OLt}) {
        const Assertion<V> a{r, expr({{x, 1}}, 2)};
        auto split = splitRelation(a);
        // Alternative 0 holds an inequality and alternative 1 an equality. Converting the
        // inequality back must return the same assertion, so no detail is lost in the split.
        ASSERT_EQ(split.index(), 0u);
        EXPECT_EQ(inequalityToNormRelation(std::get<0>(split)), a);
        EXPECT_FALSE(getEquality(a).has_value());
    }
    EXPECT_EQ(std::get<0>(splitRelation(Assertion<V>{Relation::OLt, expr({}, 0)})).relation, InequalityRelation::Strict);
    EXPECT_EQ(std::get<1>(splitRelation(Assertion<V>{Relation::OEq, expr({{x, 1}}, 0)})).linearExpr, expr({{x, 1}}, 0));
    EXPECT_EQ(getEquality(Assertion<V>{Relation::OEq, expr({{x, 1}}, 0)}), expr({{x, 1}}, 0));
    EXPECT_EQ(inequalityToRelation(InequalityRelation::Strict), Relation::OLt);
    EXPECT_EQ(relationToComparisonOp(Relation::OLe), ComparisonOp::Le);
    // A variable with coefficient 0 still counts as occurring, so a term written as zero is not
    // dropped when the expression is built.
    EXPECT_EQ(variablesOf(Assertion<V>{Relation::OEq, expr({{y, 0}}, 0)}), std::set<V>{y});
}

TEST(Assertion, BoundsAndStatuses) {
    using Bs = TensorBounds;
    // The two bounds differ in relation and in expression, so a mix-up between the lists or their
    // order would show.
    const Bound<V, RationalTensor> b1 = makeBound(InequalityRelation::Strict, expr({{x, 1}}, 0));
    const Bound<V, RationalTensor> b2 = makeBound(InequalityRelation::NonStrict, expr({}, 1));
    struct Case {
        Bs bounds;
        std::optional<S> missing;
    };
    // The status names the side that is present: an upper bound alone gives `BoundedAbove`. Having
    // both sides gives no status at all.
    const Case cases[] = {
        {Bs{{}, {}}, S::Unconstrained},
        {Bs{{}, {b1}}, S::BoundedAbove},
        {Bs{{b1, b2}, {}}, S::BoundedBelow},
        {Bs{{b1, b2}, {b2}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Alternative 0 returns the name with its status. Alternative 1 returns the lower and
        // upper bounds, in that order, with their elements in the original sequence.
        auto result = checkBoundsExist(std::make_pair(std::string("v"), c.bounds));
        if (c.missing) {
            ASSERT_EQ(result.index(), 0u);
            EXPECT_EQ(std::get<0>(result), std::make_pair(std::string("v"), *c.missing));
        } else {
            ASSERT_EQ(result.index(), 1u);
            EXPECT_EQ(std::get<1>(result).first.toVector(), c.bounds.lowerBounds);
            EXPECT_EQ(std::get<1>(result).second.toVector(), c.bounds.upperBounds);
        }
    }
    // Equal lower bounds: ordered by the upper bounds; an empty list before any other.
    EXPECT_LT((Bs{{b1}, {}}), (Bs{{b1}, {b2}}));
    // The lower bounds decide first: the empty list sorts before `{b1}`, and the upper bound `b2`
    // on the left does not change that.
    EXPECT_LT((Bs{{}, {b2}}), (Bs{{b1}, {}}));
    EXPECT_LT(b1, b2);  // Strict before NonStrict

    // The combination: the later status in declaration order.
    const S all[] = {S::Unconstrained, S::BoundedAbove, S::BoundedBelow};
    // Rows and columns follow the order of `all`, and each entry is the one with the larger index.
    // `BoundedAbove` with `BoundedBelow` therefore gives `BoundedBelow`, not a state bounded on
    // both sides.
    const S table[3][3] = {{S::Unconstrained, S::BoundedAbove, S::BoundedBelow},
                           {S::BoundedAbove, S::BoundedAbove, S::BoundedBelow},
                           {S::BoundedBelow, S::BoundedBelow, S::BoundedBelow}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(combine(all[i], all[j]), table[i][j]);
        // Combining equal statuses changes nothing, however long the list; four copies are used
        // here.
        EXPECT_EQ(combine(std::vector<S>(4, all[i])), all[i]);
    }
    EXPECT_EQ(combine({S::BoundedAbove, S::Unconstrained}), S::BoundedAbove);
    // An empty list is a caller's error, so code that combines statuses must have at least one.
    EXPECT_EQ(test::developerErrorText([] { combine(std::vector<S>{}); }), "Cannot combine an empty list of statuses");
    EXPECT_EQ(platform::layoutAsText(prettyUnderConstrainedVariable("v", S::Unconstrained)), "v - no lower or upper bound");
    // The message names the side that is absent, so `BoundedBelow` prints as having no upper
    // bound.
    EXPECT_EQ(platform::layoutAsText(prettyUnderConstrainedVariable("w", S::BoundedBelow)), "w - no upper bound");
}

TEST(Assertion, PrintedForms) {
    // Relations print with the symbols of the comparison operators, so a change to those names
    // carries over to both.
    EXPECT_EQ(platform::layoutAsText(pretty(Relation::OEq)), syntax::comparisonOpName(ComparisonOp::Eq));
    EXPECT_EQ(platform::layoutAsText(pretty(InequalityRelation::Strict)), syntax::comparisonOpName(ComparisonOp::Lt));
    EXPECT_EQ(platform::layoutAsText(pretty(InequalityRelation::NonStrict)), syntax::comparisonOpName(ComparisonOp::Le));
    auto showExpr = [](const E& e) { return show(e); };
    const TensorBounds bounds{{makeBound(InequalityRelation::Strict, expr({}, 1))}, {}};
    // The whole value is expected in parentheses here, and a rational keeps its denominator even
    // when that is 1.
    EXPECT_EQ(showBounds(showExpr, bounds, 11),
              "(Bounds {lowerBounds = [NormalisedRelation {relation = Strict, linearExpr = Sparse {coefficients = "
              "fromList [], constantValue = ConstantTensor [] 1/1}}], upperBounds = []})");
}

// Taking views lets literals and strings such as `exprText` be mixed in one list. The result owns
// its text, so it outlives the parts.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}

TEST(Assertion, Json) {
    using RE = LinearExpr<V, mpq_class>;
    // This is `2x - y/3 + 5` over plain rationals, which shows that the JSON writers are not tied
    // to tensor constants.
    const RE e = Sparse(std::vector<std::pair<V, mpq_class>>{{x, 2}, {y, mpq_class(-1, 3)}}, mpq_class(5));
    const std::string exprText =
        R"({"constantValue": {"numerator": 5, "denominator": 1}, "coefficients": [[0, {"numerator": 2, "denominator": 1}], [1, {"numerator": -1, "denominator": 3}]]})";
    // The writers for constants and relations are passed in, so the generic functions below do not
    // decide how either one is rendered.
    auto writeRational = [](const mpq_class& q) { return platform::jsonRational(q); };
    auto writeRelation = [](InequalityRelation r) { return toJson(r); };
    const Bound<V, mpq_class> nonStrict{InequalityRelation::NonStrict, e};
    // Both sides are JSON values, so the spacing in the expected text does not matter.
    EXPECT_EQ(normalisedRelationToJson(writeRelation, writeRational, nonStrict),
              platform::parseJson(cat({R"({"relation": "NonStrict", "linearExpr": )", exprText, "}"})));
    const Bounds<V, mpq_class> bounds{{Bound<V, mpq_class>{InequalityRelation::Strict, e}}, {}};
    EXPECT_EQ(boundsToJson(writeRational, bounds),
              platform::parseJson(cat({R"({"upperBounds": [], "lowerBounds": [{"relation": "Strict", "linearExpr": )",
                                       exprText, "}]}"})));

    // Round trips over tensor constants of both forms.
    const mpq_class big(mpz_class(1) << 100, 7);
    // The second case has one lower and two upper bounds and mixes a zero coefficient, a dense
    // tensor and a constant tensor of shape 2. All of these must survive reading back unchanged.
    const TensorBounds cases[] = {
        TensorBounds{{}, {}},
        TensorBounds{{makeBound(InequalityRelation::Strict, expr({{x, big}}, -big))},
                     {makeBound(InequalityRelation::NonStrict, Sparse(std::vector<std::pair<V, mpq_class>>{{y, 0}}, dense({1, big}))),
                      makeBound(InequalityRelation::Strict,
                                Sparse(std::vector<std::pair<V, mpq_class>>{}, syntax::ConstantTensor<mpq_class>({2}, big)))}},
    };
    for (const TensorBounds& b : cases) {
        platform::Json j = toJson(b);
        EXPECT_EQ(tensorBoundsFromJson(platform::JsonCursor(j)), b);
    }
    EXPECT_EQ(toJson(TensorBounds{}), platform::parseJson(R"({"lowerBounds": [], "upperBounds": []})"));

    // Returns the reader's message, or `<read>` when the text is accepted. Exceptions of other
    // types are not caught and fail the test.
    auto failure = [](const std::string& text) -> std::string {
        platform::Json j = platform::parseJson(text);
        try {
            tensorBoundsFromJson(platform::JsonCursor(j));
        } catch (const platform::JsonError& e) {
            return e.what();
        }
        return "<read>";
    };
    // A valid expression, so that the cases using it fail because of the relation or key they set
    // and not because of the expression.
    const std::string zero = R"({"coefficients": [], "constantValue": {"tag": "ConstantTensor", "contents": [[], {"numerator": 0, "denominator": 1}]}})";
    // Tags are matched with their case, and the path in the message leads to the list index and
    // field at fault.
    EXPECT_EQ(failure(cat({R"({"lowerBounds": [{"relation": "strict", "linearExpr": )", zero, R"(}], "upperBounds": []})"})),
              "Error in $.lowerBounds[0].relation: parsing Quorlan.Data.Assertion.InequalityRelation failed, expected one "
              "of the tags [\"Strict\", \"NonStrict\"], but found tag \"strict\"");
    // An absent key is reported at the object that should hold it, hence the path `$` here and
    // `$.lowerBounds[0]` in the next case.
    EXPECT_EQ(failure(R"({"lowerBounds": []})"),
              "Error in $: parsing Quorlan.Data.Assertion.Bounds(Bounds) failed, key \"upperBounds\" not found");
    EXPECT_EQ(failure(R"({"lowerBounds": [{"relation": "Strict"}], "upperBounds": []})"),
              "Error in $.lowerBounds[0]: parsing Quorlan.Data.Assertion.NormalisedRelation(NormalisedRelation) failed, key "
              "\"linearExpr\" not found");
    // A value of the wrong JSON type gets a different message from an unknown tag. The path also
    // shows that upper bounds are checked like lower ones.
    EXPECT_EQ(failure(cat({R"({"lowerBounds": [], "upperBounds": [{"relation": 1, "linearExpr": )", zero, "}]}"})),
              "Error in $.upperBounds[0].relation: parsing Quorlan.Data.Assertion.InequalityRelation failed, expected "
              "String, but encountered Number");
    // The extra key `x` is ignored, so the reader accepts objects with more fields than it needs.
    EXPECT_EQ(failure(cat({R"({"lowerBounds": [], "upperBounds": [{"relation": "Strict", "linearExpr": )", zero, "}], \"x\": 0}"})),
              "<read>");
}

}  // namespace
}  // namespace quorlan
