// Partitions: their constructors, conjunction, disjunction and the order of their traces.

#include <gtest/gtest.h>

#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"

namespace quorlan {
namespace {

using namespace elimination_test;

// The variables take levels in the order of their names: a to d are 0 to 3, s is 4 and t is 5. The
// helpers below use these numbers directly.
class PartitionsTest : public ::testing::Test {
protected:
    PartitionsTest() {
        // Adding a variable returns a new context, which has to be stored back before the next one
        // is added.
        for (const char* name : {"a", "b", "c", "d", "s", "t"}) ctx = addUserVarToGlobalContext(name, {}, ctx).second;
    }
    // The atoms a <= 0, ..., d <= 0 and steps over s and t.
    AssertionExpr A() const { return atom(Relation::OLe, {{V(Lv(0)), 1}}); }
    AssertionExpr B() const { return atom(Relation::OLe, {{V(Lv(1)), 1}}); }
    AssertionExpr C() const { return atom(Relation::OLe, {{V(Lv(2)), 1}}); }
    AssertionExpr D() const { return atom(Relation::OLe, {{V(Lv(3)), 1}}); }
    // The bounds stay empty, so steps made here differ only in their variable and a trace can be
    // written as a list of levels.
    static CompilationStep step(std::int64_t level) { return SolveInequalities{UserVariable(Lv(level)), {}}; }
    static CompilationTrace trace(std::vector<std::int64_t> levels) {
        std::vector<CompilationStep> steps;
        for (std::int64_t l : levels) steps.push_back(step(l));
        return CompilationTrace::fromVector(steps);
    }
    std::vector<std::string> show(const Partitions& p) const { return text(ctx, NonTrivial(p)); }

