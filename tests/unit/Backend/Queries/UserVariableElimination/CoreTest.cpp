// The elimination context: numbering and naming of variables, the bound-context view, lookups and
// their errors, and the element-wise reduction of tensor-level expressions.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Substitution.hpp"
#include "Compile/Print/Pretty.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Syntax/Rational.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {
namespace {

namespace s = syntax;
using V = TensorVariable;
using E = TensorLinearExpr;

V var(std::int64_t n) { return V(Lv(n)); }
std::string errorOf(const std::function<void()>& f) { return test::developerErrorText(f); }
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }
// A missing name becomes "_", so the result keeps one entry per binder and lines up with the other
// name lists.
std::vector<std::string> names(const NamedBoundCtx& ctx) {
    std::vector<std::string> out;
    for (const auto& n : ctx) out.push_back(n.value_or("_"));
    return out;
}

// A scalar takes one number; a tensor takes one for itself and then one per element. The context
// is indexed by level, oldest first, while the name lists run newest first.
TEST(EliminationContext, BoundContextView) {
    EXPECT_TRUE(getBoundCtx(emptyGlobalCtx()).empty());
    auto [x, ctx] = addUserVarToGlobalContext("x", {}, emptyGlobalCtx());
    EXPECT_EQ(x, var(0));
    const BoundCtx<std::monostate> bound = getBoundCtx(ctx);
    ASSERT_EQ(bound.size(), 1u);
    EXPECT_EQ(s::nameOf(bound.front()), std::optional<std::string>("x"));
    EXPECT_TRUE(bound.front().displayForm.foldable);

    // A vector variable: its elements follow it, and the newest-first names list them first.
    auto [v, ctx2] = addUserVarToGlobalContext("v", {2}, emptyGlobalCtx());
    EXPECT_EQ(v, var(0));
    // v has level 0 and its elements levels 1 and 2, so reading from the newest down gives v!1,
    // v!0, v.
    EXPECT_EQ(completeNamedCtx(ctx2), (std::vector<std::string>{"v!1", "v!0", "v"}));
    EXPECT_EQ(names(getNamedBoundCtx(ctx2)), completeNamedCtx(ctx2));
    EXPECT_EQ(ctx2.userTensorVariables, std::set<V>{v});
    // Level 2 is the second element of v: 0 for v, plus 1 to step past it, plus index 1. An
    // element's entry records both its tensor and its indices within it.
    EXPECT_EQ(lookupTensorVariableInfo(ctx2, var(2)).parentVariable, std::make_optional(std::make_pair(v, s::TensorIndices{1})));

    const PersistentList<std::string> added =
        addVectorVarToBoundVarCtx<std::string>({"a", "b"}, PersistentList<std::string>::fromVector({"c"}));
    // The new names go in one at a time at the front, so the later "b" ends up before "a", and
    // both come before the existing "c".
    EXPECT_EQ(added.toVector(), (std::vector<std::string>{"b", "a", "c"}));

    const BoundCtx<Expr<Builtin>> one = variableCtxToBoundCtx({platform::text("x")});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(s::nameOf(one.front()), std::optional<std::string>("x"));
    // The index in the type agrees with the list's length less one: one variable gives index 0,
    // and the empty list below gives the -1 of its error.
    EXPECT_EQ(one.front().type, Expr<Builtin>::BoundVar(noProvenance, Ix(0)));
    EXPECT_EQ(errorOf([] { variableCtxToBoundCtx({}); }), "malformed ix -1");

    // Values print with the context's names.
    const StdValue x0 = StdValue::VBoundVar(Lv(0), {});
    EXPECT_EQ(platform::layoutAsText(prettyExternalInCtx(ctx, x0)), "x");
    EXPECT_EQ(platform::layoutAsText(prettyFriendlyInCtx(ctx, x0)), "x");

    // The flag shows that the error is raised without running the continuation; checking the
    // message alone would not tell.
    bool ran = false;
    const s::Binder<std::monostate> binder{noProvenance, s::mkDefaultBinderDisplayForm("y"), s::Explicit, s::Relevant, {}};
    EXPECT_EQ(errorOf([&] { addBinderToContext(ctx, binder, [&] { ran = true; }); }),
              "Cannot add binder to context in GlobalCtx");
    EXPECT_FALSE(ran);
}

