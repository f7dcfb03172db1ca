// Random small systems: eliminating the user's variables keeps every solution of the kept
// variables, and replaying the recorded steps from any solution of a result yields values of the
// user's variables that satisfy the original assertions exactly.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"
#include "Backend/Queries/UserVariableElimination/Reconstruct.hpp"

namespace quorlan {
namespace {

using namespace elimination_test;
using testing_support::RecordingLogger;
using Assignment = std::map<V, RationalTensor>;

// One engine serves the whole run, so each draw depends on all draws before it. A failing round is
// reached again by running from the seed through the earlier rounds, and adding or removing a
// single draw changes every later system.
class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}
    // Both ends are included: pick(0, 2) == 0 is true about one time in three.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    mpq_class ratio(int lo, int hi, int maxDen) {
        // The numerator and denominator may share a factor, as in 2/2, and GMP expects canonical
        // form in arithmetic and comparison. With a positive lo the result is at least lo /
        // maxDen, so ratio(1, 3, 2) never falls below 1/2.
        mpq_class q(pick(lo, hi), pick(1, maxDen));
        q.canonicalize();
        return q;
    }

private:
    std::mt19937 rng_;
};

// Whether every atom holds under the assignment (tensor-level atoms element by element).
bool holds(const TensorAssertion& a, const Assignment& values) {
    // std::get throws if the evaluation gives anything but a tensor, so an atom that cannot be
    // evaluated stops the test instead of counting as true or false.
    auto value = evaluateExpr(a.linearExpr, values);
    return checkTriviality(a.relation, std::get<RationalTensor>(value));
}
bool holds(const AssertionExpr& e, const Assignment& values) {
    return evaluate([&](const TensorAssertion& a) { return holds(a, values); }, e);
}

// Levels follow the order of creation: kept variables first, then scalar user variables, then the
// tensor with its two elements directly behind it. The test relies on this when it computes
// element levels and when it matches results with users by index.
struct System {
    GlobalCtx ctx;
    std::vector<V> kept;           // scalar variables that stay, standing for network elements
    std::vector<V> users;          // quantified variables, in order of quantification
    std::optional<V> tensor;       // a user variable of shape [2], one of `users`
    std::vector<V> eliminated;     // users and the tensor's elements
    // A placeholder that randomSystem replaces once the atoms are drawn.
    AssertionExpr expr = atom(Relation::OLe, {});
    std::optional<Assignment> point;  // a solution, when the system was built to have one
};

