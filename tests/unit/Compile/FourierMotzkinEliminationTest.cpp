// Fourier-Motzkin elimination and the choice of a value from the recorded bounds.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Compile/FourierMotzkinElimination.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {
namespace {

using syntax::ZeroDimTensor;
using E = TensorLinearExpr;
using V = TensorVariable;
using B = Bound<V, RationalTensor>;
using Assignment = std::map<V, RationalTensor>;
constexpr auto Strict = InequalityRelation::Strict;
constexpr auto NonStrict = InequalityRelation::NonStrict;

// The variable to eliminate is x in each test; the other three are the ones that remain in the
// bounds.
const V x{Lv(0)}, a{Lv(1)}, b{Lv(2)}, c{Lv(3)};

RationalTensor k(const mpq_class& q) { return ZeroDimTensor(q); }
E expr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& constant) { return Sparse(std::move(terms), k(constant)); }
// A relation compares its whole linear expression with zero: Strict means expression < 0,
// NonStrict means expression <= 0. Thus x <= b is written x - b <= 0.
B rel(InequalityRelation r, std::vector<std::pair<V, mpq_class>> terms, const mpq_class& constant) {
    return B{r, expr(std::move(terms), constant)};
}

TEST(FourierMotzkin, Elimination) {
    // x >= a (-x + a <= 0), x >= 1 (strict), x <= b, x <= 2, x < c, and one relation without x.
    const B l1 = rel(NonStrict, {{x, -1}, {a, 1}}, 0);
    // -2x + 2 < 0 is divided by the size of the coefficient, so the recorded lower bound is the
    // constant 1 and not 2.
    const B l2 = rel(Strict, {{x, -2}}, 2);
    const B u1 = rel(NonStrict, {{x, 1}, {b, -1}}, 0);
    // Likewise 3x - 6 <= 0 becomes the upper bound 2.
    const B u2 = rel(NonStrict, {{x, 3}}, -6);
    const B u3 = rel(Strict, {{x, 1}, {c, -1}}, 0);
    const B other = rel(NonStrict, {{a, 1}, {b, 1}}, 5);
    // Lower bounds, upper bounds and the unrelated relation are interleaved on purpose: each group
    // must keep its input order. Each lower bound is paired with each upper one as lower - upper,
    // strict when either side is. Lower 1 (strict) with upper 2 gives -1 < 0, which is kept
    // although it holds trivially.
    auto [bounds, out] = fourierMotzkinElimination(x, std::vector<B>{l1, u1, other, l2, u2, u3});
    EXPECT_EQ(bounds.lowerBounds, (std::vector<B>{rel(NonStrict, {{a, 1}}, 0), rel(Strict, {}, 1)}));
    EXPECT_EQ(bounds.upperBounds,
              (std::vector<B>{rel(NonStrict, {{b, 1}}, 0), rel(NonStrict, {}, 2), rel(Strict, {{c, 1}}, 0)}));
    // Six combinations, the first lower bound's three first, then the untouched relation.
    EXPECT_EQ(out, (std::vector<B>{rel(NonStrict, {{a, 1}, {b, -1}}, 0), rel(NonStrict, {{a, 1}}, -2),
                                   rel(Strict, {{a, 1}, {c, -1}}, 0), rel(Strict, {{b, -1}}, 1),
                                   rel(Strict, {}, -1), rel(Strict, {{c, -1}}, 1), other}));

    // One-sided or absent bounds: only the untouched relations, nothing decided or removed.
    auto [onlyLower, rest] = fourierMotzkinElimination(x, std::vector<B>{l1, other, l2});
    // With no upper bound there is nothing to pair, but both lower bounds must still be recorded,
    // because the value of x is later rebuilt from them.
    EXPECT_EQ(onlyLower.lowerBounds.size(), 2u);
    EXPECT_TRUE(onlyLower.upperBounds.empty());
    EXPECT_EQ(rest, std::vector<B>{other});
    auto [none, same] = fourierMotzkinElimination(x, std::vector<B>{other});
    EXPECT_EQ(none, TensorBounds{});
    EXPECT_EQ(same, std::vector<B>{other});

    // An explicit zero coefficient of x is passed through unchanged, after the combinations.
    const B zero = rel(NonStrict, {{x, 0}, {a, 1}}, 0);
    // The relation with the zero coefficient comes first in the input and last in the output. It
    // bounds x on neither side, so treating it as a bound would mean dividing by zero.
    auto [zb, zout] = fourierMotzkinElimination(x, std::vector<B>{zero, l1, u1});
    EXPECT_EQ(zout, (std::vector<B>{rel(NonStrict, {{a, 1}, {b, -1}}, 0), zero}));
}

