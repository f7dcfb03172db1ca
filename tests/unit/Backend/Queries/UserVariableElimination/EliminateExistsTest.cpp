// Existential elimination: substitution, Fourier-Motzkin elimination and the element-wise path,
// with the traces, warnings and debug messages they leave.

#include <gtest/gtest.h>

#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"

namespace quorlan {
namespace {

using namespace elimination_test;
using testing_support::RecordingLogger;

// Runs solveExists on small hand-built constraints and compares the remaining partitions, printed
// as text, with the expected strings. The constructor fills one global context, and every test
// solves against it through solve, so the expected text depends on the order in which variables
// were added. The recording logger is shared by all calls within a test, which is why tests clear
// it between cases before counting warnings or messages. An equality on the variable leads to
// substitution, bounds lead to Fourier-Motzkin elimination, and a tensor without an equality is
// solved element by element.
class SolveExistsTest : public ::testing::Test {
protected:
    SolveExistsTest() {
        // Each call returns the extended context, which must be stored back before the next
        // variable is added. A scalar takes one level, so these four take levels 0 to 3; a tensor
        // of shape {2} takes one for itself and one for each element.
        for (const char* name : {"x", "y", "w", "v"}) ctx = addUserVarToGlobalContext(name, {}, ctx).second;
        ctx = addUserVarToGlobalContext("t", {2}, ctx).second;  // 4, elements 5 and 6
        ctx = addUserVarToGlobalContext("k", {2}, ctx).second;  // 7, elements 8 and 9
        ctx = addUserVarToGlobalContext("z", {0}, ctx).second;  // 10
    }
    // Gives one string per remaining partition, with its steps in brackets before the arrow, or a
    // lone "True" or "False" when the result is decided.
    std::vector<std::string> solve(const MaybeTrivialPartitions& p, V var) {
        return text(ctx, solveExists(EliminationEnv{logger, ctx, meta}, p, var));
    }
    std::size_t warnings() const { return logger.warnings.size(); }