TEST(EliminationContext, TensorVariables) {
    // Four variables first (u of shape [3]), then x of shape [2, 3].
    auto [u, ctx4] = addUserVarToGlobalContext("u", {3}, emptyGlobalCtx());
    // u holds levels 0 to 3, itself and three elements, so x starts at 4. Its six elements take 5
    // to 10, which makes 11 entries in all.
    auto [x, ctx] = addUserVarToGlobalContext("x", {2, 3}, ctx4);
    EXPECT_EQ(x, var(4));
    EXPECT_EQ(ctx.globalBoundVarCtx.size(), 11u);
    EXPECT_EQ(completeNamedCtx(ctx).front(), "x!1!2");
    // Position p of the newest-first list is level 10 - p, so position 6 is level 4, the tensor x
    // itself behind its six elements.
    EXPECT_EQ(completeNamedCtx(ctx)[6], "x");
    struct Element {
        std::int64_t level;
        std::string name;
        s::TensorIndices indices;
    };
    // Elements are numbered in row-major order: element (i, j) of x has level 4 + 1 + 3i + j. For
    // (1, 0) that is 8, and for (1, 2) it is 10. The table takes both ends of the range and both
    // sides of the row change.
    for (const Element& e : std::vector<Element>{{5, "x!0!0", {0, 0}}, {7, "x!0!2", {0, 2}}, {8, "x!1!0", {1, 0}}, {10, "x!1!2", {1, 2}}}) {
        const TensorVariableInfo& info = lookupTensorVariableInfo(ctx, var(e.level));
        EXPECT_EQ(info.variableName, e.name);
        EXPECT_EQ(info.parentVariable, std::make_optional(std::make_pair(x, e.indices)));
        EXPECT_FALSE(info.childrenVariables.has_value());
    }
    EXPECT_EQ(lookupTensorVariableShape(ctx, x), (s::TensorShape{2, 3}));
    EXPECT_EQ(tensorVariableElements(lookupZeroDimVariables(ctx, x)),
              (std::vector<V>{var(5), var(6), var(7), var(8), var(9), var(10)}));
    EXPECT_EQ(ctx.userTensorVariables, (std::set<V>{u, x}));

    // The value standing for u: the stack of its three element variables.
    const StdValue value = *lookupChildVariablesExpr(ctx, u);
    const auto stacked = std::get<VRatStackTensor>(toRatTensorValue(value));
    ASSERT_EQ(stacked.args.stackElements.size(), 3u);
    for (std::int64_t i = 0; i < 3; ++i) {
        // u has level 0, so its element i has level 1 + i. The stack must list them in index
        // order, because the position in the stack is what stands for the index.
        EXPECT_EQ(std::get<VRatTensorVar>(toRatTensorValue(stacked.args.stackElements[i])).level, Lv(1 + i));
    }

    // Scalar and element variables have no children and are their own zero-dimensional tensor.
    for (V scalarLike : {var(7)}) {
        EXPECT_TRUE(lookupTensorVariableShape(ctx, scalarLike).empty());
        EXPECT_FALSE(lookupChildVariables(ctx, scalarLike).has_value());
        EXPECT_FALSE(lookupChildVariablesExpr(ctx, scalarLike).has_value());
        // The lookup of zero-dimensional variables still answers for a variable without children:
        // it returns the variable itself, so callers can treat scalars and tensors alike.
        EXPECT_EQ(tensorVariableElements(lookupZeroDimVariables(ctx, scalarLike)), std::vector<V>{scalarLike});
    }
    // The elements of a view from an offset of shared storage, and of indexed storage, in order.
    const s::Tensor<V> dense = tensorOfVariables({2, 3}, {var(5), var(6), var(7), var(8), var(9), var(10)});
    // The view skips the first three stored variables, levels 5 to 7, and must list the second
    // row. Reading the storage from its start would return the first row instead.
    EXPECT_EQ(tensorVariableElements(dense.subView({3}, 3, 3)), (std::vector<V>{var(8), var(9), var(10)}));
    auto indexed = std::make_shared<s::IndexedStorage<V>>();
    indexed->values = {var(1), var(2)};
    indexed->positions = {0, 1, 1, 0};
    // The view covers positions 1 to 3, which hold 1, 1, 0. Looked up in the values, these give
    // var(2), var(2), var(1): repeats are kept and the order is that of the positions, not of the
    // values.
    EXPECT_EQ(tensorVariableElements(s::Tensor<V>::indexedView({3}, indexed, 1, 3)), (std::vector<V>{var(2), var(2), var(1)}));

    // Shapes with a zero dimension use one number and have no elements.
    auto [z1, ctxZ1] = addUserVarToGlobalContext("z", {0}, ctx);
    // ctx has 11 entries, so z gets level 11 and w level 12. Neither adds elements, as one zero
    // dimension makes the product zero wherever it stands, and the context grows to 13.
    auto [z2, ctxZ2] = addUserVarToGlobalContext("w", {3, 0}, ctxZ1);
    EXPECT_EQ(z1, var(11));
    EXPECT_EQ(z2, var(12));
    EXPECT_EQ(ctxZ2.globalBoundVarCtx.size(), 13u);
    EXPECT_TRUE(tensorVariableElements(*lookupChildVariables(ctxZ2, z2)).empty());
    EXPECT_EQ(lookupTensorVariableShape(ctxZ2, z2), (s::TensorShape{3, 0}));

    // Counts and numbers are checked before anything is allocated.
    const std::int64_t big = std::int64_t{1} << 32;
    // The count would be 2^32 * 2^32 = 2^64, which does not fit in 64 bits. Unchecked, the product
    // could wrap round to 0 and pass for a tensor without elements.
    EXPECT_NE(errorOf([&] { reduceTensorVariable(var(0), "h", {big, big}); }).find("overflows"), std::string::npos);
    // The count of 2 is fine here but the numbers are not: starting at the maximum less one, the
    // first element gets the maximum and the second has no number left.
    EXPECT_EQ(errorOf([&] { reduceTensorVariable(var(std::numeric_limits<std::int64_t>::max() - 1), "h", {2}); }),
              "reduceTensorVariable: the element variables of h run past the largest variable number");
}

