// Very long and very deep trees: nothing here may exhaust the stack.

#include <gtest/gtest.h>

#include <string>

#include "Data/Code/ExprBinary.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/ExprFreeVars.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan::test {
namespace {

E consList(std::size_t n) {
  E list = builtin(Builtin(syntax::Nil{}));
  E cons = builtin(Builtin(syntax::Cons{}));
  for (std::size_t i = 0; i < n; ++i) list = normApp(cons, {im(type0()), ex(bv(0)), ex(list)});
  return list;
}

TEST(DeepTrees, LongListIsCopiedComparedHashedAndReleased) {
  E a = consList(100000);
  E copy = a;
  E b = consList(100000);
  EXPECT_FALSE(a.sameNode(b));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_NE(a, consList(99999));
  // Each list is released as its last handle goes.
}

// A tree whose parts are also held elsewhere: releasing it frees only what it alone held, and the
// shared parts keep all their children, whichever slot of a node they sit in.
TEST(DeepTrees, ReleaseKeepsSharedParts) {
  E shared = consList(1000);
  E sharedLambda = lam(app(fv("g"), {shared, bv(0)}));
  std::vector<E> kept;
  {
    E tree = fv("root");
    for (int i = 0; i < 3000; ++i) {
      E part = i % 7 == 0 ? sharedLambda : app(fv("h"), {bv(0), i % 3 == 0 ? shared : consList(3)});
      tree = i % 2 == 0 ? app(fv("f"), {part, tree, bv(1)}) : E::Pi(noProvenance, binder("x", tree), part);
      if (i % 500 == 0) kept.push_back(tree);
    }
  }
  EXPECT_EQ(shared, consList(1000));
  EXPECT_EQ(sharedLambda, lam(app(fv("g"), {consList(1000), bv(0)})));
  for (const E& k : kept) EXPECT_GT(k.looseBound(), 0u);
  EXPECT_EQ(kept.front(), app(fv("f"), {sharedLambda, fv("root"), bv(1)}));
}

// Ten thousand levels, cycling through the three ways expressions nest: a lambda's body, an
// application's argument, and a binder's type.
E deepNesting(std::size_t levels) {
  E e = app(fv("leaf"), {bv(0), bv(5000)});
  for (std::size_t i = 0; i < levels; ++i) {
    switch (i % 3) {
      case 0:
        e = lam(e);
        break;
      case 1:
        e = app(fv("f"), {e, bv(0)});
        break;
      default:
        e = E::Pi(noProvenance, binder("x", e), bv(0));
        break;
    }
  }
  return e;
}

void tenThousandLevels() {
  E e = deepNesting(10000);
  // The leaf's index 5000 lies under 3,334 lambdas: 1666 is free at the root.
  EXPECT_EQ(e.looseBound(), 1667u);

  E substituted = substDBInto(fv("v"), e);
  EXPECT_EQ(substituted.looseBound(), 1666u);
  EXPECT_EQ(liftDBIndices(Lv(1), liftDBIndices(Lv(1), e)), liftDBIndices(Lv(2), e));

  EXPECT_EQ(freeVarsIn(e), (std::set<Identifier>{ident("f"), ident("leaf")}));
  E same = traverseFreeVarsM<Builtin>(
      [](const EBinder&, const auto& body) { return body(); },
      [](const auto& recurse, const Provenance& p, const Identifier& id, const std::vector<EArg>& args) {
        return normAppList(E::FreeVar(p, id), syntax::traverseArgs(recurse, args));
      },
      e);
  EXPECT_EQ(same, e);
  EXPECT_EQ(replace(e, [](const E&, Lv) { return std::optional<E>(); }), e);

  platform::ByteWriter w;
  encodeExpr(w, e);
  platform::ByteReader r(w.bytes());
  EXPECT_EQ(decodeExpr(r), e);

  std::string shown = showExpr(e);
  EXPECT_EQ(shown.substr(0, 6), "Lam  (");
}

TEST(DeepTrees, TenThousandLevelsGoThroughEveryWalk) { onDeepStack([] { tenThousandLevels(); }); }

TEST(DeepTrees, LongValuesAndEnvironmentsAreReleased) {
  using V = Value<Builtin>;
  V v = V::VBuiltin(Builtin(syntax::Nil{}));
  BoundEnv<Builtin> env;
  for (int i = 0; i < 100000; ++i) {
    v = V::VBuiltin(Builtin(syntax::Cons{}), {syntax::explicitArg(V::VBoundVar(Lv(i))), syntax::explicitArg(v)});
    env = extendEnvWithDefined(v, binder("x"), env);
  }
  // A chain of closures, each holding the environment of the one before.
  V lamChain = V::VUniverse(UniverseLevel(0));
  for (int i = 0; i < 100000; ++i)
    lamChain = V::VLam(ValueBinder<Builtin>{noProvenance, syntax::mkDefaultBinderDisplayForm("x"), syntax::Explicit,
                                            Relevance::Relevant, lamChain},
                       Closure<Builtin>{extendEnvWithDefined(lamChain, binder("y"), BoundEnv<Builtin>()), bv(0)});
  EXPECT_EQ(env.size(), 100000u);
}

}  // namespace
}  // namespace quorlan::test
