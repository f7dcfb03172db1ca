// Sparse linear expressions: construction, arithmetic, substitution, evaluation, printing, JSON.

#include <gtest/gtest.h>

#include <map>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/LinearExpr.hpp"
#include "Platform/Exceptions.hpp"
#include "Platform/Json.hpp"
#include "Platform/JsonGmp.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {
namespace {

using syntax::ZeroDimTensor;
using E = TensorLinearExpr;
using V = TensorVariable;

// The levels 0 to 3 fix the order x < y < z < w. The expectations about the least variable, sorted
// terms and comparison depend on it, and so does the lookup of names below.
const V x{Lv(0)}, y{Lv(1)}, z{Lv(2)}, w{Lv(3)};

RationalTensor k(const mpq_class& q) { return ZeroDimTensor(q); }
// Terms may be given unsorted or with a repeated variable, because the constructor sorts them and
// keeps the last pair of each variable.
E expr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& constant) { return Sparse(std::move(terms), k(constant)); }

// The level indexes the four letters directly, so only variables with levels 0 to 3 may be
// printed. The level -7 used in the JSON test must not reach this function.
std::string name(V v) { return std::string(1, "xyzw"[v.level.unLv]); }

// Concatenation with += only (GCC 12 warns falsely on chains of + over literals).
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) out += p;
    return out;
}
std::string txt(const E& e) {
    return platform::layoutAsText(prettyLinearExpr([](V v) { return platform::text(name(v)); },
                                                   [](const RationalTensor& t) {
                                                       // Constants are printed as GMP's text and
                                                       // coefficients by the printer's own decimal format,
                                                       // which is why the expected texts below show "2.0x"
                                                       // next to a plain "3". Reading constantValue needs a
                                                       // constant tensor, which is what k builds.
                                                       return platform::text(t.constantValue().get_str());
                                                   },
                                                   e));
}