// A level is turned into an index counted from the newest entry, length - level - 1, and the
// errors report that index. The context here has three entries: x and its two elements.
TEST(EliminationContext, LookupErrors) {
    auto [x, ctx] = addUserVarToGlobalContext("x", {2}, emptyGlobalCtx());
    // A level past the end gives a negative index: 3 - 3 - 1 = -1. The empty context gives 0 - 0 -
    // 1 = -1 for level 0 as well.
    EXPECT_EQ(errorOf([&] { lookupTensorVariableInfo(ctx, var(3)); }), "malformed ix -1");
    EXPECT_EQ(errorOf([&] { lookupTensorVariableInfo(emptyGlobalCtx(), var(0)); }), "malformed ix -1");
    // A negative level fails the other way, with an index too large: level -1 gives 3 + 1 - 1 = 3,
    // one past the last. For the smallest level the exact index no longer fits in 64 bits, yet the
    // same scoping error must come out.
    for (std::int64_t level : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min()}) {
        const std::string text = errorOf([&] { lookupTensorVariableInfo(ctx, var(level)); });
        EXPECT_TRUE(startsWith(text, "Internal scoping error during lookupLvInBoundCtx")) << text;
        EXPECT_NE(text.find("the bound context of length '3' is smaller than the found DB index"), std::string::npos) << text;
    }
    EXPECT_EQ(errorOf([&] { lookupCorrespondingOutputVar(ctx, x); }), "Network input var 'x' has no corresponding output variable");
    // An element fails like its tensor, and the message carries the element's own name from the
    // context.
    EXPECT_EQ(errorOf([&] { lookupCorrespondingOutputVar(ctx, var(2)); }),
              "Network input var 'x!1' has no corresponding output variable");
    // The level is resolved first, so one outside the context gives the scoping error, 3 - 5 - 1 =
    // -3, and not the message about networks.
    EXPECT_EQ(errorOf([&] { lookupCorrespondingOutputVar(ctx, var(5)); }), "malformed ix -3");
}

