// `check -t Polarity`: the standard check, the preparation and the polarity re-check, with the
// property lines on standard output, or the re-check's error alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Stack.hpp"
#include "Prelude/Failure.hpp"
#include "TypeCheck.hpp"
#include "TypeCheck/FrontEndTestSupport.hpp"
#include "TypeCheck/StandardChecking.hpp"

namespace quorlan {
namespace {


// Takes and returns two elements, so a case may index either with 0 or 1; the closing blank line
// separates it from the property appended to it.
const std::string network = "@network\nf : Tensor Rat [2] -> Tensor Rat [2]\n\n";

std::string property(const std::string& body) { return "@property\np : Bool\np = " + body + "\n"; }

class PolarityCheckTest : public test::FrontEndFixture {
protected:
    using Outcome = CheckRun;

    // Uses the real standard checker followed by the polarity re-check, and captures both output
    // streams.
    Outcome run(const std::string& text) { return runCheckMode(text, SecondaryTypeSystem::PolarityTypes); }
};

// Covers how a quantifier's polarity changes on its way to the property: negation and the left of
// an implication flip it, `and` places two side by side, and nesting puts one under another.
TEST_F(PolarityCheckTest, PrintsThePolarityOfEveryProperty) {
    struct Case {
        std::string name;
        std::string text;
        std::string out;
    };
    // The case through a function needs both the flip and the nesting: `allAbove x` is a `forall`,
    // the `not` turns it into an `exists`, and that sits under the outer `forall`, so the result
    // is `MixedSequential`. Equal quantifiers, nested or side by side, keep their plain form.
    const std::vector<Case> cases{
        {"no property", "n : Nat\nn = 1\n", "\n"},
        {"no quantifier", property("1 <= 2"), "p : Unquantified\n"},
        {"forall", property("forall (x : Rat) . x <= 1"), "p : Quantified forall\n"},
        {"exists", property("exists (x : Rat) . x <= 1"), "p : Quantified exists\n"},
        {"negated forall", property("not (forall (x : Rat) . x <= 1)"), "p : Quantified exists\n"},
        {"exists on the left of an implication", property("(exists (x : Rat) . x <= 1) => 1 <= 2"),
         "p : Quantified forall\n"},
        {"side by side", property("(forall (x : Rat) . x <= 1) and (exists (y : Rat) . y <= 1)"),
         "p : MixedParallel\n"},
        {"alternating", property("forall (x : Rat) . exists (y : Rat) . x <= y"), "p : MixedSequential\n"},
        {"nested alike", property("forall (x : Rat) . forall (y : Rat) . x <= y"), "p : Quantified forall\n"},
        {"through a function", "allAbove : Rat -> Bool\nallAbove x = forall (y : Rat) . x <= y\n\n" +
                                   property("forall (x : Rat) . not (allAbove x)"),
         "p : MixedSequential\n"},
        {"the standard library",
         network + "@dataset\nxs : List Rat\n\n@property\nusesLibrary : Bool\n"
                   "usesLibrary = forall x . (x ! 0 : Rat) <= 1\n"
                   "  and (forall i . x ! i >= 0) and (exists i . x ! i >= 0)\n"
                   "  and (forall t in xs . t <= x ! 0) and (exists t in xs . t <= x ! 1)\n"
                   "  and x <= f x and x < f x and x >= f x and x > f x and x == f x and x != f x\n",
         "usesLibrary : Quantified forall\n"},
        {"one derived function at two index sizes",
         "@network\nf : Tensor Rat [2] -> Tensor Rat [3]\n\n" +
             property("forall x . (forall i . x ! i <= 1) and (forall j . f x ! j >= 0)"),
         "p : Quantified forall\n"},
        {"vector literal", property("forall (x : Rat) . forall (y : Rat) . ([x, y, x] : Vector Rat 3) ! 0 <= 1"),
         "p : Quantified forall\n"},
        {"stacked network input", network + property("forall (x : Rat) . forall (y : Rat) . f [x, y] ! 0 <= 1"),
         "p : Quantified forall\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = run(c.text);
        EXPECT_FALSE(o.failed);
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out, c.out);
    }
}

TEST_F(PolarityCheckTest, AQuantifiedIfConditionIsAUserErrorAtTheConditional) {
    // Both branches are free of quantifiers, so only the condition can cause the error.
    Outcome o = run(property("if (exists (x : Rat) . x <= 1) then 1 <= 2 else 2 <= 1"));
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.out, "");
    // The whole text is compared, so nothing else may reach standard error. The range `3:5-6`
    // covers the two letters of `if`, not the quantifier inside the condition.
    EXPECT_EQ(o.err, "Error in " + (folder / "spec.qlx").string() +
                         ":3:5-6: cannot currently use quantifiers in `if` conditions.\n"
                         "Fix: This is a limitation of the current implementation rather than a fundamental "
                         "problem. If you would like this to be fixed, please open an issue at "
                         "'https://github.com/quorlan/quorlan/issues'\n");
}

// Three shapes of depth are tried: a long list, a long sum and a tower of negations.
TEST_F(PolarityCheckTest, LongChainsGoThroughTheWholeRoad) {
    std::string cons = "forall (x : Rat) . forall t in (";
    for (int i = 0; i < 10000; ++i) cons += "x :: ";
    // The `exists` lies beneath both the outer `forall` and the one over the list, so the expected
    // result alternates.
    cons += "[]) . exists (y : Rat) . t <= y";
    std::string sum = "forall (x : Rat) . x";
    for (int i = 1; i < 10000; ++i) sum += " + x";
    sum += " <= 1";
    // An odd number of negations; each `not (` is two of the parser's 1,000 levels of nesting.
    std::string negations = "forall (x : Rat) . ";
    // With 401 negations the nesting takes 802 of the parser's levels, within its limit. The odd
    // count turns the inner `exists` into a `forall`, which agrees with the outer one; an even
    // count would leave it an `exists` and give `MixedSequential`.
    for (int i = 0; i < 401; ++i) negations += "not (";
    negations += "exists (y : Rat) . y <= 1";
    for (int i = 0; i < 401; ++i) negations += ")";
    // The expected texts differ in length, but each pair stores its literal as a character
    // pointer, so the three pairs share one type and can form a single list.
    for (const auto& [body, out] : {std::pair{cons, "p : MixedSequential\n"}, std::pair{sum, "p : Quantified forall\n"},
                                    std::pair{negations, "p : Quantified forall\n"}}) {
        // The run needs the larger stack because the expressions are nested thousands of levels
        // deep.
        Outcome o = platform::runWithLargeStack([&] { return run(property(body)); });
        EXPECT_FALSE(o.failed) << o.err;
        EXPECT_EQ(o.out, out);
    }
}

}  // namespace
}  // namespace quorlan