TEST(LinearExpr, Algebra) {
    // 2x + 4y - 6 solved for x is (2, -2y + 3); -x + 5 solved for x is (-1, 5).
    auto [c1, r1] = rearrangeExprToSolveFor(x, expr({{x, 2}, {y, 4}}, -6));
    // The rest is divided by the negated coefficient: 4 / -2 gives -2 for y, and -6 / -2 gives the
    // constant 3.
    EXPECT_EQ(c1, 2);
    EXPECT_EQ(r1, expr({{y, -2}}, 3));
    auto [c2, r2] = rearrangeExprToSolveFor(x, expr({{x, -1}}, 5));
    EXPECT_EQ(c2, -1);
    EXPECT_EQ(r2, expr({}, 5));
    // Absent, or present with coefficient 0: (0, e) unchanged, with no division.
    const E e = expr({{x, 1}, {y, 3}}, 7);
    EXPECT_EQ(rearrangeExprToSolveFor(z, e), std::make_pair(mpq_class(0), e));
    // The entry for x has coefficient 0 and is still an entry. It must come back in the result,
    // since the expression is returned untouched and not cleaned up.
    const E withZero = expr({{x, 0}, {y, 1}}, 1);
    EXPECT_EQ(rearrangeExprToSolveFor(x, withZero), std::make_pair(mpq_class(0), withZero));

    // 3x + y + 1 with x := 2z - 1 is y + 6z - 2.
    std::map<V, E> solutions{{x, expr({{z, 2}}, -1)}};
    // Substituting gives 3(2z - 1) + y + 1, so z gets 3 * 2 = 6 and the constant is -3 + 1 = -2.
    EXPECT_EQ(std::get<E>(eliminateVars(solutions, expr({{x, 3}, {y, 1}}, 1))), expr({{y, 1}, {z, 6}}, -2));
    // A solution that brings in a variable the map also solves: that variable stays.
    std::map<V, E> notSolved{{x, expr({{y, 1}}, 1)}, {y, expr({}, 7)}};
    // The y of the input is replaced by 7, while x brings in 3(y + 1) = 3y + 3. The new y is not
    // substituted again, so the result is 3y + 10 and does not depend on the order of elimination.
    EXPECT_EQ(std::get<E>(eliminateVars(notSolved, expr({{x, 3}, {y, 1}}, 0))), expr({{y, 3}}, 10));
    // No variable left: the constant alone; an empty map leaves the expression as it is.
    std::map<V, E> toConstant{{x, expr({}, 4)}};
    // With x := 4 the value is 2 * 4 + 1 = 9. The result changes to the constant alternative
    // because no coefficient is left.
    EXPECT_EQ(std::get<RationalTensor>(eliminateVars(toConstant, expr({{x, 2}}, 1))), k(9));
    EXPECT_EQ(std::get<E>(eliminateVars({}, e)), e);

    // Evaluation stops at the least variable without a value.
    const E xyz = expr({{x, 1}, {y, 0}, {z, 2}}, 1);
    // The coefficient of y is 0, so its value could not change the result, and yet the missing
    // value stops the evaluation and y is reported.
    EXPECT_EQ(std::get<V>(evaluateExpr(xyz, std::map<V, RationalTensor>{{x, k(1)}, {z, k(1)}})), y);
    // The sum is 1 * 1 + 0 * 5 + 2 * 3 + 1 = 8.
    EXPECT_EQ(std::get<RationalTensor>(evaluateExpr(xyz, std::map<V, RationalTensor>{{x, k(1)}, {y, k(5)}, {z, k(3)}})),
              k(8));

    // Merged variables: the greatest original's coefficient survives.
    E merged = mapVariables([](V) { return w; }, expr({{x, 2}, {y, 3}}, 0));
    // Both x and y become w. Their coefficients are not added to 5: y is the greater variable, so
    // its 3 replaces the 2 of x.
    EXPECT_EQ(merged, expr({{w, 3}}, 0));

    // e - e has no coefficients left; 0 * e keeps its zero entries and is not a constant.
    E diff = addExprs(mpq_class(1), mpq_class(-1), e, e);
    EXPECT_TRUE(diff.coefficients.empty());
    EXPECT_EQ(isConstant(diff), std::optional<RationalTensor>(k(0)));
    E scaled = scaleExpr(mpq_class(0), e);
    EXPECT_EQ(scaled, expr({{x, 0}, {y, 0}}, 0));
    EXPECT_FALSE(isConstant(scaled).has_value());
    // Equality compares the stored entries and not the mathematical meaning, so 0x + 0y + 0
    // differs from the constant 0. The constant comes first in the order because its empty list of
    // coefficients is a proper prefix.
    EXPECT_NE(scaled, constantExpr<V>(k(0)));
    EXPECT_TRUE(constantExpr<V>(k(0)) < scaled);
    EXPECT_TRUE(containsVariable(scaled, x));

    EXPECT_EQ(lookupCoefficient(e, y), 3);
    // A missing variable reads as coefficient 0, so the lookup alone cannot tell it from a stored
    // zero; containsVariable can.
    EXPECT_EQ(lookupCoefficient(e, z), 0);
    EXPECT_FALSE(containsVariable(e, z));
    EXPECT_EQ(linearExprVariables(e), (std::set<V>{x, y}));
    // This is 2(x + z + 1) + 1/2(4y - 4z + 2). The two parts of z, 2 and -2, cancel and leave no
    // entry, and the constant is 2 + 1 = 3.
    EXPECT_EQ(addExprs(mpq_class(2), mpq_class(1, 2), expr({{x, 1}, {z, 1}}, 1), expr({{y, 4}, {z, -4}}, 2)),
              expr({{x, 2}, {y, 2}}, 3));
}

TEST(LinearExpr, OrderingAndShape) {
    // Pairs by variable then coefficient, a proper prefix first, then the constants.
    EXPECT_LT(expr({{x, 1}}, 5), expr({{x, 2}}, 0));
    // The larger constant on the left does not matter: the constants are compared only when the
    // coefficients are the same, as in the last of these comparisons.
    EXPECT_LT(expr({{x, 1}}, 5), expr({{x, 1}, {y, 1}}, 0));
    EXPECT_LT(expr({{y, 1}}, 0), expr({{z, 1}}, 0));
    EXPECT_LT(expr({{x, 1}}, 0), expr({{x, 1}}, 1));
    // With no coefficients present, the shape can only come from the constant, and it is kept even
    // when that constant is zero.
    EXPECT_EQ(shapeOf(Sparse(std::vector<std::pair<V, mpq_class>>{}, syntax::ConstantTensor<mpq_class>({2, 3}, mpq_class(0)))), (syntax::TensorShape{2, 3}));
    EXPECT_EQ(hash(expr({{x, 1}}, 2)), hash(expr({{x, 1}}, 2)));
    // The same two numbers with their places swapped. A hash that mixed coefficients and constant
    // without regard to position would give equal results here.
    EXPECT_NE(hash(expr({{x, 1}}, 2)), hash(expr({{x, 2}}, 1)));
    // Later pairs win in the record constructor, whatever the order.
    EXPECT_EQ(expr({{y, 1}, {x, 1}, {x, 2}}, 0), expr({{x, 2}, {y, 1}}, 0));
    // Also when the pairs are already in order: a repeated variable is not kept twice.
    EXPECT_EQ(expr({{x, 1}, {x, 2}, {y, 1}}, 0).coefficients, (expr({{x, 2}, {y, 1}}, 0).coefficients));
    EXPECT_EQ(expr({{x, 1}, {x, 2}, {y, 1}}, 0).coefficients.size(), 2u);
}