// Splitting one expression over tensors into one expression per element. x has level 0 with
// elements 1 and 2, y level 3 with elements 4 and 5, and a, a scalar, level 6.
TEST(EliminationContext, ReduceTensorExpr) {
    auto [x, ctx1] = addUserVarToGlobalContext("x", {2}, emptyGlobalCtx());
    auto [y, ctx2] = addUserVarToGlobalContext("y", {2}, ctx1);
    auto [a, ctx] = addUserVarToGlobalContext("a", {}, ctx2);
    auto k = [](const mpq_class& q) { return RationalTensor(s::ZeroDimTensor(q)); };
    auto vec = [](std::vector<mpq_class> qs) {
        const s::TensorShape shape{static_cast<std::int64_t>(qs.size())};
        return s::fromVector<mpq_class>(shape, std::move(qs));
    };
    struct Case {
        const char* name;
        E input;
        std::vector<E> expected;
    };
    // Element i of the result takes element i of each variable and of the constant, and leaves the
    // coefficients alone. In x - 3y + [0, 5] the second element is var(2) - 3 var(5) + 5. The
    // constant's shape sets how many results there are: shape [] gives one, and shape [0] gives
    // none, so the scalar a in the last case raises no error.
    const std::vector<Case> cases = {
        {"2x + [1, 2]", E{{{x, 2}}, vec({1, 2})}, {E{{{var(1), 2}}, k(1)}, E{{{var(2), 2}}, k(2)}}},
        {"x - 3y + [0, 5]", E{{{x, 1}, {y, -3}}, vec({0, 5})},
         {E{{{var(1), 1}, {var(4), -3}}, k(0)}, E{{{var(2), 1}, {var(5), -3}}, k(5)}}},
        {"a constant of shape []", E{{}, k(7)}, {E{{}, k(7)}}},
        {"a constant [3, 4]", E{{}, vec({3, 4})}, {E{{}, k(3)}, E{{}, k(4)}}},
        {"a zero dimension, even over a scalar", E{{{a, 1}}, s::ConstantTensor<mpq_class>({0}, 1)}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(reduceTensorExpr(ctx, c.input), c.expected) << c.name;
    // With a constant of shape [] there is one result to build, and the variable has to supply an
    // element for it. Neither a scalar nor an element variable has children, so both are refused.
    EXPECT_EQ(errorOf([&] { reduceTensorExpr(ctx, E{{{a, 1}}, k(0)}); }), "Expecting a non-zero tensor variable");
    EXPECT_EQ(errorOf([&] { reduceTensorExpr(ctx, E{{{var(1), 1}}, k(0)}); }), "Expecting a non-zero tensor variable");
    // More constant elements than the variable has: an internal error, not a read past the end.
    EXPECT_TRUE(startsWith(errorOf([&] { reduceTensorExpr(ctx, E{{{x, 1}}, vec({1, 2, 3})}); }), "reduceTensorExpr:"));
}

}  // namespace
}  // namespace quorlan