System randomSystem(Generator& g) {
    System s;
    for (int i = g.pick(1, 3); i > 0; --i) {
        std::string name(1, 'k');
        name += std::to_string(s.kept.size());
        auto [v, ctx] = addUserVarToGlobalContext(name, {}, s.ctx);
        s.kept.push_back(v);
        s.ctx = std::move(ctx);
    }
    const int scalars = g.pick(1, 3);
    // The tensor comes last among the user variables, so it is the innermost quantifier and the
    // first one eliminated.
    const bool withTensor = g.pick(0, 2) == 0;
    for (int i = 0; i < scalars + (withTensor ? 1 : 0); ++i) {
        const bool isTensor = withTensor && i == scalars;
        std::string name(1, isTensor ? 'T' : 'u');
        if (!isTensor) name += std::to_string(i);
        auto [v, ctx] = addUserVarToGlobalContext(name, isTensor ? syntax::TensorShape{2} : syntax::TensorShape{}, s.ctx);
        s.users.push_back(v);
        s.eliminated.push_back(v);
        if (isTensor) {
            s.tensor = v;
            // Adding a variable of shape [2] takes three levels. With two kept variables (0, 1)
            // and one scalar (2), T is 3 and its elements are 4 and 5.
            s.eliminated.push_back(V(Lv(v.level.unLv + 1)));
            s.eliminated.push_back(V(Lv(v.level.unLv + 2)));
        }
        s.ctx = std::move(ctx);
    }
    // The scalar variables an element-level atom may use.
    std::vector<V> scalarVars = s.kept;
    for (V v : s.users) {
        // The tensor itself is left out because these atoms have scalar constants; its elements
        // are added below. Without a tensor the comparison with the empty optional is true for
        // every variable.
        if (v != s.tensor) scalarVars.push_back(v);
    }
    if (s.tensor) {
        scalarVars.push_back(V(Lv(s.tensor->level.unLv + 1)));
        scalarVars.push_back(V(Lv(s.tensor->level.unLv + 2)));
    }
    const bool satisfiable = g.pick(0, 1) == 1;
    Assignment p;
    // The point is drawn even when no solution is promised, because randomAtom evaluates at it to
    // learn how many constants an atom needs.
    for (V v : scalarVars) p.insert_or_assign(v, k(g.ratio(-4, 4, 2)));
    if (s.tensor) {
        // The tensor's value is packed from its elements' values, so tensor-level and
        // element-level atoms describe the same point.
        p.insert_or_assign(*s.tensor, vec({p.at(V(Lv(s.tensor->level.unLv + 1))).constantValue(),
                                           p.at(V(Lv(s.tensor->level.unLv + 2))).constantValue()}));
    }

    auto randomAtom = [&]() {
        const Relation relation = std::array{Relation::OLe, Relation::OLt, Relation::OEq}[g.pick(0, 2)];
        const bool tensorLevel = s.tensor && g.pick(0, 3) == 0;
        Terms terms;
        if (tensorLevel) {
            int c = 0;
            while (c == 0) c = g.pick(-3, 3);
            terms.emplace_back(*s.tensor, c);
        } else {
            // A pass over the variables may pick none of them, so it repeats until the atom
            // mentions at least one. Each variable enters with chance 6/7 * 1/2 = 3/7.
            while (terms.empty()) {
                for (V v : scalarVars) {
                    const int c = g.pick(-3, 3);
                    if (c != 0 && g.pick(0, 1)) terms.emplace_back(v, c);
                }
            }
        }
        // The constant starts at zero so that evaluating at p gives the linear part alone; the
        // real constants are filled in afterwards.
        TensorLinearExpr e = Sparse(terms, tensorLevel ? vec({0, 0}) : k(0));
        std::vector<mpq_class> constants;
        const std::vector<mpq_class> atP = syntax::toVector(std::get<RationalTensor>(evaluateExpr(e, p)));
        for (const mpq_class& value : atP) {
            mpq_class c = g.ratio(-6, 6, 3);
            if (satisfiable) {
                const mpq_class slack = relation == Relation::OEq ? mpq_class(0) : g.ratio(relation == Relation::OLt ? 1 : 0, 3, 2);
                // This makes the whole expression equal to -slack at p. For a linear part of 3/2
                // and a slack of 1/2, c is -2 and the atom's value is -1/2. Equality needs slack
                // 0, and a strict relation needs a positive slack, here at least 1/2. Without a
                // promised solution c stays random, and the system may or may not have one.
                c = -value - slack;
            }
            constants.push_back(c);
        }
        e.constantValue = tensorLevel ? vec(constants) : k(constants.front());
        return Query(TensorAssertion{relation, std::move(e)});
    };
    std::vector<AssertionExpr> members;
    for (int i = g.pick(2, 6); i > 0; --i) members.push_back(randomAtom());
    // The added alternative comes from the same generator, so p also solves it when a solution is
    // promised, and the disjunction cannot spoil the point.
    if (g.pick(0, 2) == 0) members[0] = disj({members[0], randomAtom()});
    s.expr = conj(members);
    if (satisfiable) s.point = p;
    return s;
}

// Does the expression mention any of the variables, or hold an atom without variables?
bool wellFormed(const AssertionExpr& e, const std::vector<V>& eliminated) {
    bool ok = true;
    forEachAtom(
        [&](const TensorAssertion& a) {
            // An atom without variables is already decided and should have been folded into the
            // result instead of staying in it.
            if (a.linearExpr.coefficients.empty()) ok = false;
            for (V v : eliminated) ok = ok && !containsVariable(a.linearExpr, v);
        },
        e);
    return ok;
}