TEST(LinearExpr, Constants) {
    const RationalTensor dense = syntax::fromVector<mpq_class>({2}, {mpq_class(1), mpq_class(2)});
    // Twice the tensor minus the tensor is the tensor again, element by element.
    EXPECT_EQ(addConstants(mpq_class(2), mpq_class(-1), dense, dense), dense);
    // A tensor without elements counts as zero, since it has no element that differs from 0.
    EXPECT_TRUE(isZero(syntax::fromVector<mpq_class>({0}, {})));
    EXPECT_TRUE(isZero(syntax::ConstantTensor<mpq_class>({3}, mpq_class(0))));
    EXPECT_FALSE(isZero(dense));
    EXPECT_EQ(extractRationalConstant(k(mpq_class(3, 4))), mpq_class(3, 4));
    // Anything but a scalar constant tensor, an explicit one of empty shape included.
    EXPECT_EQ(test::developerErrorText([&] { extractRationalConstant(dense); }),
              "Cannot extract constant from multi-dim tensor\n[1.0, 2.0]");
    EXPECT_EQ(test::developerErrorText([&] { extractRationalConstant(syntax::fromVector<mpq_class>({}, {})); }),
              "Cannot extract constant from multi-dim tensor\n[]");
    // Shapes that differ are an internal error of the tensor library, never truncated.
    EXPECT_THROW(addConstants(mpq_class(1), mpq_class(1), dense, syntax::fromVector<mpq_class>({1}, {mpq_class(1)})),
                 platform::DeveloperError);
}

// The 128-bit road of sums gives GMP's canonical rational: pixel-like doubles read exactly (53-bit
// parts), shared factors between the denominators that leave a reducible sum, zero sums, the ends
// of the 64-bit range, and operands past it (GMP's road).
TEST(LinearExpr, SumsOfRationalsAreGmpSums) {
    auto q = [](const char* text) { return mpq_class(text); };
    // For example 1/6 + 1/10 is 8/30 over the common denominator 30 and still has to be reduced to
    // 4/15. The largest 64-bit integer plus 1 has operands that fit in 64 bits and a sum that does
    // not.
    const std::vector<mpq_class> values = {
        q("0"), q("1"), q("-1"), q("1/100"), q("-1/100"), q("3/255"),
        mpq_class(0.7137254901960784), mpq_class(-0.0039215686274509665), q("1/6"), q("1/10"), q("7/15"),
        q("9223372036854775807"), q("-9223372036854775808"), q("1/9223372036854775807"),
        q("-9223372036854775807/9223372036854775806"), q("9223372036854775808"), q("1/18446744073709551616"),
        q("123456789012345678901234567890/7")};
    for (const mpq_class& a : values) {
        for (const mpq_class& b : values) {
            // The last argument selects subtraction. The loops take each ordered pair, a value
            // with itself included, so a - a covers the zero results and both operand orders are
            // checked.
            const mpq_class sum = sumOfRationals(a, b, false);
            const mpq_class difference = sumOfRationals(a, b, true);
            EXPECT_EQ(sum, mpq_class(a + b)) << a << " + " << b;
            EXPECT_EQ(difference, mpq_class(a - b)) << a << " - " << b;
            // Equal values in lowest terms have equal parts.
            EXPECT_EQ(sum.get_num(), mpq_class(a + b).get_num()) << a << " + " << b;
            EXPECT_EQ(sum.get_den(), mpq_class(a + b).get_den()) << a << " + " << b;
            EXPECT_EQ(difference.get_num(), mpq_class(a - b).get_num()) << a << " - " << b;
            EXPECT_EQ(difference.get_den(), mpq_class(a - b).get_den()) << a << " - " << b;
        }
    }
}

