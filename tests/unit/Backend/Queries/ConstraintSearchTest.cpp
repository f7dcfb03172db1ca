// The search for what the assertions say about one variable: grouping in disjunctions, the
// short-circuit and the product in conjunctions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Queries/ConstraintSearch.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Rational.hpp"

namespace quorlan {
namespace {

using V = TensorVariable;
using E = TensorLinearExpr;
// Each level is the variable's position in the letters that name() indexes, so the two orders must
// stay in step. The classifier below searches for x, and the other five only appear beside it.
const V x{Lv(0)}, y{Lv(1)}, z{Lv(2)}, a{Lv(3)}, b{Lv(4)}, c{Lv(5)};

E expr(std::vector<std::pair<V, mpq_class>> terms, const mpq_class& k) {
    return Sparse(std::move(terms), syntax::ZeroDimTensor(k));
}
// The assertion reads terms + k, related to zero: atom(OLt, {{x, 2}}, 1) is 2x + 1 < 0. A bound
// moved to the left therefore enters with its sign changed, as le and eqK do with -k.
AssertionExpr atom(Relation r, std::vector<std::pair<V, mpq_class>> terms, const mpq_class& k = 0) {
    return Query(TensorAssertion{r, expr(std::move(terms), k)});
}
// v <= k, v >= k, v = w as assertions over zero.
AssertionExpr le(V v, const mpq_class& k) { return atom(Relation::OLe, {{v, 1}}, -k); }
// There is no greater-than relation in use here, so the whole inequality is negated: ge(x, 2) is
// stored and printed as -x + 2 <= 0.
AssertionExpr ge(V v, const mpq_class& k) { return atom(Relation::OLe, {{v, -1}}, k); }
AssertionExpr eq(V v, V w) { return atom(Relation::OEq, {{v, 1}, {w, -1}}); }
AssertionExpr eqK(V v, const mpq_class& k) { return atom(Relation::OEq, {{v, 1}}, -k); }
AssertionExpr conj(std::vector<AssertionExpr> xs) { return Conjunct(conjunctAllOf(std::move(xs))); }
AssertionExpr disj(std::vector<AssertionExpr> xs) { return Disjunct(disjunctAllOf(std::move(xs))); }

std::string name(V v) { return std::string(1, "xyzabc"[v.level.unLv]); }
std::string text(const E& e) {
    return platform::layoutAsText(prettyLinearExpr([](V v) { return platform::text(name(v)); },
                                                   [](const RationalTensor& t) { return platform::text(t.constantValue().get_str()); }, e));
}
std::string text(const AssertionExpr& e) {
    using K = AssertionExpr::Kind;
    switch (e.kind()) {
        case K::Query: {
            // Indexed by the numeric value of the relation, so the enumerators must run equality,
            // less-or-equal, less-than from zero; reordering them would print wrong signs.
            const char* r[] = {" = 0", " <= 0", " < 0"};
            return text(e.atom().linearExpr) + r[static_cast<int>(e.atom().relation)];
        }
        case K::Conjunct:
        case K::Disjunct: {
            const bool isAnd = e.kind() == K::Conjunct;
            std::string out = isAnd ? "and[" : "or[";
            bool first = true;
            for (const AssertionExpr& m : isAnd ? e.conjuncts().unConjunctAll : e.disjuncts().unDisjunctAll) {
                out += (first ? "" : ", ") + text(m);
                first = false;
            }
            return out + "]";
        }
    }
    return "?";
}
// "eq <e> | <remainder>" or "ineq [<e> <r>, ...] | <remainder>".
std::string text(const ConstraintAlternative& alt) {
    std::string out;
    if (const auto* e = std::get_if<SingleEquality>(&alt.first)) {
        out = "eq " + text(e->equality.linearExpr);
    } else {
        out = "ineq [";
        bool first = true;
        for (const auto& i : std::get<Inequalities>(alt.first).inequalities) {
            out += (first ? "" : ", ") + text(i.linearExpr) + (i.relation == InequalityRelation::Strict ? " < 0" : " <= 0");
            first = false;
        }
        out += "]";
    }
    const auto& r = alt.second;
    // A trivial remainder has no payload to print, so its truth value is written instead; True
    // means the alternative leaves nothing else to satisfy.
    return out + " | " + (r.isTrivial() ? (r.trivialValue() ? "True" : "False") : text(r.payload()));
}

// The elimination classifier for x, recording which atoms it was asked about.
struct Classifier {
    std::vector<std::string> seen;
    // Atoms without x give no value, which the search answers by moving them to the remainder. An
    // atom with x becomes one equality or one inequality holding its whole expression, with a
    // remainder of True.
    std::optional<ConstraintAlternative> operator()(const TensorAssertion& a) {
        // Recorded before the test for x, so that the list also shows which atoms without x the
        // search visited and which it skipped after an equality.
        seen.push_back(text(Query(a)));
        if (!containsVariable(a.linearExpr, x)) return std::nullopt;
        switch (a.relation) {
            case Relation::OEq: return ConstraintAlternative{SingleEquality{{std::monostate{}, a.linearExpr}}, Trivial<AssertionExpr>(true)};
            case Relation::OLe:
                return ConstraintAlternative{Inequalities{{{InequalityRelation::NonStrict, a.linearExpr}}}, Trivial<AssertionExpr>(true)};
            case Relation::OLt: break;
        }
        return ConstraintAlternative{Inequalities{{{InequalityRelation::Strict, a.linearExpr}}}, Trivial<AssertionExpr>(true)};
    }
};

TEST(ConstraintSearch, Cases) {
    struct Case {
        const char* name;
        AssertionExpr input;
        std::vector<std::string> expected;
        std::vector<std::string> classified;  // empty: not checked
    };
    // Three rules to follow in the rows. A conjunct that is an equality on x ends the search of
    // its conjunction: x = 1 followed by x <= 2 classifies one atom and passes the other on
    // unread. Without equalities, two disjunctions of two inequalities multiply to 2 * 2 = 4
    // alternatives. Equal constraints from different disjuncts merge, and their remainders are
    // joined by or.
    const std::vector<Case> cases = {
        {"a single atom", atom(Relation::OLt, {{x, 2}}, 1), {"ineq [2.0x + 1 < 0] | True"}, {}},
        {"an equality first short-circuits", conj({eqK(x, 1), le(x, 2)}), {"eq x + -1 | x + -2 <= 0"}, {"x + -1 = 0"}},
        {"an equality after an inequality", conj({le(x, 2), eqK(x, 1)}), {"eq x + -1 | x + -2 <= 0"}, {}},
        {"the first of two equalities", conj({eq(x, a), eq(x, b)}), {"eq x - a | x - b = 0"}, {"x - a = 0"}},
        {"the first of two equalities after an inequality", conj({le(x, 0), eq(x, a), eq(x, b)}),
         {"eq x - a | and[x <= 0, x - b = 0]"}, {}},
        {"E1 dropped when the next conjunct has only an equality", conj({disj({eq(x, a), le(x, 0)}), eq(x, b)}),
         {"eq x - b | or[x - a = 0, x <= 0]"}, {}},
        {"equalities in different disjuncts", disj({eq(x, b), eq(x, a)}), {"eq x - a | True", "eq x - b | True"}, {}},
        {"an atom without x goes to the remainder", conj({le(x, 0), le(y, 0)}), {"ineq [x <= 0] | y <= 0"}, {}},
        {"an atom without x joins every alternative's remainder", conj({disj({eq(x, a), le(x, 0)}), le(y, 0), le(z, 1)}),
         {"eq x - a | and[y <= 0, z + -1 <= 0]", "ineq [x <= 0] | and[y <= 0, z + -1 <= 0]"},
         {"x - a = 0", "x <= 0", "y <= 0", "z + -1 <= 0"}},
        {"an atom without x, then an equality", conj({le(y, 0), le(z, 0), eq(x, a), le(x, 1)}),
         {"eq x - a | and[x + -1 <= 0, y <= 0, z <= 0]"}, {"y <= 0", "z <= 0", "x - a = 0"}},
        {"runs of atoms without x around inequalities", conj({le(y, 0), le(z, 0), le(a, 0), le(b, 0), le(x, 1), le(c, 0), le(x, 2)}),
         {"ineq [x + -1 <= 0, x + -2 <= 0] | and[c <= 0, b <= 0, a <= 0, y <= 0, z <= 0]"},
         {"y <= 0", "z <= 0", "a <= 0", "b <= 0", "x + -1 <= 0", "c <= 0", "x + -2 <= 0"}},
        {"a run of atoms without x after a nested conjunction", conj({conj({le(y, 0), le(z, 0)}), le(a, 0), le(b, 0), eq(x, c)}),
         {"eq x - c | and[b <= 0, a <= 0, y <= 0, z <= 0]"},
         {"y <= 0", "z <= 0", "a <= 0", "b <= 0", "x - c = 0"}},
        {"the product in conjunct order", conj({disj({le(x, 0), le(x, 1)}), disj({ge(x, 2), ge(x, 3)})}),
         {"ineq [x + -1 <= 0, -x + 2 <= 0] | True", "ineq [x + -1 <= 0, -x + 3 <= 0] | True",
          "ineq [x <= 0, -x + 2 <= 0] | True", "ineq [x <= 0, -x + 3 <= 0] | True"},
         {}},
        {"equal constraints grouped, the later remainder first", disj({conj({le(x, 0), le(y, 0)}), conj({le(x, 0), le(z, 0)})}),
         {"ineq [x <= 0] | or[z <= 0, y <= 0]"}, {}},
        {"one equality in every disjunct", disj({eqK(x, 1), eqK(x, 1), eqK(x, 1)}), {"eq x + -1 | True"}, {}},
        {"the unconstrained alternative first", disj({le(x, 0), le(y, 0)}), {"ineq [] | y <= 0", "ineq [x <= 0] | True"}, {}},
    };
    for (const Case& t : cases) {
        Classifier classifier;
        std::vector<std::string> got;
        // Passed by reference wrapper so that the atoms are recorded in this classifier rather
        // than in a copy; a new one per case keeps the lists apart.
        for (const auto& alt : findConstraints(std::ref(classifier), t.input)) got.push_back(text(alt));
        EXPECT_EQ(got, t.expected) << t.name;
        if (!t.classified.empty()) {
            EXPECT_EQ(classifier.seen, t.classified) << t.name;
        }
    }
}

// A long conjunction of inequalities on the variable stays one alternative holding all of them.
TEST(ConstraintSearch, LongConjunction) {
    std::vector<AssertionExpr> atoms;
    // Odd i gives a bound on x and even i a bound on y, so the 2000 atoms hold 1000 of each: the
    // former fill the inequalities and the latter keep the remainder from being trivial.
    for (int i = 0; i < 2000; ++i) atoms.push_back(i % 2 ? le(x, i) : le(y, i));
    Classifier classifier;
    auto alts = findConstraints(std::ref(classifier), conj(atoms));
    ASSERT_EQ(alts.size(), 1u);
    EXPECT_EQ(std::get<Inequalities>(alts[0].first).inequalities.size(), 1000u);
    EXPECT_FALSE(alts[0].second.isTrivial());
}

// Nesting 1,000 deep: alternating conjunctions and disjunctions.
TEST(ConstraintSearch, DeepNesting) {
    AssertionExpr deep = le(x, 0);
    // Layer 0 is a disjunction and layer 999, the outermost, a conjunction; each adds one atom on
    // y around the single atom on x.
    for (int i = 0; i < 1000; ++i) deep = i % 2 ? conj({le(y, i), deep}) : disj({le(y, i), deep});
    test::onDeepStack([&] {
        Classifier classifier;
        const auto alts = findConstraints(std::ref(classifier), deep);
        // One innermost atom plus 1000 layers with one each makes 1001. With no equality to cut
        // the search short each atom is asked about, and the exact count shows that no subtree is
        // searched again.
        EXPECT_EQ(classifier.seen.size(), 1001u);
        EXPECT_FALSE(alts.empty());
    });
}

}  // namespace
}  // namespace quorlan
