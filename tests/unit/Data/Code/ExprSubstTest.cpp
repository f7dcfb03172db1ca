// Substitution of bound variables.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprSubst.hpp"

namespace quorlan::test {
namespace {

E f = fv("f");

// A row of the tables below: what a substitution gave and what it should give.
struct Case {
  const char* name;
  E actual;
  E expected;
};

TEST(Substitution, WorkedExample) {
  // Body λ. 0 (1) (2), value f 0: inside the lambda 1 becomes the value lifted by one, and 2 moves
  // one binder out.
  E v = app(f, {bv(0)});
  E body = lam(app(bv(0), {bv(1), bv(2)}));
  EXPECT_EQ(substDBInto(v, body), lam(app(bv(0), {app(f, {bv(1)}), bv(1)})));

  // At the root the value replaces the function unlifted and the application is merged; the
  // value's own index 0 is not substituted again.
  E x = bv(3);
  E merged = substDBInto(v, app(bv(0), {x}));
  EXPECT_EQ(merged, app(f, {bv(0), bv(2)}));
  EXPECT_TRUE(merged.asApp()->fun.sameNode(f));
}

TEST(Substitution, EdgeCases) {
  E v = hole("v");
  const std::vector<Case> cases = {
      {"lift under a binder", liftDBIndices(Lv(2), lam(app(bv(0), {bv(1)}))), lam(app(bv(0), {bv(3)}))},
      {"lift by nothing", liftDBIndices(Lv(0), lam(app(bv(0), {bv(1)}))), lam(app(bv(0), {bv(1)}))},
      {"lower by a negative lift", liftDBIndices(Lv(-1), app(bv(2), {bv(1)})), app(bv(1), {bv(0)})},
      {"the variable itself", substDBInto(v, bv(0)), v},
      {"a variable above it", substDBInto(v, bv(3)), bv(2)},
      {"a meta is left alone", substDBInto(v, meta(4)), meta(4)},
      {"let: bound expression at depth 0, body one deeper", substDBInto(app(f, {bv(0)}), let(bv(0), bv(1))),
       let(app(f, {bv(0)}), app(f, {bv(1)}))},
      {"at level 1", substDBIntoAtLevel(Ix(1), v, app(f, {bv(0), bv(1), bv(2)})), app(f, {bv(0), v, bv(1)})},
      {"renaming 0 to 5", substDBAll(Lv(0), [](Ix k) { return k == Ix(0) ? std::optional<Ix>(Ix(5)) : std::nullopt; },
                                     app(bv(0), {lam(bv(1)), bv(1)})),
       app(bv(5), {lam(bv(6)), bv(1)})},
      {"renaming below a starting depth",
       substDBAll(Lv(1), [](Ix k) { return std::optional<Ix>(Ix(k.unIx + 10)); }, app(bv(0), {bv(1)})),
       app(bv(0), {bv(11)})},
      {"substituteDB hands indices relative to the starting depth",
       substituteDB<Builtin>(Lv(2), [&](Ix k) -> SubstResult<Builtin> { return k == Ix(0) ? SubstResult<Builtin>(v) : k; },
                             app(bv(1), {bv(2), bv(3)})),
       app(bv(1), {v, bv(3)})},
      {"substituteDB lifts a value placed under binders",
       substituteDB<Builtin>(Lv(0), [](Ix) -> SubstResult<Builtin> { return app(fv("g"), {bv(0)}); }, lam(bv(1))),
       lam(app(fv("g"), {bv(1)}))},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name << ": " << showExpr(c.actual);
}

TEST(Substitution, InstantiatingLambdasWithArguments) {
  E a = hole("a"), x = hole("x");
  EXPECT_EQ(substArgs(lam(lam(bv(1))), {ex(a), ex(x)}), a);
  EXPECT_EQ(substArgs(fv("g"), {ex(a)}), app(fv("g"), {a}));
  E g = lam(bv(0));
  EXPECT_TRUE(substArgs(g, {}).sameNode(g));
  // A lambda that a substitution brings to the front takes the next argument too.
  EXPECT_EQ(substArgs(lam(bv(0)), {ex(lam(app(f, {bv(0)}))), ex(x)}), app(f, {x}));
  // Left-over arguments merge into an application.
  EXPECT_EQ(substArgs(lam(app(f, {bv(0)})), {ex(a), im(x)}), normApp(f, {ex(a), im(x)}));
  // Visibilities are not compared with the binder's.
  EXPECT_EQ(substArgs(lam(bv(0)), {inst(a)}), a);

  // Many lambdas at once give what one argument at a time gives: here a body mentioning every
  // lambda's variable, a variable from outside them, and an argument that itself has free
  // variables placed under a binder of the body.
  const std::size_t n = 6;
  E body = lam(app(f, {bv(0), bv(1), bv(3), bv(6), bv(7), bv(8)}));
  E fun = body;
  for (std::size_t i = 0; i < n; ++i) fun = lam(fun);
  std::vector<ExprArg<Builtin>> args;
  for (std::size_t i = 0; i < n; ++i) args.push_back(ex(i % 2 == 0 ? app(fv("g"), {bv(static_cast<std::int64_t>(i))}) : hole("h")));
  args.push_back(ex(x));
  E oneByOne = fun;
  for (std::size_t i = 0; i < n; ++i) oneByOne = substDBInto(args[i].expr, oneByOne.asLam()->body);
  oneByOne = substDBInto(x, oneByOne.asLam()->body);
  EXPECT_EQ(substArgs(fun, args), oneByOne) << showExpr(substArgs(fun, args)) << " " << showExpr(oneByOne);
  // Fewer arguments than lambdas: the rest stay.
  args.erase(args.begin() + 3, args.end());
  E partial = fun;
  for (std::size_t i = 0; i < 3; ++i) partial = substDBInto(args[i].expr, partial.asLam()->body);
  EXPECT_EQ(substArgs(fun, args), partial);
}

// A body taken to stand under k lambdas gives what the k lambdas built around it give: with the
// body's own lambdas taking further arguments in the same walk, with arguments left over, and with
// a single lambda.
TEST(Substitution, InstantiatingABodyUnderLambdasNotBuilt) {
  E x = hole("x"), y = hole("y"), z = hole("z");
  auto under = [](std::size_t k, E body) {
    for (std::size_t i = 0; i < k; ++i) body = lam(body);
    return body;
  };
  struct Case {
    const char* name;
    E body;
    std::size_t lambdas;
    std::vector<ExprArg<Builtin>> args;
  };
  const std::vector<Case> cases = {
      {"exactly the lambdas", app(f, {bv(0), bv(1), bv(2)}), 2, {ex(x), ex(y)}},
      {"the body's own lambda takes the next", lam(app(f, {bv(0), bv(1), bv(2)})), 2, {ex(x), ex(y), ex(z)}},
      {"arguments left over", app(f, {bv(1)}), 2, {ex(x), ex(y), im(z)}},
      {"one lambda", app(f, {bv(0), bv(1)}), 1, {ex(app(fv("g"), {bv(0)}))}},
      {"no lambda", lam(bv(0)), 0, {ex(x)}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(substArgsUnder(c.body, c.lambdas, c.args), substArgs(under(c.lambdas, c.body), c.args)) << c.name;
  EXPECT_EQ(developerErrorText([&] { (void)substArgsUnder(bv(0), 2, {ex(x)}); }),
            "fewer arguments than lambdas to instantiate");
}

// The bound expressions of nested lets substituted together give the very tree (provenances
// included, so compared by their encoding) that substituting them one at a time, innermost first,
// gives: with bound expressions that mention the lets before them and variables from outside,
// places under binders of the body, variables at the head of an application (merged with the
// substituted head), and the outer variables lowered.
TEST(Substitution, NestedLetValuesAllAtOnce) {
  auto encoded = [](const E& e) {
    platform::ByteWriter w;
    encodeExpr(w, e);
    return w.take();
  };
  auto oneByOne = [](const std::vector<E>& values, E body) {
    for (auto it = values.rbegin(); it != values.rend(); ++it) body = substDBInto(*it, body);
    return body;
  };
  E g = fv("g", prov(9));
  // Values are outermost first: under value k, index i < k is the let k - 1 - i.
  const std::vector<E> chain = {
      app(g, {bv(0, prov(1))}),                          // an outer variable
      app(f, {bv(0, prov(2)), bv(1, prov(3))}),          // the first let and an outer variable
      lam(app(bv(1, prov(4)), {bv(0), bv(2, prov(5))})),  // both lets, under a binder of its own
  };
  struct Case {
    const char* name;
    std::vector<E> values;
    E body;
  };
  const std::vector<Case> cases = {
      {"no values", {}, app(f, {bv(0), bv(2)})},
      {"one value", {chain[0]}, app(f, {bv(0, prov(6)), bv(1, prov(7)), bv(0)})},
      {"every let and outer variables at the root", chain, app(f, {bv(0), bv(1), bv(2), bv(3, prov(8)), bv(4)})},
      {"under binders of the body", chain,
       lam(let(bv(1), pi(app(f, {bv(2), bv(3), bv(4), bv(5)}), bv(3)), app(g, {bv(4)})))},
      {"a let at the head of an application", chain, app(bv(1), {bv(0), bv(3)})},
      {"the body mentions no let", chain, lam(app(f, {bv(0), bv(4)}))},
      {"closed values", {fv("c"), hole("h"), app(f, {bv(1)})}, app(f, {bv(0), lam(bv(2)), bv(3)})},
      // A meta over its context holds its variables in one node: lets and outer variables alike.
      {"metas over their context", chain,
       app(f, {E::MetaOverContext(prov(10), MetaID(0), 5), lam(E::MetaOverContext(prov(11), MetaID(1), 2, 2)),
               E::MetaOverContext(prov(12), MetaID(2), 1, 4)})},
      {"a value holding a meta over its context",
       {bv(0), E::MetaOverContext(prov(13), MetaID(3), 2)}, app(f, {bv(0), bv(1), bv(2)})},
  };
  for (const Case& c : cases) {
    E together = substDBIntoNested(c.values, c.body);
    E expected = oneByOne(c.values, c.body);
    EXPECT_EQ(encoded(together), encoded(expected))
        << c.name << ": " << showExpr(together) << " against " << showExpr(expected);
  }

  // A long chain, each value mentioning every let before it and an outer variable, the body
  // mentioning each let at the root and under a binder.
  std::vector<E> values;
  std::vector<E> args;
  for (std::int64_t k = 0; k < 12; ++k) {
    std::vector<E> mentions;
    for (std::int64_t i = 0; i <= k; ++i) mentions.push_back(bv(i, prov(k + 1, i + 1)));
    values.push_back(app(k % 3 == 0 ? g : f, mentions));
    args.push_back(bv(k));
    args.push_back(lam(bv(k + 1)));
  }
  args.push_back(bv(12, prov(40)));
  E body = app(f, args);
  EXPECT_EQ(encoded(substDBIntoNested(values, body)), encoded(oneByOne(values, body)));
  // A value is substituted once: the places at the same depth share it.
  E together = substDBIntoNested(values, app(f, {bv(3), bv(3), lam(bv(4)), lam(bv(4))}));
  const auto& out = together.asApp()->args;
  EXPECT_TRUE(out[0].expr.sameNode(out[1].expr));
  EXPECT_TRUE(out[2].expr.asLam()->body.sameNode(out[3].expr.asLam()->body));
}

TEST(Substitution, ArgumentsAndBindersKeepEverythingButTheirExpression) {
  SubstEnv<Builtin> env{Lv(0), [](Ix k) -> SubstResult<Builtin> { return shiftDBIndex(k, Lv(1)); }};
  EArg a = subst(EArg{prov(1), syntax::Instance(true), Relevance::Irrelevant, bv(0)}, env);
  EXPECT_EQ(a.provenance, prov(1));
  EXPECT_EQ(a.visibility, syntax::Instance(true));
  EXPECT_EQ(a.relevance, Relevance::Irrelevant);
  EXPECT_EQ(a.expr, bv(1));
  EBinder b = subst(binder("x", bv(0), syntax::Implicit(true), Relevance::Irrelevant, prov(2)), env);
  EXPECT_EQ(b.provenance, prov(2));
  EXPECT_EQ(syntax::nameOf(b), "x");
  EXPECT_EQ(b.type, bv(1));
  // underDBBinder runs the computation one binder deeper.
  EXPECT_EQ(underDBBinder(env, [](const SubstEnv<Builtin>& inner) { return inner.depth; }), Lv(1));
}

TEST(Substitution, NegativeIndicesAreDeveloperErrors) {
  EXPECT_EQ(developerErrorText([] { (void)liftDBIndices(Lv(-2), app(bv(1), {bv(0)})); }), "malformed ix -1");
  EXPECT_EQ(developerErrorText([] {
              (void)substDBAll(Lv(0), [](Ix) { return std::optional<Ix>(Ix::unchecked(-3)); }, lam(bv(1)));
            }),
            "malformed ix -2");
}

TEST(Substitution, ClosedSubtreesAndPreservedProvenances) {
  // A sub-tree with no free index comes back as the very same node.
  E closed = lam(app(fv("g"), {bv(0)}));
  E e = app(bv(0), {closed, bv(1)});
  E lifted = liftDBIndices(Lv(3), e);
  EXPECT_TRUE(lifted.asApp()->args[0].expr.sameNode(closed));
  E substituted = substDBInto(hole("v"), e);
  EXPECT_TRUE(substituted.asApp()->args[0].expr.sameNode(closed));
  // Only the function changes: every argument is kept as it was, its visibility included.
  E hidden = hole("h");
  E onlyFun = substDBInto(hole("v"), App(bv(0), {EArg{prov(4), syntax::Implicit(false), Relevance::Relevant,
                                                             hidden},
                                                  syntax::explicitArg(closed)}));
  ASSERT_EQ(onlyFun.asApp()->args.size(), 2u);
  EXPECT_TRUE(onlyFun.asApp()->args[0].expr.sameNode(hidden));
  EXPECT_EQ(onlyFun.asApp()->args[0].provenance, prov(4));
  EXPECT_TRUE(syntax::isImplicit(onlyFun.asApp()->args[0].visibility));
  EXPECT_TRUE(onlyFun.asApp()->args[1].expr.sameNode(closed));
  // Nothing free at all: the whole expression.
  EXPECT_TRUE(liftDBIndices(Lv(3), closed).sameNode(closed));
  EXPECT_TRUE(substDBInto(hole("v"), closed).sameNode(closed));

  // Renamed variables keep their provenance; rebuilt nodes keep theirs.
  E withProvs = E::Lam(prov(1), binder("x", type0(), syntax::Explicit, Relevance::Relevant, prov(2)), bv(3, prov(3)));
  E out = liftDBIndices(Lv(1), withProvs);
  EXPECT_EQ(out.asLam()->provenance, prov(1));
  EXPECT_EQ(out.asLam()->binder.provenance, prov(2));
  EXPECT_EQ(out.asLam()->body.asBoundVar()->provenance, prov(3));
  EXPECT_EQ(out.asLam()->body.asBoundVar()->ix, Ix(4));
}

// A node keeps its loose bound exactly only up to a few million (`ExprNode::looseUnknown`); past
// that the bound reads as unknown, and lifting, lowering, substitution and equality must still walk
// into the tree and give what they give on any other index.
TEST(Substitution, LooseBoundsTooLargeToStoreAreNeverTakenForClosed) {
  constexpr std::uint64_t unknown = std::numeric_limits<std::uint64_t>::max();
  constexpr auto top = static_cast<std::int64_t>(ExprNode<Builtin>::looseUnknown);
  constexpr std::int64_t big = std::int64_t{1} << 40;
  E compactBig = E::MetaOverContext(noProvenance, MetaID(7), 2, std::uint64_t{1} << 31);
  struct Bound {
    const char* name;
    E e;
    std::uint64_t loose;
  };
  for (const Bound& c : std::vector<Bound>{
           {"largest exact bound", bv(top - 2), static_cast<std::uint64_t>(top - 1)},
           {"first bound too large", bv(top - 1), unknown},
           {"huge index", bv(big), unknown},
           {"in an application", app(f, {bv(0), bv(big)}), unknown},
           {"under binders, still unknown", lam(lam(bv(top - 1))), unknown},
           {"meta over a context far out", compactBig, unknown},
       }) {
    EXPECT_EQ(c.e.looseBound(), c.loose) << c.name;
    EXPECT_EQ(c.loose == unknown, !c.e.closedAt(Lv(big))) << c.name;
  }

  E v = fv("v");
  const std::vector<Case> cases = {
      {"lift", liftDBIndices(Lv(1), lam(app(f, {bv(0), bv(big)}))), lam(app(f, {bv(0), bv(big + 1)}))},
      {"lift at the edge", liftDBIndices(Lv(1), bv(top - 2)), bv(top - 1)},
      {"lower", liftDBIndices(Lv(-1), lam(app(f, {bv(0), bv(big)}))), lam(app(f, {bv(0), bv(big - 1)}))},
      {"substitute", substDBInto(v, lam(app(bv(1), {bv(big)}))), lam(app(v, {bv(big - 1)}))},
      {"substitute back to an exact bound", substDBInto(v, app(bv(0), {bv(top - 1)})), app(v, {bv(top - 2)})},
      {"lower in a window", lowerDBIndicesIn(big, big + 1, 3, app(f, {bv(1), bv(big)})), app(f, {bv(1), bv(big - 3)})},
      {"many values", substDBIntoMany({v, fv("w")}, lam(app(bv(1), {bv(2), bv(big)}))),
       lam(app(fv("w"), {v, bv(big - 2)}))},
      {"meta over a context far out", liftDBIndices(Lv(1), compactBig),
       E::MetaOverContext(noProvenance, MetaID(7), 2, (std::uint64_t{1} << 31) + 1)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.name << ": " << showExpr(c.actual);
    EXPECT_EQ(c.actual.looseBound(), c.expected.looseBound()) << c.name;
  }
  EXPECT_EQ(substDBInto(v, app(bv(0), {bv(top - 1)})).looseBound(), static_cast<std::uint64_t>(top - 1));

  // Equal bounds say nothing about the indices: equality compares them.
  EXPECT_NE(app(f, {bv(big)}), app(f, {bv(big + 1)}));
  EXPECT_NE(lam(bv(top)), lam(bv(top + 1)));
  EXPECT_EQ(lam(app(f, {bv(big)})), lam(app(f, {bv(big)})));
  // Stored and read back alike.
  platform::ByteWriter w;
  encodeExpr(w, lam(app(f, {bv(0), bv(big)})));
  platform::ByteReader r(w.bytes());
  EXPECT_EQ(decodeExpr(r), lam(app(f, {bv(0), bv(big)})));
}

}  // namespace
}  // namespace quorlan::test