namespace quorlan {
namespace {

// Sets the two shapes and leaves the remaining fields at their defaults; the shapes decide how
// many variables an application adds.
NetworkContextInfo networkOf(std::vector<std::int64_t> input, std::vector<std::int64_t> output) {
    NetworkContextInfo info;
    info.networkType.inputTensor.dimensions = std::move(input);
    info.networkType.outputTensor.dimensions = std::move(output);
    return info;
}

// The context's entries from `first` on are exactly `expected`: names, parents, element tensors and
// the values built from them (printed, for tensors small enough to print quickly). Reports the first
// entry that differs.
void expectEntries(const GlobalCtx& ctx, std::size_t first, const std::vector<TensorVariableInfo>& expected) {
    // A failed ASSERT leaves this helper and not the calling test. It also keeps the loop below
    // from indexing past the end of the context.
    ASSERT_EQ(ctx.globalBoundVarCtx.size(), first + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const TensorVariableInfo& got = ctx.globalBoundVarCtx[first + i];
        const auto& children = got.childrenVariables;
        const auto& expectedChildren = expected[i].childrenVariables;
        // The flags for having children must agree before the children are compared, since the
        // next step reads both sides.
        bool same = got.variableName == expected[i].variableName && got.parentVariable == expected[i].parentVariable &&
                    children.has_value() == expectedChildren.has_value();
        if (same && children) {
            same = children->first.shape() == expectedChildren->first.shape() &&
                   tensorVariableElements(children->first) == tensorVariableElements(expectedChildren->first);
            if (same && children->first.storedCount() <= 100) {
                // An entry's position in the context is its level, so the value built from the
                // context can be looked up by first + i and compared in print with one built
                // directly from the expected elements.
                const V level(Lv(static_cast<std::int64_t>(first + i)));
                same = platform::layoutAsText(prettyVerbose(*lookupChildVariablesExpr(ctx, level))) ==
                       platform::layoutAsText(prettyVerbose(tensorVariablesToExpr(expectedChildren->first)));
            }
        }
        if (!same) {
            ADD_FAILURE() << "entry " << first + i << " (" << got.variableName << ") differs from "
                          << expected[i].variableName;
            return;
        }
    }
}

// An application adds its input variable, the input's elements, then the output and its elements.
// After x at 0 to 2, f₀ takes 3 to 5 for its input and 6 for its scalar output. f₁ takes 7 to 9
// and 10, and a₀ takes 11 for its scalar input and 12 to 15 for its output.
TEST(EliminationContext, NetworkApplications) {
    const StdValue arg = StdValue::VBoundVar(Lv(0), {});
    GlobalCtx ctx = addUserVarToGlobalContext("x", {2}, emptyGlobalCtx()).second;
    auto [in0, out0, ctx1] = addNetworkApplicationToGlobalCtx("f", networkOf({2}, {}), ctx, arg);
    EXPECT_EQ(in0.asVBoundVar()->level, Lv(3));
    EXPECT_EQ(out0.asVBoundVar()->level, Lv(6));
    EXPECT_EQ(completeNamedCtx(ctx1), (std::vector<std::string>{"f₀[output]", "f₀[input]!1", "f₀[input]!0", "f₀[input]", "x!1", "x!0", "x"}));
    // The application's entries are those its variables reduce to.
    std::vector<TensorVariableInfo> expected = reduceTensorVariable(var(3), "f₀[input]", {2});
    // A scalar reduces to a single entry, so front() is the whole of the output's part.
    expected.push_back(reduceTensorVariable(var(6), "f₀[output]", {}).front());
    expectEntries(ctx1, 3, expected);
    auto [in1, out1, ctx2] = addNetworkApplicationToGlobalCtx("f", networkOf({2}, {}), ctx1, arg);
    // The subscript counts applications per network, so the first use of "a" is a₀ although two
    // applications of f came before it.
    auto [in2, out2, ctx3] = addNetworkApplicationToGlobalCtx("a", networkOf({}, {3}), ctx2, arg);
    EXPECT_EQ(lookupTensorVariableInfo(ctx3, var(7)).variableName, "f₁[input]");
    EXPECT_EQ(lookupTensorVariableInfo(ctx3, var(10)).variableName, "f₁[output]");
    EXPECT_EQ(lookupTensorVariableInfo(ctx3, var(11)).variableName, "a₀[input]");
    EXPECT_EQ(lookupTensorVariableInfo(ctx3, var(13)).variableName, "a₀[output]!0");
    // Variables made for a network do not join the user variables; x remains the sole member.
    EXPECT_EQ(ctx3.userTensorVariables, std::set<V>{var(0)});
    EXPECT_EQ(lookupCorrespondingOutputVar(ctx3, var(7)), var(10));
    EXPECT_EQ(lookupCorrespondingOutputVar(ctx3, var(11)), var(12));
    // Level 6 is an output and level 4 an element of an input. The pairing is kept for whole input
    // variables, so both are refused.
    for (V notInput : {var(6), var(4)}) {
        EXPECT_EQ(errorOf([&] { lookupCorrespondingOutputVar(ctx3, notInput); }),
                  "Network input var '" + lookupTensorVariableInfo(ctx3, notInput).variableName + "' has no corresponding output variable");
    }
    // Networks by name, each newest first.
    std::vector<std::pair<std::string, std::int64_t>> listed;
    for (const auto& [name, info] : toListOfApplications(ctx3.networkApplications)) listed.emplace_back(name, info.inputVariable.level.unLv);
    // The names come in alphabetical order, not in order of addition: "a" was added last and is
    // listed first. Within f, the input at level 7 is newer than the one at 3.
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::int64_t>>{{"a", 11}, {"f", 7}, {"f", 3}}));
}