TEST(FourierMotzkin, Reconstruction) {
    auto bound = [](InequalityRelation r, int v) { return B{r, expr({}, v)}; };
    // std::get throws if the result holds a variable instead of a tensor, so this helper suits
    // only bounds whose variables are all assigned.
    auto value = [](const TensorBounds& bs, const Assignment& as = {}) {
        return extractRationalConstant(std::get<RationalTensor>(reconstructFourierMotzkinVariableValue(bs, as)));
    };
    struct Case {
        std::vector<B> lower, upper;
        mpq_class expected;
    };
    // With no bounds the value is 0. With one side only, it is the tightest bound moved by one:
    // lower bounds 1 and 3 give 3 + 1 = 4, upper bounds 5 and 2 give 2 - 1 = 1. With both it is
    // the midpoint, so 1 and 2 give 3/2, and equal non-strict bounds give the point itself.
    const std::vector<Case> cases = {
        {{}, {}, 0},
        {{bound(NonStrict, 1), bound(Strict, 3)}, {}, 4},
        {{}, {bound(NonStrict, 5), bound(Strict, 2)}, 1},
        {{bound(NonStrict, 1)}, {bound(Strict, 2)}, mpq_class(3, 2)},
        {{bound(NonStrict, 2)}, {bound(NonStrict, 2)}, 2},
        {{bound(NonStrict, -7), bound(NonStrict, 2)}, {bound(NonStrict, 9), bound(NonStrict, 2)}, 2},
    };
    for (const Case& t : cases) EXPECT_EQ(value(TensorBounds{t.lower, t.upper}), t.expected);

    // A single point with a strict side leaves no room, whichever side and order.
    const std::string failure = "Fourier-Motzkin reconstruction failed. This isn't supposed to be possible...";
    // In the third and fourth entries a strict and a non-strict bound share the value 2; the
    // strict one must count as tighter wherever it stands in the list. The last entry has its
    // lower bound above its upper one.
    for (const TensorBounds& bs : {TensorBounds{{bound(Strict, 2)}, {bound(NonStrict, 2)}},
                                   TensorBounds{{bound(NonStrict, 2)}, {bound(Strict, 2)}},
                                   TensorBounds{{bound(NonStrict, 2), bound(Strict, 2)}, {bound(NonStrict, 2)}},
                                   TensorBounds{{bound(Strict, 2), bound(NonStrict, 2)}, {bound(NonStrict, 2)}},
                                   TensorBounds{{bound(NonStrict, 3)}, {bound(NonStrict, 2)}}}) {
        EXPECT_EQ(test::developerErrorText([&] { value(bs); }), failure);
    }

    // Bounds under an assignment; a missing variable is reported, lower bounds first.
    const TensorBounds withVars{{B{NonStrict, expr({{a, 2}}, 0)}}, {B{Strict, expr({{b, 1}}, 1)}}};
    // With a = 1 the lower bound is 2 * 1 = 2, with b = 3 the upper bound is 3 + 1 = 4, and the
    // midpoint is 3.
    EXPECT_EQ(value(withVars, {{a, k(1)}, {b, k(3)}}), 3);
    EXPECT_EQ(std::get<V>(reconstructFourierMotzkinVariableValue(withVars, {})), a);
    EXPECT_EQ(std::get<V>(reconstructFourierMotzkinVariableValue(withVars, {{a, k(1)}})), b);
    // A bound whose value is not a scalar.
    const TensorBounds tensorBound{{B{NonStrict, E{{}, syntax::ConstantTensor<mpq_class>({2}, 1)}}}, {}};
    EXPECT_EQ(test::developerErrorText([&] { value(tensorBound); }).rfind("Cannot extract constant from multi-dim tensor", 0),
              0u);
}

