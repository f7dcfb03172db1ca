// Rebuilding the user's variables from a verifier's answer by replaying the compilation steps.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"
#include "Backend/Queries/UserVariableElimination/Reconstruct.hpp"
#include "Compile/Resource/NetworkType.hpp"
#include "Verify/Verifier/Core.hpp"

namespace quorlan {
namespace {

using namespace elimination_test;
using testing_support::RecordingLogger;

// Searching backwards from position 0 can match only at the start of the string.
bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

NetworkContextInfo network(std::vector<std::int64_t> input, std::vector<std::int64_t> output) {
    NetworkContextInfo info;
    info.networkFilepath = "f.onnx";
    info.networkType.inputTensor.dimensions = std::move(input);
    info.networkType.outputTensor.dimensions = std::move(output);
    return info;
}

// x of shape [2] (0; elements 1, 2), then f applied: f₀[input] 3 with elements 4, 5, f₀[output] 6.
class ReconstructTest : public ::testing::Test {
protected:
    // The order matters: x must exist before f is applied to it, and the levels 3 to 6 used below
    // depend on x having taken 0 to 2. The store's names are listed only after both additions.
    ReconstructTest() {
        ctx = addUserVarToGlobalContext("x", {2}, ctx).second;
        ctx = std::get<2>(addNetworkApplicationToGlobalCtx("f", network({2}, {}), ctx, StdValue::VBoundVar(Lv(0), {})));
        // The mapping points at elements and not at the input tensor. The output has the empty
        // shape, so it is its own single element.
        store.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(4))}, {"x1", NetworkIOElementVariable(Lv(5))},
                                      {"y0", NetworkIOElementVariable(Lv(6))}};
        store.quorlanVariableCtx = completeNamedCtx(ctx);
        store.userVariables = {UserVariable(Lv(0))};
        const GlobalCtx& c = ctx;
        // A step may read only what is already assigned. The input tensor is gathered from levels
        // 4 and 5 first, since the last step sets x equal to level 3 and then fills x's elements 1
        // and 2.
        steps = {makeReconstructTensorVariable(V(Lv(3)), *lookupChildVariables(c, V(Lv(3)))),
                 InternalReconstructTensorVariable{V(Lv(6)), ElementRange{{}, V(Lv(6)), V(Lv(6))}},
                 SolveEquality{V(Lv(0)), {V(Lv(1)), V(Lv(2))}, E{{{V(Lv(3)), 1}}, vec({0, 0})}}};
    }
    // Replays the fixture's current steps, so a test can append a step and call this again.
    UserVariableAssignment run(const std::map<std::string, mpq_class>& answer) {
        return reconstructUserVars(logger, store, {steps}, {answer});
    }

    GlobalCtx ctx;
    VariableStore store;
    std::vector<CompilationStep> steps;
    RecordingLogger logger;
    const std::map<std::string, mpq_class> answer{{"x0", mpq_class(1, 2)}, {"x1", -3}, {"y0", mpq_class(7, 4)}};
};