// Query sets built one after another (the images of a `foreach`) share the entries of variables
// added alike; a variable that differs in level, name or shape gets its own entries, also after
// the shared ones were made, and a context's entries stay its own when later sets add others.
TEST(EliminationContext, EntriesSharedBetweenQuerySets) {
    const StdValue arg = StdValue::VBoundVar(Lv(0), {});
    struct Case {
        std::string name;
        s::TensorShape user;
        std::string network;
        s::TensorShape input, output;
    };
    // In the first set x takes 0 to 2 and the input starts at 3; a user variable of shape [3]
    // moves it to 4. The other cases keep level 3 and change the network's name or one shape, so
    // entries matched on level alone would be wrong. The first set comes back at the end, after
    // the others have been built.
    const std::vector<Case> cases{
        {"the first set", {2}, "g", {2}, {3}},
        {"the same set again", {2}, "g", {2}, {3}},
        {"a user variable of another shape moves the application", {3}, "g", {2}, {3}},
        {"another network at the same levels", {2}, "h", {2}, {3}},
        {"another input shape at the same level", {2}, "g", {1, 2}, {3}},
        {"a scalar output", {2}, "g", {2}, {}},
        {"the first set once more", {2}, "g", {2}, {3}},
    };
    // All contexts stay alive until the end, so that the second check can find an entry that a
    // later set overwrote.
    std::vector<GlobalCtx> kept;
    std::vector<std::vector<TensorVariableInfo>> expectedOf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [x, withUser] = addUserVarToGlobalContext("x", c.user, emptyGlobalCtx());
        // Taken before the application is added, when the next free variable is the one its input
        // will get.
        const V input = nextFreeVariable(withUser);
        auto [in0, out0, first] = addNetworkApplicationToGlobalCtx(c.network, networkOf(c.input, c.output), withUser, arg);
        auto [in1, out1, second] = addNetworkApplicationToGlobalCtx(c.network, networkOf(c.input, c.output), first, arg);
        // The expected entries are reduced afresh from names, levels and shapes, without going
        // through a context, in the order in which the context numbers them: user variable, then
        // input and output of each application.
        std::vector<TensorVariableInfo> expected = reduceTensorVariable(x, "x", c.user);
        for (const auto& [application, in, out] :
             {std::tuple{std::string("₀"), input, out0.asVBoundVar()->level}, std::tuple{std::string("₁"), V(in1.asVBoundVar()->level), out1.asVBoundVar()->level}}) {
            for (TensorVariableInfo& e : reduceTensorVariable(in, c.network + application + "[input]", c.input)) expected.push_back(std::move(e));
            for (TensorVariableInfo& e : reduceTensorVariable(V(out), c.network + application + "[output]", c.output)) expected.push_back(std::move(e));
        }
        expectEntries(second, 0, expected);
        kept.push_back(second);
        expectedOf.push_back(std::move(expected));
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        SCOPED_TRACE(cases[i].name + ", kept");
        expectEntries(kept[i], 0, expectedOf[i]);
    }
}

// The shared names of a context are its names; contexts of the same variables, built apart, share
// one list, and a context of other variables asked about in between gets its own.
TEST(EliminationContext, SharedNames) {
    const StdValue arg = StdValue::VBoundVar(Lv(0), {});
    auto build = [&](const std::string& network) {
        GlobalCtx ctx = addUserVarToGlobalContext("x", {2}, emptyGlobalCtx()).second;
        return std::get<2>(addNetworkApplicationToGlobalCtx(network, networkOf({2}, {}), ctx, arg));
    };
    // first and second are built by separate calls with equal contents. other has the same levels
    // and shapes and differs in the network's name, so a lookup by size or shape alone would
    // confuse them.
    const GlobalCtx first = build("f"), second = build("f"), other = build("g");
    const SharedNames names = sharedNamedCtx(first);
    EXPECT_EQ(names, completeNamedCtx(first));
    const SharedNames otherNames = sharedNamedCtx(other);
    EXPECT_EQ(otherNames, completeNamedCtx(other));
    EXPECT_EQ(sharedNamedCtx(second), completeNamedCtx(second));
    // Compares addresses, not contents: equal but separate lists would pass the checks above and
    // fail here. The names of other were asked for in between and must not have broken the
    // sharing.
    EXPECT_EQ(&sharedNamedCtx(second).get(), &sharedNamedCtx(first).get());
    EXPECT_EQ(sharedNamedCtx(emptyGlobalCtx()).size(), 0u);
}

