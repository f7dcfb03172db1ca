// Compiling comparisons of rational tensors into linear expressions: the linear forms, the
// refusals with their reasons, and the failures that pass through.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "Compile/Rational/LinearExpr.hpp"
#include "Data/AssertionRelation.hpp"
#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {
namespace {

namespace s = syntax;
using SV = StdValue;
using V = TensorVariable;
using E = TensorLinearExpr;
using Result = std::variant<LinearityError, std::pair<E, E>>;

const Arg<SV> dimsArg = s::implicit1(SV::VBoundVar(Lv(9), {}));
SV var(std::int64_t level) { return SV::VBoundVar(Lv(level), {}); }
SV lit(const s::Tensor<mpq_class>& t) { return fromRatTensorValue(VRatTensorLiteral{t}); }
SV scalar(const mpq_class& q) { return lit(s::ZeroDimTensor(q)); }
SV neg(SV a) { return fromRatTensorValue(VNegRatTensor{TensorOp1Args<SV>{dimsArg, std::move(a)}}); }
TensorOp2Args<SV> two(SV a, SV b) { return TensorOp2Args<SV>{dimsArg, std::move(a), std::move(b)}; }
SV add(SV a, SV b) { return fromRatTensorValue(VAddRatTensor{two(std::move(a), std::move(b))}); }
SV sub(SV a, SV b) { return fromRatTensorValue(VSubRatTensor{two(std::move(a), std::move(b))}); }
SV mul(SV a, SV b) { return fromRatTensorValue(VMulRatTensor{two(std::move(a), std::move(b))}); }
SV div(SV a, SV b) { return fromRatTensorValue(VDivRatTensor{two(std::move(a), std::move(b))}); }
SV max(SV a, SV b) { return fromRatTensorValue(VMaxRatTensor{two(std::move(a), std::move(b))}); }
SV cond(SV a, SV b) {
    return fromRatTensorValue(VIfRatTensor{IfArgs<SV>{s::implicit1(var(8)), var(7), std::move(a), std::move(b)}});
}

// Levels 0, 1, 2 are the variables x, y, z, resolved to tensor variables 10, 11, 12.
const V x{Lv(10)}, y{Lv(11)};
const std::function<V(Lv)> resolve = [](Lv l) { return V(Lv(l.unLv + 10)); };

Result compile(const SV& lhs, const SV& rhs = scalar(0), const s::TensorShape& dims = {}) {
    return compileLinearRelation<V>(resolve, dims, lhs, rhs);
}
E lhsOf(const Result& r) { return std::get<std::pair<E, E>>(r).first; }
E expr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& c) { return Sparse(std::move(terms), s::ZeroDimTensor(c)); }

TEST(CompileLinearRelation, LinearForms) {
    const SV two = scalar(2);
    const auto sides = std::get<std::pair<E, E>>(compile(var(0), scalar(1), {2}));
    EXPECT_EQ(sides.first, (E{{{x, 1}}, s::ConstantTensor<mpq_class>({2}, 0)}));
    EXPECT_EQ(sides.second, expr({}, 1));
    struct Case {
        const char* name;
        SV value;
        E expected;
    };
    const std::vector<Case> cases = {
        {"k * x", mul(two, var(0)), expr({{x, 2}}, 0)},
        {"x * k", mul(var(0), two), expr({{x, 2}}, 0)},
        {"x / k", div(var(0), two), expr({{x, mpq_class(1, 2)}}, 0)},
        {"-(x - y)", neg(sub(var(0), var(1))), expr({{x, -1}, {y, 1}}, 0)},
        {"x + y + 3", add(add(var(0), var(1)), scalar(3)), expr({{x, 1}, {y, 1}}, 3)},
        {"k / k", div(scalar(3), two), expr({}, mpq_class(3, 2))},
    };
    for (const Case& c : cases) EXPECT_EQ(lhsOf(compile(c.value)), c.expected) << c.name;

    // 0 * x keeps a zero entry; the driver's l - r then drops it.
    const E zeroTimes = lhsOf(compile(mul(scalar(0), var(0))));
    EXPECT_EQ(zeroTimes, expr({{x, 0}}, 0));
    EXPECT_TRUE(addExprs(mpq_class(1), mpq_class(-1), zeroTimes, expr({}, 1)).coefficients.empty());
}

