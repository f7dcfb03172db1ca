// Query variables, the number printer of query files and assignments of the user's variables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/QuantifiedVariable.hpp"
#include "Data/QuantifiedVariableInfo.hpp"
#include "Platform/Json.hpp"

namespace quorlan {
namespace {

using syntax::Tensor;

// Checks the variables of queries, the decimal printer for rationals, and the assignments that
// pair variable names with tensors. The kinds of variable all wrap a level, and the first test
// follows that level through conversion, printing, ranges, values and JSON. The printer is then
// tested alone on exact rationals before the last test relies on it inside printed assignments,
// which are also written to JSON and read back.
TEST(QueryVariable, KindsAndForms) {
    const UserVariable u(Lv(3));
    const NetworkIOVariable n(Lv(3));
    EXPECT_EQ(toTensorVar(u), toTensorVar(n));
    EXPECT_EQ(toLv(u), toLv(n));
    // Levels 2 and 10 tell numeric order from text order, in which "10" would come first.
    EXPECT_LT(TensorVariable(Lv(2)), TensorVariable(Lv(10)));
    EXPECT_EQ(show(TensorVariable(Lv(3))), "TensorVariable (Lv {unLv = 3})");
    EXPECT_EQ(show(u, 11), "(UserVariable (Lv {unLv = 3}))");
    EXPECT_EQ(show(n), "NetworkIOVariable (Lv {unLv = 3})");
    EXPECT_EQ(enumFromTo(TensorVariable(Lv(4)), TensorVariable(Lv(6))),
              (std::vector<TensorVariable>{TensorVariable(Lv(4)), TensorVariable(Lv(5)), TensorVariable(Lv(6))}));
    // Both ends of a range are included, so only a start above the end gives an empty one.
    EXPECT_TRUE(enumFromTo(TensorVariable(Lv(4)), TensorVariable(Lv(3))).empty());
    EXPECT_EQ(succ(TensorVariable(Lv(1))), TensorVariable(Lv(2)));
    EXPECT_EQ(std::hash<TensorVariable>{}(TensorVariable(Lv(1))), std::hash<TensorVariable>{}(TensorVariable(Lv(1))));

    const Value<Builtin> v = variableValue<Builtin>(u);
    ASSERT_NE(v.asVBoundVar(), nullptr);
    EXPECT_EQ(v.asVBoundVar()->level, Lv(3));
    EXPECT_TRUE(v.asVBoundVar()->spine.empty());

    platform::Json j = variableToJson(NetworkIOElementVariable(Lv(-4)));
    EXPECT_EQ(variableFromJson<NetworkIOElementVariable>(platform::JsonCursor(j)), NetworkIOElementVariable(Lv(-4)));
}

TEST(QueryVariable, RationalsAsFloats) {
    struct Case {
        mpq_class value;
        std::string text;
    };
    // Each fraction is already in lowest terms with a positive denominator, as GMP's two-argument
    // constructor does not reduce it. The cases cover a repeating fraction cut at sixteen digits,
    // whole numbers that keep ".0", and large and small values written without an exponent.
    const Case cases[] = {
        {mpq_class(1, 3), "0.3333333333333333"}, {mpq_class(-2), "-2.0"},   {mpq_class(0), "0.0"},
        {mpq_class(1, 2), "0.5"},                {mpq_class(-1, 8), "-0.125"}, {mpq_class(1, 10), "0.1"},
        {mpq_class(10000000), "10000000.0"},     {mpq_class(1, 10000000), "0.0000001"},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::layoutAsText(prettyRationalAsFloat(c.value)), c.text);
}

TEST(QueryVariable, Assignments) {
    auto tensor = [](std::vector<mpq_class> xs) {
        // The length is read before `xs` is moved from; it becomes the tensor's single dimension.
        const auto n = static_cast<std::int64_t>(xs.size());
        return syntax::fromVector<mpq_class>({n}, std::move(xs));
    };
    const UserVariableAssignment one{{{"x", tensor({mpq_class(1, 2), mpq_class(2)})}}};
    // A one-element vector prints with brackets, a zero-dimensional tensor as a bare number.
    const UserVariableAssignment two{{{"x", tensor({mpq_class(1)})}, {"y", syntax::ZeroDimTensor(mpq_class(-3))}}};
    EXPECT_EQ(platform::layoutAsText(pretty(one)), "(x, [0.5, 2.0])");
    EXPECT_EQ(platform::layoutAsText(pretty(two)), "(x, [1.0])\n(y, -3.0)");
    EXPECT_EQ(platform::layoutAsText(pretty(UserVariableAssignment{})), "");
    // Within a list the assignments are joined by commas, whereas the variables of one assignment
    // printed alone go on separate lines.
    EXPECT_EQ(platform::layoutAsText(pretty(std::vector<UserVariableAssignment>{one, one})),
              "[(x, [0.5, 2.0]), (x, [0.5, 2.0])]");

    for (const UserVariableAssignment& a : {one, two, UserVariableAssignment{}}) {
        platform::Json j = toJson(a);
        EXPECT_EQ(userVariableAssignmentFromJson(platform::JsonCursor(j)).assignments, a.assignments);
    }
    EXPECT_EQ(toJson(UserVariableAssignment{}), platform::parseJson("[]"));
    // In turn: a number where the name belongs, a pair without its tensor, and an object instead
    // of the outer array.
    for (const char* bad : {R"([[1, {"tag": "ConstantTensor", "contents": [[], {"numerator": 1, "denominator": 1}]}]])",
                            R"([["x"]])", R"({"x": 1})"}) {
        platform::Json j = platform::parseJson(bad);
        EXPECT_THROW(userVariableAssignmentFromJson(platform::JsonCursor(j)), platform::JsonError) << bad;
    }
}

}  // namespace
}  // namespace quorlan