// Element entries are written when first looked up; the names of a context are the same before
// and after, in every view of them, for scalars, tensors of several dimensions and tensors without
// elements alike.
TEST(EliminationContext, NamesBeforeAndAfterElementLookups) {
    GlobalCtx ctx = addUserVarToGlobalContext("names-s", {}, emptyGlobalCtx()).second;
    ctx = addUserVarToGlobalContext("names-t", {2, 3}, ctx).second;
    ctx = addUserVarToGlobalContext("names-z", {0}, ctx).second;
    ctx = std::get<2>(addNetworkApplicationToGlobalCtx("names-f", networkOf({3}, {2}), ctx, StdValue::VBoundVar(Lv(0), {})));
    const std::vector<std::string> expected{"names-f₀[output]!1", "names-f₀[output]!0", "names-f₀[output]", "names-f₀[input]!2",
                                            "names-f₀[input]!1", "names-f₀[input]!0", "names-f₀[input]", "names-z",
                                            "names-t!1!2", "names-t!1!1", "names-t!1!0", "names-t!0!2", "names-t!0!1", "names-t!0!0",
                                            "names-t", "names-s"};
    // Collects the same names by five routes, newest first. A missing name becomes an empty
    // string, so it shows up as a difference instead of shortening the list.
    auto views = [](const GlobalCtx& c) {
        std::vector<std::vector<std::string>> out{completeNamedCtx(c), sharedNamedCtx(c).get(), {}, {}, {}};
        for (const auto& name : getNamedBoundCtx(c)) out[2].push_back(name.value_or(""));
        for (const auto& binder : getBoundCtx(c)) out[3].push_back(s::nameOf(binder).value_or(""));
        // Rendered one at a time from the context's blocks, as a plan writes them.
        const SharedNames rendered = sharedNamedCtx(c);
        std::size_t bytes = 0;
        rendered.forEachName([&](std::string_view name) {
            // Copies the name into a string of its own, as the text behind the view may be
            // rewritten for the next name.
            out[4].emplace_back(name);
            bytes += name.size();
        });
        // The hint has to be an upper bound on the bytes of the names, so that space reserved from
        // it is enough for them; it need not be exact.
        EXPECT_GE(rendered.bytesHint(), bytes);
        EXPECT_EQ(rendered.size(), out[4].size());
        return out;
    };
    // Has to run before the lookups below, which write the element entries; afterwards the state
    // without them could no longer be tested.
    for (const auto& view : views(ctx)) EXPECT_EQ(view, expected);
    // Every entry looked up, the elements' written on the way.
    std::vector<std::string> looked;
    // The decrement inside the condition visits size - 1 down to 0 without letting the unsigned
    // level wrap below zero.
    for (std::size_t level = ctx.globalBoundVarCtx.size(); level-- > 0;) looked.push_back(ctx.globalBoundVarCtx[level].variableName);
    EXPECT_EQ(looked, expected);
    for (const auto& view : views(ctx)) EXPECT_EQ(view, expected);
    // The tensor has level 1 and its elements start at 2, so level 3 is its second element, with
    // indices (0, 1).
    EXPECT_EQ(lookupTensorVariableInfo(ctx, var(3)).parentVariable, std::make_optional(std::make_pair(var(1), s::TensorIndices{0, 1})));
}

// Names rendered from a tensor's shape, newest first, are those of its entries, for indices of
// several digits (whose last digit is counted down in place until it is 0) and several dimensions.
TEST(EliminationContext, RenderedNamesOfManyDigitIndices) {
    // Counting down from 104 passes 100 to 99 and 10 to 9, where the number loses a digit. In [3,
    // 11] and [2, 1, 20] the last index also starts again at 10 or 19 when an earlier one drops,
    // and [1, 1] has the single element !0!0.
    const std::vector<s::TensorShape> shapes{{105}, {3, 11}, {2, 1, 20}, {1, 1}};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const GlobalCtx ctx = addUserVarToGlobalContext("rendered-" + std::to_string(i), shapes[i], emptyGlobalCtx()).second;
        std::vector<std::string> rendered;
        // Rendered before the loop below looks up the entries, so the names come from the shape
        // and not from entries already written.
        sharedNamedCtx(ctx).forEachName([&](std::string_view name) { rendered.emplace_back(name); });
        std::vector<std::string> looked;
        for (std::size_t level = ctx.globalBoundVarCtx.size(); level-- > 0;)
            looked.push_back(ctx.globalBoundVarCtx[level].variableName);
        EXPECT_EQ(rendered, looked) << "shape " << i;
    }
}