TEST_F(ReconstructTest, WorkedExample) {
    // Names are listed newest first, so with seven names level L stands at index 6 - L: x at the
    // end is level 0.
    EXPECT_EQ(completeNamedCtx(ctx), (std::vector<std::string>{"f₀[output]", "f₀[input]!1", "f₀[input]!0", "f₀[input]", "x!1", "x!0", "x"}));
    const UserVariableAssignment result = run(answer);
    // The network's variables are assigned during replay too, but only those listed in
    // userVariables are returned.
    ASSERT_EQ(result.assignments.size(), 1u);
    EXPECT_EQ(result.assignments[0].first, "x");
    EXPECT_EQ(text(result.assignments[0].second), "[1/2, -3]");

    std::vector<std::string> lines;
    // Messages can span several lines; the first line is enough to find the headings counted
    // below.
    for (const std::string& m : logger.trimmed()) lines.push_back(m.substr(0, m.find('\n')));
    EXPECT_EQ(lines.front(), "Starting calculation of problem space witness");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Variable assignment:"), 3);
    // The log shows decimals, while the returned value stays the exact rational 1/2.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Result: x = [0.5, -3.0]"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "User variables:"), lines.end());

    // At this level nothing is recorded, so the progress messages must all belong to a more
    // detailed one.
    RecordingLogger quiet(LoggingLevel::MinDetail);
    reconstructUserVars(quiet, store, {steps}, {answer});
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(ReconstructTest, Errors) {
    auto errorOf = [&](const std::function<void()>& f) { return test::developerErrorText(f); };
    auto withExtra = answer;
    withExtra.emplace("x7", 1);
    EXPECT_EQ(errorOf([&] { run(withExtra); }), "Solver returned additional unknown variable x7");
    auto missing = answer;
    // Nothing in x depends on y0, but the output's own step reads it, so leaving it out is still
    // an error.
    missing.erase("y0");
    EXPECT_EQ(errorOf([&] { run(missing); }),
              "When reconstructing variable f₀[output] in counter-example, unable to find variable f₀[output]");

    // Steps and stores come from plan files: levels outside the context and ranges that do not fit
    // their shape are internal errors, never reads or allocations beyond the context.
    struct Case {
        const char* name;
        CompilationStep step;
        std::string prefix;
    };
    // For this level an index of the form 6 - level does not fit in 64 bits, so the expected error
    // is the scoping one and not a malformed index.
    const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    // Level 7 in a context of seven names gives index 6 - 7 = -1. The backwards range is the
    // subtle case: from 5 to 4 the count 4 - 5 + 1 is 0, which agrees with shape [0], yet it must
    // be rejected. The non-scalar element is x itself, which already has a value of shape [2]. The
    // last case asks for a value of at least 1 and at most 0.
    const std::vector<Case> cases = {
        {"range past the context", InternalReconstructTensorVariable{V(Lv(3)), ElementRange{{2}, V(Lv(6)), V(Lv(7))}}, "malformed ix -1"},
        {"huge range", InternalReconstructTensorVariable{V(Lv(3)), ElementRange{{1 << 30}, V(Lv(0)), V(Lv(1 << 30))}}, "malformed ix"},
        {"negative level", InternalReconstructTensorVariable{V(Lv(3)), ElementRange{{2}, V(Lv(lowest)), V(Lv(1))}},
         "Internal scoping error during lookupLvInBoundCtx"},
        {"shape and range disagree", InternalReconstructTensorVariable{V(Lv(3)), ElementRange{{3}, V(Lv(4)), V(Lv(5))}},
         "The element variables of tensor variable 3 do not match its shape [3]"},
        {"range backwards", InternalReconstructTensorVariable{V(Lv(3)), ElementRange{{0}, V(Lv(5)), V(Lv(4))}},
         "The element variables of tensor variable 3 do not match its shape [0]"},
        {"element not scalar", InternalReconstructTensorVariable{V(Lv(1)), ElementRange{{1}, V(Lv(0)), V(Lv(0))}},
         "Element variables should have an empty tensor shape"},
        {"no room between bounds",
         SolveInequalities{UserVariable(Lv(1)), TensorBounds{{Bound<V, RationalTensor>{InequalityRelation::NonStrict, E{{}, k(1)}}},
                                                              {Bound<V, RationalTensor>{InequalityRelation::NonStrict, E{{}, k(0)}}}}},
         "Fourier-Motzkin reconstruction failed. This isn't supposed to be possible..."},
    };
    for (const Case& c : cases) {
        // The faulty step goes behind the valid ones, so the variables it refers to have values
        // and the error comes from the step itself.
        steps.push_back(c.step);
        const std::string error = errorOf([&] { run(answer); });
        EXPECT_TRUE(startsWith(error, c.prefix)) << c.name << ": " << error;
        // Restores the fixture's steps for the next case; the check above does not leave the loop
        // on failure, so this line is still reached.
        steps.pop_back();
    }
    // User variables whose levels lie outside the context, found when naming the result.
    RecordingLogger quiet(LoggingLevel::NoDetail);
    for (std::int64_t level : {std::int64_t{9}, std::int64_t{-1}}) {
        VariableStore outside = store;
        outside.userVariables.insert(UserVariable(Lv(level)));
        std::vector<CompilationStep> more = steps;
        // A user variable without a value is left out of the result, so its name would not be
        // looked up. The extra equality assigns it and forces the lookup.
        more.push_back(SolveEquality{V(Lv(level)), {}, E{{}, k(1)}});
        const std::string error = errorOf([&] { reconstructUserVars(quiet, outside, {more}, {answer}); });
        // With seven names, level 9 gives index 6 - 9 = -3, while the negative level is caught as
        // a scoping error.
        EXPECT_TRUE(startsWith(error, level > 0 ? "malformed ix -3" : "Internal scoping error during lookupLvInBoundCtx")) << error;
    }
}

TEST(Reconstruction, StepsAndElements) {
    RecordingLogger logger(LoggingLevel::NoDetail);
    // Context, oldest first: y (0), x (1), t of shape [2] (2; elements 3, 4), e of shape [0] (5), u (6).
    const std::vector<std::string> ctx{"u", "e", "t!1", "t!0", "t", "x", "y"};
    // Level L is at index 6 - L of the names above.
    const V y{Lv(0)}, x{Lv(1)}, t{Lv(2)}, e{Lv(5)}, u{Lv(6)};
    // y was eliminated after x, so it is replayed first, and x depends on it.
    const std::vector<CompilationStep> steps = {
        SolveInequalities{UserVariable(Lv(0)), TensorBounds{{Bound<V, RationalTensor>{InequalityRelation::NonStrict, E{{}, k(1)}}}, {}}},
        SolveEquality{x, {}, E{{{y, 3}}, k(0)}},
        SolveInequalities{UserVariable(Lv(4)), TensorBounds{{}, {Bound<V, RationalTensor>{InequalityRelation::Strict, E{{{x, 1}}, k(0)}}}}},
        SolveInequalities{UserVariable(Lv(3)), TensorBounds{}},
        makeReconstructTensorVariable(t, tensorOfVariables({2}, {V(Lv(3)), V(Lv(4))})),
        makeReconstructTensorVariable(e, tensorOfVariables({0}, {})),
    };
    // The elements 3 and 4 are not listed as user variables, so they are assigned during replay
    // but do not appear in the result.
    VariableStore store{{}, ctx, {UserVariable(Lv(0)), UserVariable(Lv(1)), UserVariable(Lv(2)), UserVariable(Lv(5)), UserVariable(Lv(6))}};
    // A lower bound alone gives one more than the bound, so y = 1 + 1 = 2, and x = 3 * 2 = 6. An
    // upper bound alone gives one less, so t!1 = 6 - 1 = 5. Without bounds the value is 0. No
    // verifier variables are mapped, so the answer is empty.
    const UserVariableAssignment result = reconstructUserVars(logger, store, {steps}, {});
    std::vector<std::string> shown;
    // The suffix tells a tensor stored element by element from one held as a single constant,
    // which the values alone would not show.
    for (const auto& [name, value] : result.assignments) shown.push_back(name + " = " + text(value) + (value.isDense() ? " dense" : ""));
    // y = 2, x = 6, t!1 = 5, t!0 = 0; e is the empty tensor; u was never assigned.
    EXPECT_EQ(shown, (std::vector<std::string>{"y = 2", "x = 6", "t = [0, 5] dense", "e = [] dense"}));
    // Index 3 is e, because u has no value and is skipped. Its declared shape is [0], but the
    // tensor built from no elements reports an empty shape.
    EXPECT_TRUE(result.assignments[3].second.shape().empty());

    // An equality step assigns its variable and every element variable.
    const WorkingAssignment four = applyReconstructionStep(
        logger, {"a", "a!3", "a!2", "a!1", "a!0", "a"}, {},
        SolveEquality{V(Lv(0)), {V(Lv(1)), V(Lv(2)), V(Lv(3)), V(Lv(4))}, E{{}, syntax::fromVector<mpq_class>({2, 2}, {1, 2, 3, 4})}});
    // Five entries: level 0 holds the whole 2 x 2 tensor and levels 1 to 4 hold one element each.
    EXPECT_EQ(four.size(), 5u);
    // Elements are taken in row order, so level 3, the third element, gets 3.
    EXPECT_EQ(text(four.at(V(Lv(3)))), "3");
}

TEST(Reconstruction, KeepsOnlyWhatReconstructionReads) {
    // Context, oldest first: x (0), a of shape [1] (1; element 2), the input i of shape [2] (3;
    // elements 4, 5) and the output o of shape [1] (6; element 7). x is read from a, a from i;
    // nothing reads a's element or o.
    const std::vector<std::string> ctx{"o!0", "o", "i!1", "i!0", "i", "a!0", "a", "x"};
    const V x{Lv(0)}, a{Lv(1)}, i{Lv(3)}, o{Lv(6)};
    // The steps run from the input to x. Finding what is needed goes the other way: x needs a, a
    // needs i, and i needs levels 4 and 5.
    const std::vector<CompilationStep> steps = {
        makeReconstructTensorVariable(i, tensorOfVariables({2}, {V(Lv(4)), V(Lv(5))})),
        makeReconstructTensorVariable(o, tensorOfVariables({1}, {V(Lv(7))})),
        SolveEquality{a, {V(Lv(2))}, E{{{i, 1}}, vec({0, 0})}},
        SolveEquality{x, {}, E{{{a, 1}}, vec({-1, 1})}},
    };
    VariableStore store;
    // y0 is mapped although no user variable depends on it, which tests that names in the query
    // survive the trimming.
    store.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(4))}, {"x1", NetworkIOElementVariable(Lv(5))},
                                  {"y0", NetworkIOElementVariable(Lv(7))}};
    store.quorlanVariableCtx = ctx;
    store.userVariables = {UserVariable(Lv(0))};

    // Levels 0, 1, 3, 4, 5 and 7 become 0 to 5 in the same order, while 2 and 6 disappear. Level 7
    // stays because the verifier still returns y0, and an answer with an unmapped name is
    // rejected.
    const ReconstructionParts kept = keepWhatReconstructionReads(store, SharedSteps(steps));
    // x, a without its element, the input with its elements, and the query's output element,
    // renumbered 0 to 5; the output's step is left out.
    EXPECT_EQ(kept.store.quorlanVariableCtx.get(), (std::vector<std::string>{"o!0", "i!1", "i!0", "i", "a", "x"}));
    EXPECT_EQ(kept.store.queryVariableMapping.get(),
              (std::map<std::string, NetworkIOElementVariable>{{"x0", NetworkIOElementVariable(Lv(3))},
                                                               {"x1", NetworkIOElementVariable(Lv(4))},
                                                               {"y0", NetworkIOElementVariable(Lv(5))}}));
    EXPECT_EQ(kept.store.userVariables, (std::set<UserVariable>{UserVariable(Lv(0))}));
    // Levels inside the steps are renumbered as well: i moves from 3 to 2 and its elements from 4
    // and 5 to 3 and 4. The equality for a loses its element list, since level 2 no longer exists.
    EXPECT_EQ(kept.steps.get(),
              (std::vector<CompilationStep>{makeReconstructTensorVariable(V(Lv(2)), tensorOfVariables({2}, {V(Lv(3)), V(Lv(4))})),
                                            SolveEquality{V(Lv(1)), {}, E{{{V(Lv(2)), 1}}, vec({0, 0})}},
                                            SolveEquality{x, {}, E{{{V(Lv(1)), 1}}, vec({-1, 1})}}}));

    // Replaying either gives the same user variables.
    RecordingLogger logger(LoggingLevel::NoDetail);
    const std::map<std::string, mpq_class> answer{{"x0", mpq_class(1, 2)}, {"x1", -3}, {"y0", 7}};
    auto shown = [](const UserVariableAssignment& r) {
        std::vector<std::string> out;
        for (const auto& [name, value] : r.assignments) out.push_back(name + " = " + text(value));
        return out;
    };
    const std::vector<std::string> whole = shown(reconstructUserVars(logger, store, {steps}, {answer}));
    // i is [1/2, -3] and a is equal to it, so x is [1/2 - 1, -3 + 1] = [-1/2, -2].
    EXPECT_EQ(whole, (std::vector<std::string>{"x = [-1/2, -2]"}));
    // The trimmed store takes the same answer, y0 included, and needs no change by the caller.
    EXPECT_EQ(shown(reconstructUserVars(logger, kept.store, {kept.steps}, {answer})), whole);

    // A store naming a level outside its context is given back as it is.
    VariableStore outside = store;
    // The context has eight names, so its levels end at 7 and 99 cannot be renumbered.
    outside.queryVariableMapping = {{"x0", NetworkIOElementVariable(Lv(99))}};
    const ReconstructionParts same = keepWhatReconstructionReads(outside, SharedSteps(steps));
    EXPECT_EQ(same.store.quorlanVariableCtx.get(), ctx);
    // The steps come back untrimmed too, so the store and the steps still use the same numbering.
    EXPECT_EQ(same.steps.get(), steps);
}

}  // namespace
}  // namespace quorlan