TEST(CompileLinearRelation, Refusals) {
    const SV dense = lit(s::fromVector<mpq_class>({1}, {mpq_class(2)}));
    const SV vector = lit(s::ConstantTensor<mpq_class>({2}, 2));
    const SV maximum = max(var(0), var(1));
    const SV conditional = cond(var(0), var(1));
    auto kind = [](const Result& r) { return std::get<LinearityError>(r).index(); };
    auto carried = [](const Result& r) {
        return std::visit(platform::Overloaded{[](const NonLinearity&) { return std::string("-"); },
                                               [](const UnexpectedExpr& e) { return showValue(e.value); },
                                               [](const UnreducedExpr& e) { return showValue(e.value); }},
                          std::get<LinearityError>(r));
    };
    struct Case {
        const char* name;
        SV value;
        std::size_t kind;  // NonLinearity, UnexpectedExpr, UnreducedExpr
        std::string carried;
    };
    const std::vector<Case> cases = {
        {"k / x", div(scalar(2), var(0)), 0, "-"},
        {"x * y", mul(var(0), var(1)), 0, "-"},
        {"x * dense one-element constant", mul(var(0), dense), 0, "-"},
        {"x * non-scalar constant", mul(var(0), vector), 0, "-"},
        {"x / y", div(var(0), var(1)), 0, "-"},
        // The sub-value of the offending form, not the whole side.
        {"x + max", add(var(0), maximum), 1, showValue(maximum)},
        {"x - if", sub(var(0), conditional), 2, showValue(conditional)},
        // The left operand's failure wins.
        {"max * (x * y)", mul(maximum, mul(var(0), var(1))), 1, showValue(maximum)},
    };
    for (const Case& c : cases) {
        const Result r = compile(c.value);
        EXPECT_EQ(kind(r), c.kind) << c.name;
        EXPECT_EQ(carried(r), c.carried) << c.name;
    }

    // When the left side fails the right side is never looked at: here it would not even resolve.
    const std::function<V(Lv)> refuseLevel5 = [](Lv l) -> V {
        if (l.unLv == 5) throw std::runtime_error("resolver failure");
        return V(l);
    };
    EXPECT_EQ(compileLinearRelation<V>(refuseLevel5, {}, mul(var(0), var(1)), var(5)).index(), 0u);
    // The resolver's own failure passes through unchanged.
    EXPECT_THROW(compileLinearRelation<V>(refuseLevel5, {}, var(0), var(5)), std::runtime_error);
}

TEST(CompileLinearRelation, FailuresThatPassThrough) {
    try {
        compile(div(var(0), scalar(0)));
        ADD_FAILURE() << "no error";
    } catch (const ArithmeticError& e) {
        EXPECT_EQ(std::string(e.what()), "Arithmetic error: division by zero");
    }
    const std::string illTyped = test::developerErrorText([] { compile(SV::VUniverse(UniverseLevel(0))); });
    EXPECT_EQ(illTyped.rfind("ill-typed RatTensor expression:", 0), 0u) << illTyped;
}

TEST(CompileLinearRelation, DeepSums) {
    SV deep = var(0);
    for (int i = 0; i < 1000; ++i) deep = add(deep, scalar(1));
    test::onDeepStack([&] { EXPECT_EQ(lhsOf(compile(deep)), expr({{x, 1}}, 1000)); });
}

// A side that shares its sub-values (v + v, then that sum added to itself, ...) has 2^n
// occurrences of x in n nodes: it must be compiled per node, small sides included, and a failure
// deep inside it is still the one reported.
TEST(CompileLinearRelation, SharedSides) {
    for (int depth : {1, 3, 60}) {
        SV shared = var(0);
        for (int i = 0; i < depth; ++i) shared = add(shared, shared);
        mpq_class coefficient(1);
        coefficient <<= static_cast<mp_bitcnt_t>(depth);
        EXPECT_EQ(lhsOf(compile(sub(shared, scalar(1)))), expr({{x, coefficient}}, -1)) << depth;

        SV failing = mul(var(0), var(1));
        for (int i = 0; i < depth; ++i) failing = add(failing, failing);
        EXPECT_EQ(std::get<LinearityError>(compile(add(var(0), failing))).index(), 0u) << depth;
    }
}

}  // namespace
}  // namespace quorlan