// Solving an equality for one variable: the other terms and the constant change sign, and the
// result replaces the variable. For a tensor, each element also gets a substitution of its own, so
// expressions that mention single elements can be rewritten too.
TEST(EliminationContext, SubstitutionForVariable) {
    auto [x, ctx1] = addUserVarToGlobalContext("x", {}, emptyGlobalCtx());
    auto [y, ctx2] = addUserVarToGlobalContext("y", {}, ctx1);
    auto [t, ctx3] = addUserVarToGlobalContext("t", {2}, ctx2);  // 2; elements 3, 4
    auto [u, ctx] = addUserVarToGlobalContext("u", {2}, ctx3);   // 5; elements 6, 7
    auto k = [](const mpq_class& q) { return RationalTensor(s::ZeroDimTensor(q)); };
    const RationalTensor ones = s::ConstantTensor<mpq_class>({2}, 1), minusOnes = s::ConstantTensor<mpq_class>({2}, -1);

    // x - y = 0 for a scalar x: only x is substituted, nothing is reduced to elements.
    auto [scalar, scalarStep] = createSubstitutionForVariable(ctx, x, E{{{x, 1}, {y, -1}}, k(0)});
    // From x - y = 0 follows x = y, so the coefficient of y turns from -1 to 1.
    EXPECT_EQ(scalar, (Substitution{{x, E{{{y, 1}}, k(0)}}}));
    EXPECT_EQ(std::get<SolveEquality>(scalarStep).elementVariables, std::vector<V>{});

    // t - u - [1, 1] = 0: t and both its elements.
    auto [tensor, tensorStep] = createSubstitutionForVariable(ctx, t, E{{{t, 1}, {u, -1}}, minusOnes});
    // From t - u - [1, 1] = 0 follows t = u + [1, 1]. Elements pair up by position, 3 with 6 and 4
    // with 7, and their constants are scalars where the tensor's has shape [2].
    EXPECT_EQ(tensor, (Substitution{{t, E{{{u, 1}}, ones}}, {var(3), E{{{var(6), 1}}, k(1)}}, {var(4), E{{{var(7), 1}}, k(1)}}}));
    const SolveEquality& step = std::get<SolveEquality>(tensorStep);
    EXPECT_EQ(step.variable, t);
    // The step records the elements in index order next to the tensor's own solution, and the
    // element solutions themselves are not stored in these fields.
    EXPECT_EQ(step.elementVariables, (std::vector<V>{var(3), var(4)}));
    EXPECT_EQ(step.expression, (E{{{u, 1}}, ones}));
}

}  // namespace
}  // namespace quorlan

namespace quorlan::elimtwotest {
namespace {

namespace s = syntax;

// The stack of `parts`, each of shape `partShape`, as the typed-view builder writes it.
StdValue builtStack(const s::TensorShape& partShape, std::vector<StdValue> parts) {
    const StdValue dims = mkDims<StdValue>(partShape);
    // Read before parts is moved into the arguments below. With no parts the count is 0, which is
    // how the empty stacks are written.
    const auto n = static_cast<std::int64_t>(parts.size());
    return fromRatTensorValue(VRatStackTensor{StackTensorArgs<StdValue>{
        s::implicit1(fromTypeValue(VRatTensorType{dims})), INatLiteral<StdValue>(n), s::implicit1(dims), std::move(parts)}});
}
StdValue element(std::int64_t level) { return StdValue::VBoundVar(Lv(level), {}); }

// The value of a tensor variable must have the same structure as a stack written by hand. Both
// sides are compared in print, so a difference in the implicit arguments counts as far as it is
// printed.
TEST(TensorVariableValue, IsTheStackTheBuilderWrites) {
    // Nested stacks of a [2, 3] tensor, a [1] tensor, and the empty tensors of shapes [0] and [].
    std::vector<TensorVariable> six;
    for (std::int64_t i = 0; i < 6; ++i) six.push_back(TensorVariable(Lv(10 + i)));
    // The outer stack has parts of shape [3] and the inner ones scalar parts. The six variables
    // fill the rows in row-major order: 10 to 12, then 13 to 15.
    const StdValue rows = builtStack({3}, {builtStack({}, {element(10), element(11), element(12)}),
                                           builtStack({}, {element(13), element(14), element(15)})});
    EXPECT_EQ(showValue(tensorVariablesToExpr(tensorOfVariables({2, 3}, six))), showValue(rows));
    EXPECT_EQ(showValue(tensorVariablesToExpr(tensorOfVariables({1}, {TensorVariable(Lv(4))}))),
              showValue(builtStack({}, {element(4)})));
    EXPECT_EQ(showValue(tensorVariablesToExpr(tensorOfVariables({0}, {}))), showValue(builtStack({}, {})));
    // A tensor of shape [] that stores no element at all gives the empty stack too, the same value
    // as shape [0].
    EXPECT_EQ(showValue(tensorVariablesToExpr(s::Tensor<TensorVariable>::denseUnchecked({}, {}))),
              showValue(builtStack({}, {})));
}

}  // namespace
}  // namespace quorlan::elimtwotest
