// The fixed layouts of composite objects.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Compile/Print/Composite.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan {
namespace {

using platform::text;
using syntax::Name;

std::string txt(const Doc& d) { return platform::layoutAsText(d); }
// Names are listed innermost binder first, so in a context of n entries the variable at level l is
// entry n - 1 - l. An empty optional is a binder without a name, which prints as an underscore.
NamedBoundCtx names(std::vector<std::optional<Name>> ns) { return NamedBoundCtx::fromVector(ns); }

TEST(CompositeLayouts, ConstraintFrame) {
  Doc goal = unificationGoalLayout(text("a"), text("b"));
  // The labels are padded to the width of the longest one, "blockers", which keeps the := signs in
  // one column.
  EXPECT_EQ(txt(prettyConstraintFrame(text("#3"), goal, names({"x", std::nullopt}), text("[ ?1 ]"))),
            "{ id       := #3\n"
            "; goal     := a ~ b\n"
            "; context  := [ x, _ ]\n"
            "; blockers := [ ?1 ]\n"
            "}");
  // Aligned under its first column, with an empty context.
  EXPECT_EQ(txt(text("c: ") + prettyConstraintFrame(text("#0"), text("g"), names({}), Doc())),
            "c: { id       := #0\n"
            "   ; goal     := g\n"
            "   ; context  := [  ]\n"
            "   ; blockers := \n"
            "   }");
  EXPECT_EQ(txt(instanceGoalLayout(text("?4"), text("HasAdd A"))), "?4 <= HasAdd A");
  EXPECT_EQ(txt(applicationGoalLayout(text("?2"), text("p"), text("?3"))), "(?2 = p) : ?3");
  EXPECT_EQ(txt(argInsertionProblemLayout(text("f x"), text("A -> B"), {text("y"), text("z")})),
            "(f x : A -> B) @ [ y, z ]");
}

TEST(CompositeLayouts, MetasAndMaps) {
  EXPECT_EQ(txt(metaInfoLayout(std::nullopt, text("Nat"), names({"x"}))),
            "{ solution := ?\n; type     := Nat\n; context  := [ x ]\n}");
  // Entries come out in numeric order of their ids, not in the order given: 10, 2, 1000 prints as
  // 2, 10, 1000. The key is padded to three characters, so ?2 lines up with ?10, while ?1000 is
  // wider and pushes its := to the right.
  EXPECT_EQ(txt(metaMapLayout({{MetaID(10), text("a")}, {MetaID(2), text("b")}, {MetaID(1000), text("c")}})),
            "{ ?2  := b\n; ?10 := a\n; ?1000 := c\n}");
  EXPECT_EQ(txt(metaMapLayout({})), "{ \n}");
  EXPECT_EQ(txt(mapLayout({})), "{ \n}");
  EXPECT_EQ(txt(listLayout({})), "[  ]");
  EXPECT_EQ(txt(listLayout({text("a")})), "[ a ]");
  EXPECT_EQ(txt(trivialLayout(true)), "True");
  EXPECT_EQ(txt(trivialLayout(false)), "False");
}

TEST(CompositeLayouts, BooleanStructures) {
  // Mixing plain items with a nested structure shows that indentation accumulates by two columns
  // per level.
  Doc inner = disjunctionLayout({text("b"), conjunctionLayout({text("c"), text("d")})});
  EXPECT_EQ(txt(conjunctionLayout({text("a"), inner})),
            "and\n"
            "  a\n"
            "  or\n"
            "    b\n"
            "    and\n"
            "      c\n"
            "      d");
}

TEST(CompositeLayouts, BoundsAndSteps) {
  Doc le = text("<=");
  Doc lt = text("<");
  EXPECT_EQ(txt(boundsLayout({}, {{le, text("x - 1")}})), "below by max  and above by min x - 1 <= 0");
  // Several bounds on one side go on separate lines, each compared with zero. A side without
  // bounds leaves its "max " or "min " with nothing after it.
  EXPECT_EQ(txt(boundsLayout({{lt, text("a")}, {le, text("b")}}, {})),
            "below by max a < 0\nb <= 0 and above by min ");
  EXPECT_EQ(txt(solveInequalitiesLayout(text("x"), boundsLayout({}, {}))), "x below by max  and above by min ");
  EXPECT_EQ(txt(solveEqualityLayout(text("x"), text("2 * y"))), "x == 2 * y");
  EXPECT_EQ(txt(reconstructTensorLayout(text("t"), text("[x0, x1]"))), "t -> [x0, x1]");
  EXPECT_EQ(txt(boundLayout(lt, text("y"))), "y < 0");
}

TEST(CompositeLayouts, Naming) {
  NamedBoundCtx ns = names({"y", std::nullopt, "x"});  // x has level 0
  EXPECT_EQ(linearVariableName(Lv(0), ns, {}), "x");
  EXPECT_EQ(linearVariableName(Lv(2), ns, {}), "y");
  // With three names, level 1 becomes index 3 - 1 - 1 = 1, the unnamed entry. Level 3 becomes
  // index -1 and level -1 becomes index 3, so both fall outside the context, at opposite ends.
  EXPECT_EQ(test::developerErrorText([&] { linearVariableName(Lv(1), ns, {}); }), "Missing name for variable 𝓵1");
  EXPECT_EQ(test::developerErrorText([&] { linearVariableName(Lv(3), ns, {}); }), "malformed ix -1");
  EXPECT_NE(test::developerErrorText([&] { linearVariableName(Lv(-1), ns, {}); }).find("is smaller than the found DB index 𝓲3"),
            std::string::npos);

  EXPECT_EQ(txt(binderNameLayout(test::binder("v"))), "v");
  EXPECT_EQ(txt(binderNameLayout(test::binder(std::nullopt))), "_");

  // A query variable prints as its level's name; a list of objects shares the names.
  EXPECT_EQ(txt(prettyVariableAt<Builtin>(PrintMode::Friendly, Lv(0), names({"b", "a"}))), "a");
  // Expressions refer to variables by index, counted from the innermost binder, so bv(0) is "b"
  // here although level 0 is "a".
  EXPECT_EQ(txt(prettyListWith(PrintMode::Friendly, std::vector<test::E>{test::bv(0), test::bv(1)}, names({"b", "a"}))),
            "[ b, a ]");
}

}  // namespace
}  // namespace quorlan