    // These levels are written by hand and must match the order of additions in the constructor. A
    // variable inserted before t, for example, would shift t, k, z and all the element levels used
    // in the tests.
    const V x{Lv(0)}, y{Lv(1)}, w{Lv(2)}, v{Lv(3)}, t{Lv(4)}, kv{Lv(7)}, z{Lv(10)};
    GlobalCtx ctx;
    PropertyMetaData meta = metaData();
    RecordingLogger logger;
};

TEST_F(SolveExistsTest, DecidedInputUnchanged) {
    for (bool b : {false, true}) EXPECT_EQ(solve(Trivial<Partitions>(b), v), std::vector<std::string>{b ? "True" : "False"});
    // A decided input has nothing to eliminate, so it must come back before anything is logged.
    EXPECT_TRUE(logger.messages.empty());
    EXPECT_EQ(warnings(), 0u);
}

// An atom lists coefficients and then a constant, and the sum is compared with zero: {{v, 1}, {x,
// -1}} with -1 means v - x - 1 = 0, which solves to v = x + 1.
TEST_F(SolveExistsTest, Scalars) {
    struct Case {
        const char* name;
        AssertionExpr input;
        std::vector<std::string> expected;
        // Counts the inequality eliminations: 0 if every alternative has an equality to
        // substitute, and 1 otherwise, because the alternatives without an equality are solved
        // together in one go.
        std::size_t warnings;
    };
    // With contradictory bounds, the lower bound 1 and the upper bound 0 combine to 1 <= 0, which
    // is false and takes the atom on w with it. In the nested case v = 1 turns v - 2 <= 0 into -1
    // <= 0, so that whole disjunction drops out, while v <= 0 becomes 1 <= 0 and leaves only y <=
    // 0 in the other. The expected strings also fix the order of the printed members, which can
    // differ from the input order.
    const std::vector<Case> cases = {
        {"an equality is substituted, the rest unsearched",
         conj({atom(Relation::OEq, {{v, 1}, {x, -1}}, -1), atom(Relation::OLe, {{v, 1}, {y, -1}})}),
         {"[SolveEquality(v, x + 1)] => x - y + 1 <= 0"}, 0},
        // Fourier-Motzkin leaves the constant -1 <= 0, which is decided at once.
        {"bounds only", conj({atom(Relation::OLe, {{v, -1}}), atom(Relation::OLe, {{v, 1}}, -1)}), {"True"}, 1},
        {"bounds and an unrelated atom", conj({atom(Relation::OLe, {{v, -1}}), atom(Relation::OLe, {{v, 1}}, -1), atom(Relation::OLe, {{w, 1}})}),
         {"[SolveInequalities(v, lower [0], upper [1])] => w <= 0"}, 1},
        {"contradictory bounds", conj({atom(Relation::OLe, {{v, -1}}, 1), atom(Relation::OLe, {{v, 1}}, -0), atom(Relation::OLe, {{w, 1}})}),
         {"False"}, 1},
        {"strict bounds combine strictly", conj({atom(Relation::OLt, {{v, -1}, {x, 1}}), atom(Relation::OLe, {{v, 1}, {y, -1}})}),
         {"[SolveInequalities(v, lower [x strict], upper [y])] => x - y < 0"}, 1},
        {"v mentioned nowhere", disj({atom(Relation::OLe, {{w, 1}}), atom(Relation::OLe, {{x, 1}})}),
         {"[SolveInequalities(v, lower [], upper [])] => or[x <= 0, w <= 0]"}, 1},
        {"a true substitution absorbs everything",
         disj({conj({atom(Relation::OEq, {{v, 1}}, -1), atom(Relation::OLe, {{v, 1}}, -2)}), atom(Relation::OLe, {{w, 1}})}), {"True"}, 1},
        {"a false substitution disappears",
         disj({conj({atom(Relation::OEq, {{v, 1}}, -1), atom(Relation::OLe, {{v, -1}}, 2)}), atom(Relation::OLe, {{w, 1}})}),
         {"[SolveInequalities(v, lower [], upper [])] => w <= 0"}, 1},
        {"a substitution decides one atom of the rest and keeps the other",
         conj({atom(Relation::OEq, {{v, 1}}, -1), atom(Relation::OLe, {{v, 1}}, -2), atom(Relation::OLe, {{v, 1}, {w, 1}})}),
         {"[SolveEquality(v, 1)] => and[w + 1 <= 0]"}, 0},
        {"a substitution into nested members: decided ones fold, untouched atoms stay",
         conj({atom(Relation::OEq, {{v, 1}}, -1), disj({atom(Relation::OLe, {{v, 1}}, -2), atom(Relation::OLe, {{w, 1}})}),
               atom(Relation::OLe, {{x, 1}}), disj({atom(Relation::OLe, {{v, 1}}), atom(Relation::OLe, {{y, 1}})})}),
         {"[SolveEquality(v, 1)] => and[or[y <= 0], x <= 0]"}, 0},
        {"two alternatives, the equality first",
         disj({conj({atom(Relation::OEq, {{v, 1}, {x, -1}}), atom(Relation::OLe, {{v, 1}})}),
               conj({atom(Relation::OLe, {{v, 1}}), atom(Relation::OLe, {{w, 1}, {v, -1}})})}),
         {"[SolveEquality(v, x)] => x <= 0", "[SolveInequalities(v, lower [w], upper [0])] => w <= 0"}, 1},
    };
    for (const Case& c : cases) {
        // Without this the count would include the warnings of earlier cases, since they share the
        // logger.
        logger.warnings.clear();
        EXPECT_EQ(solve(single(c.input), v), c.expected) << c.name;
        EXPECT_EQ(warnings(), c.warnings) << c.name;
    }
}

// Solves for a whole tensor, whose constraints may be stated on the tensor, on its elements or on
// both. In the first case t = k - 1 turns t + k <= 0 into 2k - 1 <= 0 at tensor level, and t!0 - 3
// <= 0 into k!0 - 4 <= 0 at element level.
TEST_F(SolveExistsTest, TensorVariables) {
    struct Case {
        const char* name;
        AssertionExpr input;
        std::vector<std::string> expected;
    };
    // Elements directly follow their tensor in the context, so t at level 4 has its elements at 5
    // and 6, and k at level 7 has its first at 8.
    const V t0{Lv(5)}, t1{Lv(6)}, k0{Lv(8)};
    const std::vector<Case> cases = {
        // The tensor and its elements are substituted; no element-wise elimination.
        {"an equality for the whole tensor",
         conj({Query(assertion(Relation::OEq, {{t, 1}, {kv, -1}}, vec({1, 1}))), Query(assertion(Relation::OLe, {{t, 1}, {kv, 1}}, vec({0, 0}))),
               atom(Relation::OLe, {{t0, 1}}, -3)}),
         {"[SolveEquality(t, k + [-1, -1])] => and[2.0k + [-1, -1] <= 0, k!0 + -4 <= 0]"}},
        // Tensor-level bounds are split over the elements before the element eliminations, whose
        // steps come in front of the tensor's.
        {"bounds at tensor level",
         conj({Query(assertion(Relation::OLe, {{t, -1}}, vec({0, 0}))), Query(assertion(Relation::OLe, {{t, 1}, {kv, -1}}, vec({0, 0})))}),
         {"[SolveInequalities(t!1, lower [0], upper [k!1]), SolveInequalities(t!0, lower [0], upper [k!0]), Reconstruct(t)] => "
          "and[-k!1 <= 0, -k!0 <= 0]"}},
        {"element atoms",
         conj({atom(Relation::OLe, {{t0, 1}, {k0, -1}}), atom(Relation::OLe, {{t1, -1}}), atom(Relation::OLe, {{w, 1}})}),
         {"[SolveInequalities(t!1, lower [0], upper []), SolveInequalities(t!0, lower [], upper [k!0]), Reconstruct(t)] => w <= 0"}},
    };
    // In the last case each element is bounded on one side only, so there is no pair of bounds to
    // combine and just the unrelated atom on w remains.
    for (const Case& c : cases) EXPECT_EQ(solve(single(c.input), t), c.expected) << c.name;

    // A tensor without elements: its tensor-level atoms hold trivially.
    const AssertionExpr empty = Query(assertion(Relation::OLe, {{z, 1}}, syntax::ConstantTensor<mpq_class>({0}, 0)));
    EXPECT_EQ(solve(single(empty), z), std::vector<std::string>{"True"});
    // The atom on w keeps the result undecided, so there is a partition to carry the trace. It
    // holds the reconstruction of z but no element steps, as z has no elements.
    EXPECT_EQ(solve(single(conj({empty, atom(Relation::OLe, {{w, 1}})})), z),
              std::vector<std::string>{"[Reconstruct(z)] => and[w <= 0]"});
}

// A solution that is another variable alone renames the solved variable in one-term atoms, whatever
// the coefficient and constant; solutions that scale or shift the variable substitute as before.
TEST_F(SolveExistsTest, SolutionsThatRenameTheVariable) {
    struct Case {
        const char* name;
        AssertionExpr input;
        // Named per case because the last one solves for the tensor t instead of v.
        V var;
        std::vector<std::string> expected;
    };
    const V t0{Lv(5)}, t1{Lv(6)};
    const std::vector<Case> cases = {
        {"v = x, several coefficients and constants",
         conj({atom(Relation::OEq, {{v, 1}, {x, -1}}), atom(Relation::OLe, {{v, 1}}, -2), atom(Relation::OLt, {{v, -1}}, 3),
               atom(Relation::OLe, {{v, 2}}, -1), atom(Relation::OLe, {{v, mpq_class(1, 2)}})}),
         v,
         {"[SolveEquality(v, x)] => and[0.5x <= 0, 2.0x + -1 <= 0, x + -2 <= 0, -x + 3 < 0]"}},
        {"v = -x scales", conj({atom(Relation::OEq, {{v, 1}, {x, 1}}), atom(Relation::OLe, {{v, 1}}, -2)}), v,
         {"[SolveEquality(v, -x)] => -x + -2 <= 0"}},
        {"v = 2x scales", conj({atom(Relation::OEq, {{v, 1}, {x, -2}}), atom(Relation::OLe, {{v, 1}}, -2)}), v,
         {"[SolveEquality(v, 2.0x)] => 2.0x + -2 <= 0"}},
        {"v = x + 1 shifts", conj({atom(Relation::OEq, {{v, 1}, {x, -1}}, -1), atom(Relation::OLe, {{v, -1}}, -2)}), v,
         {"[SolveEquality(v, x + 1)] => -x + -3 <= 0"}},
        {"an atom of the solution's variable alone is left", conj({atom(Relation::OEq, {{v, 1}, {x, -1}}), atom(Relation::OLe, {{x, 1}}, -2)}), v,
         {"[SolveEquality(v, x)] => x + -2 <= 0"}},
        {"the elements of t renamed to those of k",
         conj({Query(assertion(Relation::OEq, {{t, 1}, {kv, -1}}, vec({0, 0}))), atom(Relation::OLe, {{t0, 1}}, -3),
               atom(Relation::OLt, {{t1, -1}})}),
         t, {"[SolveEquality(t, k)] => and[k!0 + -3 <= 0, -k!1 < 0]"}},
    };
    // For v = x + 1, the atom -v - 2 <= 0 becomes -(x + 1) - 2 <= 0, printed as -x + -3 <= 0. For
    // t = k the renaming must also reach the elements: t!0 becomes k!0 and t!1 becomes k!1.
    for (const Case& c : cases) EXPECT_EQ(solve(single(c.input), c.var), c.expected) << c.name;
}

TEST_F(SolveExistsTest, DebugMessages) {
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test.
    auto startsWith = [](const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; };
    // Keeps only the heading of each message, because the lines after it print whole expressions.
    // A message without a line break is kept entire.
    auto firstLines = [&] {
        std::vector<std::string> out;
        for (const std::string& m : logger.trimmed()) out.push_back(m.substr(0, m.find('\n')));
        return out;
    };
    solve(single(conj({atom(Relation::OEq, {{v, 1}, {x, -1}}), atom(Relation::OLe, {{v, 1}})})), v);
    // A fatal check, since the lines below index the second message.
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(firstLines(), (std::vector<std::string>{"Solving for 'v' in:", "Eliminating 'v' using"}));
    EXPECT_NE(logger.messages[1].find("\nto get:\n"), std::string::npos) << logger.messages[1];

    logger.messages.clear();
    // No equality mentions v here, so the second message comes from the inequality path and shows
    // the context instead of a substitution.
    solve(single(atom(Relation::OLe, {{v, 1}, {w, 1}})), v);
    ASSERT_EQ(logger.messages.size(), 2u);
    EXPECT_EQ(firstLines()[1], "Solving");
    EXPECT_NE(logger.messages[1].find("\nin context:\n"), std::string::npos) << logger.messages[1];

    logger.messages.clear();
    // A bound on the whole tensor offers nothing to substitute, so the search for an equality
    // fails and the elements are solved in turn.
    solve(single(Query(assertion(Relation::OLe, {{t, 1}}, vec({0, 0})))), t);
    const std::vector<std::string> lines = firstLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "No equality constraints on original tensor variable 't' found");
    EXPECT_EQ(lines[2], "Solving for elements of 't'");
    EXPECT_TRUE(startsWith(lines[3], "Solving for 't!0' in:"));

    // Nothing below MaxDetail.
    RecordingLogger quiet(LoggingLevel::MidDetail);
    // Calls solveExists directly because solve is tied to the fixture's own logger.
    solveExists(EliminationEnv{quiet, ctx, meta}, single(Query(assertion(Relation::OLe, {{t, 1}}, vec({0, 0})))), t);
    EXPECT_TRUE(quiet.messages.empty());
    // Warnings do not depend on the logging level: t has two elements, each eliminated through
    // inequalities, which gives two.
    EXPECT_EQ(quiet.warnings.size(), 2u);
}

}  // namespace
}  // namespace quorlan