TEST(LinearExpr, FoldsRightNested) {
    // The flag is true only for the leftmost item of the expression. The callbacks mark it with
    // "!" or "*", which makes it visible in the folded text.
    auto constant = [](bool first, const RationalTensor& t) { return cat({first ? "k!" : "k", t.constantValue().get_str()}); };
    auto term = [](bool first, const std::pair<V, mpq_class>& t) {
        return cat({first ? "*" : "", name(t.first), t.second.get_str()});
    };
    auto join = [](const std::string& a, const std::string& b) { return cat({"(", a, " ", b, ")"}); };
    // The terms are joined from the right: z with the constant, then y, then x. The constant 0 is
    // not left out, so the innermost pair is always there when there are terms.
    EXPECT_EQ(linearExprToExpr(constant, term, join, expr({{x, 2}, {y, -1}, {z, 3}}, 0)), "(*x2 (y-1 (z3 k0)))");
    // Without terms the constant is itself the leftmost item, and join is not called.
    EXPECT_EQ(linearExprToExpr(constant, term, join, expr({}, 4)), "k!4");
}

TEST(LinearExpr, Printing) {
    struct Case {
        E e;
        std::string text;
    };
    // A coefficient of 1 or -1 shows only its sign, and a zero constant is left out when there are
    // terms. A nonzero constant on its own keeps its leading " + ". A zero coefficient is not
    // positive, so it is printed with a minus.
    const Case cases[] = {
        {expr({{x, 2}, {y, -1}, {z, mpq_class(1, 2)}}, 0), "2.0x - y + 0.5z"},
        {expr({{x, 2}, {y, -1}, {z, mpq_class(1, 2)}}, 3), "2.0x - y + 0.5z + 3"},
        {expr({{x, mpq_class(-3, 2)}, {y, 1}}, 0), "-1.5x + y"},
        {expr({}, 3), " + 3"},
        {expr({}, 0), "0"},
        {expr({{x, 0}, {y, 0}}, 0), "-0.0x - 0.0y"},
        {expr({{x, mpq_class(1, 20)}, {y, mpq_class(-10000000)}}, 0), "5.0e-2x - 1.0e7y"},
    };
    for (const Case& c : cases) EXPECT_EQ(txt(c.e), c.text);
    // Unlike the decimal printing above, show writes the exact rational, since -1/3 has no finite
    // decimal form.
    EXPECT_EQ(show(expr({{x, mpq_class(-1, 3)}}, 2)),
              "Sparse {coefficients = fromList [(TensorVariable (Lv {unLv = 0}),-1 % 3)], constantValue = "
              "ConstantTensor [] 2/1}");
}

platform::Json parse(const std::string& s) { return platform::parseJson(s); }

LinearExpr<V, mpq_class> rationalExpr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& c) {
    return Sparse(std::move(terms), c);
}

TEST(LinearExpr, Json) {
    auto writeRational = [](const mpq_class& q) { return platform::jsonRational(q); };
    // The coefficients are an array of pairs, each a bare level number and a rational, and not an
    // object with variables as keys.
    EXPECT_EQ(linearExprToJson(writeRational, rationalExpr({{x, 2}, {y, mpq_class(-1, 3)}}, 5)),
              parse(R"({"constantValue": {"numerator": 5, "denominator": 1}, "coefficients": [[0, {"numerator": 2, "denominator": 1}], [1, {"numerator": -1, "denominator": 3}]]})"));

    // Round trips: big numbers, empty coefficients, both tensor forms, zero entries.
    const mpq_class big(mpz_class(1) << 100, mpz_class(3));
    const E cases[] = {
        expr({{x, big}, {V(Lv(-7)), mpq_class(1, mpz_class(1) << 100)}}, big),
        expr({}, 0),
        Sparse(std::vector<std::pair<V, mpq_class>>{{y, 0}}, syntax::fromVector<mpq_class>({2, 1}, {mpq_class(1, 2), big})),
        Sparse(std::vector<std::pair<V, mpq_class>>{{x, 1}}, syntax::ConstantTensor<mpq_class>({4}, mpq_class(-3))),
    };
    for (const E& e : cases) {
        platform::Json j = toJson(e);
        EXPECT_EQ(tensorLinearExprFromJson(platform::JsonCursor(j)), e);
        // The second round trip also goes through text, so it checks that writing and parsing keep
        // the large numbers exact.
        EXPECT_EQ(tensorLinearExprFromJson(platform::JsonCursor(parse(platform::writeJson(j)))), e);
    }
}