// Each round checks two directions. A known solution must survive elimination, and any solution
// found for a result must extend back to the user variables. Results are split into conjunctions
// so that each alternative is replayed by itself.
TEST(EliminationProperty, SolutionsKeptAndReconstructed) {
    const unsigned seed = 4242;
    Generator g(seed);
    const PropertyMetaData meta = metaData();
    RecordingLogger logger(LoggingLevel::NoDetail);
    int reconstructions = 0;
    for (int round = 0; round < 5000; ++round) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round));
        const System s = randomSystem(g);
        // Innermost quantifier first.
        MaybeTrivialPartitions result = single(s.expr);
        for (auto it = s.users.rbegin(); it != s.users.rend(); ++it) {
            // Only the user variables are passed, not the tensor's elements, yet wellFormed below
            // requires the elements to be gone too.
            result = solveExists(EliminationEnv{logger, s.ctx, meta}, result, *it);
        }
        if (!result.isTrivial()) {
            for (const auto& [trace, e] : result.payload()) ASSERT_TRUE(wellFormed(e, s.eliminated)) << text(s.ctx, e);
        }

        Assignment pKept;
        if (s.point) {
            for (V v : s.kept) pKept.insert_or_assign(v, s.point->at(v));
            // A system with a known solution must not be decided as False.
            ASSERT_FALSE(result.isTrivial() && !result.trivialValue()) << text(s.ctx, s.expr);
            bool some = result.isTrivial();
            if (!some) {
                // Partitions are alternatives, so one that holds at the kept values is enough.
                for (const auto& [trace, e] : result.payload()) some = some || holds(e, pKept);
            }
            ASSERT_TRUE(some) << "the solution's kept values fail every result: " << text(s.ctx, s.expr);
        }
        // A decided result carries no trace, so there is nothing to replay.
        if (result.isTrivial()) continue;

        for (const auto& [trace, e] : result.payload()) {
            for (const ConjunctAll<TensorAssertion>& conjunction : exprToDNF(e).unDisjunctAll) {
                auto fits = [&](const Assignment& kept) {
                    for (const TensorAssertion& a : conjunction.unConjunctAll) {
                        if (!holds(a, kept)) return false;
                    }
                    return true;
                };
                std::optional<Assignment> kept;
                // The known solution is tried first. Some partition holds there, so a round with a
                // known solution and an undecided result replays at least once, even when an
                // equality makes random hits unlikely.
                if (s.point && fits(pKept)) kept = pKept;
                for (int tries = 0; !kept && tries < 20; ++tries) {
                    Assignment random;
                    for (V v : s.kept) random.insert_or_assign(v, k(g.ratio(-4, 4, 2)));
                    if (fits(random)) kept = random;
                }
                // Twenty misses do not show that the conjunction has no solution; it is only left
                // out of the count.
                if (!kept) continue;

                VariableStore store;
                std::map<std::string, mpq_class> answer;
                for (V v : s.kept) {
                    const std::string name = lookupTensorVariableInfo(s.ctx, v).variableName;
                    // The mapping and the answer must use the same names, since replay rejects an
                    // answer with a name it does not know.
                    store.queryVariableMapping.emplace(name, NetworkIOElementVariable(toLv(v)));
                    answer.emplace(name, kept->at(v).constantValue());
                }
                store.quorlanVariableCtx = completeNamedCtx(s.ctx);
                for (V v : s.users) store.userVariables.insert(UserVariable(toLv(v)));
                const UserVariableAssignment users = reconstructUserVars(logger, store, trace.toVector(), answer);

                Assignment full = *kept;
                // Results are matched with users by position below. That works because the store
                // orders user variables by level, which is also the order in which they were
                // created.
                ASSERT_EQ(users.assignments.size(), s.users.size());
                for (std::size_t i = 0; i < s.users.size(); ++i) {
                    const RationalTensor& value = users.assignments[i].second;
                    full.insert_or_assign(s.users[i], value);
                    if (s.users[i] == s.tensor) {
                        const std::vector<mpq_class> elements = syntax::toVector(value);
                        ASSERT_EQ(elements.size(), 2u);
                        // Element-level atoms read the elements and not the tensor, so both must
                        // be in the assignment before the original system is evaluated.
                        for (int j = 0; j < 2; ++j) full.insert_or_assign(V(Lv(s.tensor->level.unLv + 1 + j)), k(elements[j]));
                    }
                }
                ASSERT_TRUE(holds(s.expr, full)) << text(s.ctx, s.expr) << "\nresult: " << text(s.ctx, e);
                ++reconstructions;
            }
        }
    }
    // Rounds without a fitting point are skipped silently, so this keeps the test from passing
    // with almost nothing replayed.
    EXPECT_GT(reconstructions, 500);
}

}  // namespace
}  // namespace quorlan
