// The printer's forms of boolean structures, linear expressions, bounds and query variables.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Compile/Print/Algebra.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {
namespace {

using platform::text;
using V = TensorVariable;

std::string txt(const Doc& d) { return platform::layoutAsText(d); }
// Names are listed from the newest binder to the oldest, the reverse of the level numbering.
NamedBoundCtx names(std::vector<std::optional<syntax::Name>> ns) { return NamedBoundCtx::fromVector(ns); }
Doc atom(const std::string& a) { return text(a); }

// The atoms print as themselves, so the results show only the structure placed around them.
TEST(AlgebraLayouts, BooleanStructures) {
    using B = BooleanExpr<std::string>;
    EXPECT_EQ(txt(prettyTrivialWith(atom, Trivial<std::string>(true))), "True");
    EXPECT_EQ(txt(prettyTrivialWith(atom, Trivial<std::string>(false))), "False");
    EXPECT_EQ(txt(prettyTrivialWith(atom, NonTrivial<std::string>("p"))), "p");
    const B tree = Conjunct(conjunctAllOf<B>({Query<std::string>("a"),
                                               Disjunct(disjunctAllOf<B>({Query<std::string>("b"), Query<std::string>("c")}))}));
    // The expected text is built from the layout functions, so this checks which parts are nested
    // where and leaves the line breaking to those functions.
    EXPECT_EQ(txt(prettyBooleanExprWith(atom, tree)), txt(conjunctionLayout({text("a"), disjunctionLayout({text("b"), text("c")})})));
    EXPECT_EQ(txt(prettyDisjunctAllWith(atom, disjunctAllOf<std::string>({"x", "y"}))),
              txt(disjunctionLayout({text("x"), text("y")})));
}

TEST(AlgebraLayouts, LinearExpressionsAndBounds) {
    const NamedBoundCtx ns = names({"z", std::nullopt, "x"});  // newest first: level 0 is "x"
    // Twice level 0 minus level 2 plus 3. With the names above, level 0 is "x" and level 2 is "z";
    // the coefficient -1 appears as a bare minus sign.
    const TensorLinearExpr e = Sparse(std::vector<std::pair<V, mpq_class>>{{V(Lv(0)), 2}, {V(Lv(2)), -1}},
                                      syntax::ZeroDimTensor(mpq_class(3)));
    auto constant = [](const RationalTensor& t) { return syntax::prettyTensor(t); };
    EXPECT_EQ(txt(prettyLinearExprWithNames(ns, constant, e)), "2.0x - z + 3.0");
    // Level 1 is the entry without a name, and printing a variable that has none is a developer
    // error, not a placeholder in the output.
    const TensorLinearExpr unnamed = Sparse(std::vector<std::pair<V, mpq_class>>{{V(Lv(1)), 1}}, syntax::ZeroDimTensor(mpq_class(0)));
    EXPECT_EQ(test::developerErrorText([&] { prettyLinearExprWithNames(ns, constant, unnamed); }), "Missing name for variable 𝓵1");

    auto exprDoc = [&](const TensorLinearExpr& x) { return prettyLinearExprWithNames(ns, constant, x); };
    // Only the first list holds a bound, so the layout expected below has an empty second part.
    const TensorBounds bounds{{makeBound(InequalityRelation::Strict, e)}, {}};
    EXPECT_EQ(txt(prettyBoundsWith(exprDoc, bounds)),
              txt(boundsLayout({{pretty(InequalityRelation::Strict), text("2.0x - z + 3.0")}}, {})));
    EXPECT_EQ(txt(prettyBoundWith(exprDoc, makeBound(InequalityRelation::NonStrict, e))),
              txt(boundLayout(pretty(InequalityRelation::NonStrict), text("2.0x - z + 3.0"))));

    // With "b" the newest, level 0 is the last entry, "a".
    EXPECT_EQ(txt(prettyQueryVariableWith<Builtin>(PrintMode::Friendly, UserVariable(Lv(0)), names({"b", "a"}))), "a");
}

}  // namespace
}  // namespace quorlan