TEST(LinearExpr, JsonDecoding) {
    // Each document gets the scalar constant 1, so each successful read below expects that
    // constant. The extra text is placed after it, inside the same object.
    auto read = [](const std::string& coefficients, const std::string& extra = "") {
        platform::Json j = parse(cat({R"({"coefficients": )", coefficients,
                                      R"(, "constantValue": {"tag": "ConstantTensor", "contents": [[], {"numerator": 1, "denominator": 1}]})",
                                      extra, "}"}));
        return tensorLinearExprFromJson(platform::JsonCursor(j));
    };
    auto failure = [&](const std::string& coefficients) -> std::string {
        try {
            read(coefficients);
        } catch (const platform::JsonError& e) {
            return e.what();
        }
        // This marker means that decoding succeeded. Only JsonError is caught above; another
        // exception type would escape and fail the test.
        return "<read>";
    };
    const std::string half = R"({"numerator": 1, "denominator": 2})";
    const std::string third = R"({"numerator": 1, "denominator": 3})";
    EXPECT_EQ(read("[]"), expr({}, 1));
    // A repeated level is accepted and the later pair wins, as in the constructor.
    EXPECT_EQ(read(cat({"[[0, ", half, "], [0, ", third, "]]"})), expr({{x, mpq_class(1, 3)}}, 1));
    EXPECT_EQ(read(cat({"[[1, ", half, "], [0, ", third, "]]"})), expr({{x, mpq_class(1, 3)}, {y, mpq_class(1, 2)}}, 1));
    // Three tolerances at once: the level 2.0 counts as the integer 2, the fraction 2/4 is reduced
    // to 1/2, and the unknown key is ignored.
    EXPECT_EQ(read(R"([[2.0, {"numerator": 2, "denominator": 4}]])", R"(, "tag": 1)"), expr({{z, mpq_class(1, 2)}}, 1));
    // This is the largest level a signed 64-bit integer can hold. The next integer is among the
    // rejected inputs below.
    EXPECT_EQ(read(cat({"[[9223372036854775807, ", half, "]]"})),
              expr({{V(Lv(9223372036854775807LL)), mpq_class(1, 2)}}, 1));
    const std::string million(1000000, '7');
    EXPECT_EQ(read(cat({R"([[0, {"numerator": )", million, R"(, "denominator": 1}]])"})).coefficients[0].second,
              mpq_class(mpz_class(million)));

    // The inputs fail for different reasons: levels that are no 64-bit integer, pairs of the wrong
    // length, coefficients that are no array, a zero denominator, and a plain decimal where a
    // fraction object is needed.
    for (const std::string& bad : std::vector<std::string>{
             cat({"[[\"0\", ", half, "]]"}), cat({"[[0.5, ", half, "]]"}), cat({"[[9223372036854775808, ", half, "]]"}),
             cat({"[[1e999999999, ", half, "]]"}), "[[0]]", cat({"[[0, ", half, ", 1]]"}), "{\"0\": 1}", "null",
             R"([[0, {"numerator": 1, "denominator": 0}]])", "[[0, 0.5]]"}) {
        EXPECT_NE(failure(bad), "<read>") << bad;
    }
    EXPECT_EQ(failure("[[0]]"), "Error in $.coefficients[0]: expected a pair of 2 elements, but encountered an array of length 1");
    try {
        tensorLinearExprFromJson(platform::JsonCursor(parse(R"({"coefficients": []})")));
        // Reached only when the decoder accepts a document without its constant. The check in the
        // handler uses reason(), which carries no path, whereas what() above starts with the place
        // of the error.
        ADD_FAILURE();
    } catch (const platform::JsonError& e) {
        EXPECT_EQ(e.reason(), "parsing Quorlan.Data.Code.LinearExpr.LinearExpr(Sparse) failed, key \"constantValue\" not found");
    }
}

}  // namespace
}  // namespace quorlan