// Random systems: whenever the other variables satisfy the eliminated system, the rebuilt value of x
// satisfies every original relation.
TEST(FourierMotzkin, ReconstructedValuesSatisfyTheInput) {
    // The seed is fixed and also printed in the trace with the round, so a failing system can be
    // generated again with the same standard library.
    const unsigned seed = 20261216;
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // A small rational n / d in canonical form.
    auto ratio = [&](int lo, int hi, int maxDen) {
        // Building an mpq_class from two integers does not reduce it, and GMP arithmetic expects
        // reduced operands: 4 / 2 has to become 2 / 1 first.
        mpq_class q(pick(lo, hi), pick(1, maxDen));
        q.canonicalize();
        return q;
    };
    // Needs a value in the assignment for each variable of the relation; otherwise evaluateExpr
    // yields a variable and std::get throws.
    auto holds = [](const B& r, const Assignment& as) {
        const mpq_class v = extractRationalConstant(std::get<RationalTensor>(evaluateExpr(r.linearExpr, as)));
        return r.relation == Strict ? v < 0 : v <= 0;
    };
    const std::vector<V> others{a, b, c};
    int reconstructed = 0;
    for (int round = 0; round < 3000; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        // A point p; half of the systems are built to hold at p.
        Assignment p{{x, k(ratio(-6, 6, 3))}};
        for (V v : others) p.insert_or_assign(v, k(ratio(-6, 6, 3)));
        const bool satisfiable = pick(0, 1) == 1;
        std::vector<B> system;
        for (int n = pick(1, 6); n > 0; --n) {
            std::vector<std::pair<V, mpq_class>> terms;
            for (V v : {x, a, b, c}) {
                const int coefficient = pick(-3, 3);
                // Zero coefficients are dropped, so some relations do not mention x and some have
                // no variables at all, which exercises the pass-through path too.
                if (coefficient != 0) terms.emplace_back(v, coefficient);
            }
            const InequalityRelation r = pick(0, 1) ? Strict : NonStrict;
            mpq_class constant = ratio(-8, 8, 4);
            if (satisfiable) {
                // Evaluates the terms at p with constant 0, before the terms are moved into the
                // relation below.
                const mpq_class atP = extractRationalConstant(std::get<RationalTensor>(evaluateExpr(expr(terms, 0), p)));
                // The constant is chosen so that the relation's value at p is minus a slack. With
                // terms worth 5 and slack 1/2 it is -11/2, leaving -1/2. For Strict the slack is
                // at least 1/2, since a value of 0 would break the relation; for NonStrict it may
                // be 0.
                constant = -atP - (r == Strict ? ratio(1, 4, 2) : ratio(0, 4, 2));
            }
            system.push_back(B{r, expr(std::move(terms), constant)});
        }
        auto [bounds, remaining] = fourierMotzkinElimination(x, system);
        for (const B& r : remaining) ASSERT_FALSE(containsVariable(r, x));

        std::vector<Assignment> candidates;
        if (satisfiable) {
            // p without x must satisfy the eliminated system, because that system follows from the
            // original one. It is pushed first, and the check further down relies on that
            // position.
            Assignment kept = p;
            kept.erase(x);
            candidates.push_back(kept);
        }
        for (int tries = 0; tries < 3; ++tries) {
            Assignment random;
            for (V v : others) random.insert_or_assign(v, k(ratio(-6, 6, 3)));
            candidates.push_back(random);
        }
        for (const Assignment& kept : candidates) {
            bool fits = true;
            for (const B& r : remaining) fits = fits && holds(r, kept);
            if (!fits) {
                // Compares addresses to recognise p's own candidate, so the loop has to iterate by
                // reference. Random candidates may fail the remaining relations and are then
                // skipped.
                ASSERT_FALSE(satisfiable && &kept == &candidates.front()) << "p's other values fail the result";
                continue;
            }
            Assignment full = kept;
            full.insert_or_assign(x, std::get<RationalTensor>(reconstructFourierMotzkinVariableValue(bounds, kept)));
            // Checked against the original system and not the remaining one, since only the
            // original relations constrain x.
            for (const B& r : system) ASSERT_TRUE(holds(r, full));
            ++reconstructed;
        }
    }
    // Guards against an empty success: if nearly all candidates were skipped, the assertions above
    // would hardly run.
    EXPECT_GT(reconstructed, 1000);
}

}  // namespace
}  // namespace quorlan