    GlobalCtx ctx;
};

TEST_F(PartitionsTest, Constructors) {
    const TensorAssertion a = assertion(Relation::OLe, {{V(Lv(0)), 1}}, k(0));
    const auto single = partitionsToDisjuncts(mkTrivialPartition(a).payload());
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(single.front().first.empty());
    EXPECT_EQ(text(ctx, single.front().second), "a <= 0");
    for (bool b : {false, true}) {
        // A decided expression makes the partitions decided as well, and the trace given with it
        // is dropped. The undecided case below keeps its trace.
        const MaybeTrivialPartitions p = mkSingletonPartitions(trace({4}), Trivial<AssertionExpr>(b));
        ASSERT_TRUE(p.isTrivial());
        EXPECT_EQ(p.trivialValue(), b);
    }
    EXPECT_EQ(text(ctx, mkSingletonPartitions(trace({4}), NonTrivial(A()))),
              std::vector<std::string>{"[SolveInequalities(s, lower [], upper [])] => a <= 0"});
    // An empty map is no valid set of partitions: the result is a non-empty list, so this is an
    // internal error and not an empty answer.
    EXPECT_EQ(test::developerErrorText([] { partitionsToDisjuncts(Partitions{}); }), "A non-empty list was built from no elements");
}

TEST_F(PartitionsTest, Combination) {
    const std::string S = "SolveInequalities(s, lower [], upper [])", T = "SolveInequalities(t, lower [], upper [])";
    struct Case {
        const char* name;
        Partitions result;
        std::vector<std::string> expected;
    };
    // Conjunction pairs every partition of the left with every one of the right, appends the right
    // trace to the left one and joins the expressions. In the colliding case 2 x 2 pairs give four
    // results but only three traces: [] then [s] and [s] then [] are the same key. Disjunction
    // merges expressions only where the traces are equal and otherwise keeps both entries.
    const std::vector<Case> cases = {
        {"and, P without steps", andPartitions({{trace({}), A()}}, {{trace({4}), B()}, {trace({5}), C()}}),
         {"[" + S + "] => and[a <= 0, b <= 0]", "[" + T + "] => and[a <= 0, c <= 0]"}},
        {"and, P's steps in front", andPartitions({{trace({4}), A()}, {trace({5}), B()}}, {{trace({}), C()}}),
         {"[" + S + "] => and[a <= 0, c <= 0]", "[" + T + "] => and[b <= 0, c <= 0]"}},
        {"and, traces concatenated", andPartitions({{trace({5}), A()}}, {{trace({4}), B()}}),
         {"[" + T + ", " + S + "] => and[a <= 0, b <= 0]"}},
        // Two pairs meet on [s]: joined by disjunction, the earlier pair first.
        {"and, colliding traces", andPartitions({{trace({}), A()}, {trace({4}), B()}}, {{trace({}), D()}, {trace({4}), C()}}),
         {"[] => and[a <= 0, d <= 0]", "[" + S + "] => or[and[a <= 0, c <= 0], and[b <= 0, d <= 0]]",
          "[" + S + ", " + S + "] => and[b <= 0, c <= 0]"}},
        {"or, same trace", orPartitions({{trace({}), A()}}, {{trace({}), B()}}), {"[] => or[a <= 0, b <= 0]"}},
        {"or, different traces", orPartitions({{trace({4}), A()}}, {{trace({5}), B()}}),
         {"[" + S + "] => a <= 0", "[" + T + "] => b <= 0"}},
    };
    for (const Case& c : cases) EXPECT_EQ(show(c.result), c.expected) << c.name;

    // Listing order: [] before [s] before [s, t]; the first step decides between [t] and [s, t].
    const Partitions ordered{{trace({5}), A()}, {trace({4, 5}), A()}, {trace({4}), A()}, {trace({}), A()}};
    // Lengths are enough to tell the order here: if [t] were listed before [s, t], the result
    // would be 0, 1, 1, 2.
    std::vector<std::size_t> lengths;
    for (const auto& [k, e] : partitionsToDisjuncts(ordered)) lengths.push_back(k.size());
    EXPECT_EQ(lengths, (std::vector<std::size_t>{0, 1, 2, 1}));
}

TEST(CompilationStepOrder, AlternativesThenFields) {
    const V x{Lv(1)}, y{Lv(2)};
    const E e0{{}, k(0)}, e1{{}, k(1)};
    // The kind of step decides first, so an equality for y comes before inequalities for level 1.
    // Within a kind the variable decides, then the remaining fields in turn: the third entry has
    // the smaller expression e0 but follows e1, because its element list is longer and is compared
    // before the expression. A missing element range comes before a present one.
    const std::vector<CompilationStep> ascending = {
        SolveEquality{x, {}, e0},
        SolveEquality{x, {}, e1},
        SolveEquality{x, {y}, e0},
        SolveEquality{y, {}, e0},
        SolveInequalities{UserVariable(Lv(1)), {}},
        SolveInequalities{UserVariable(Lv(1)), {{}, {Bound<V, RationalTensor>{InequalityRelation::Strict, e0}}}},
        SolveInequalities{UserVariable(Lv(2)), {}},
        InternalReconstructTensorVariable{x, std::nullopt},
        InternalReconstructTensorVariable{x, ElementRange{{1}, V(Lv(2)), V(Lv(2))}},
        InternalReconstructTensorVariable{x, ElementRange{{2}, V(Lv(2)), V(Lv(3))}},
        InternalReconstructTensorVariable{y, std::nullopt},
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        for (std::size_t j = 0; j < ascending.size(); ++j) {
            // All 121 ordered pairs are compared, not just neighbours, so the sign must be right
            // in both directions.
            EXPECT_EQ(compareCompilationSteps(ascending[i], ascending[j]) < 0, i < j) << i << " " << j;
            // Zero is allowed only on the diagonal; two different steps comparing equal would
            // merge partitions whose traces differ.
            EXPECT_EQ(compareCompilationSteps(ascending[i], ascending[j]) == 0, i == j) << i << " " << j;
        }
    }
}

}  // namespace
}  // namespace quorlan
