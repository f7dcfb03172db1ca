// Values, closures, environments and glued expressions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan::test {
namespace {

using V = Value<Builtin>;
using Env = BoundEnv<Builtin>;

// DebugDisplay is the one test whose expected text spells this builtin out; elsewhere it only has
// to stand at the head of a spine.
const Builtin notB = Builtin(syntax::Not{});

// A binder with no name, whose visibility, relevance and provenance are all set by hand, so that a
// conversion that loses one of them is noticed.
EBinder typeOnly() { return binder(std::nullopt, type0(), syntax::Instance(true), Relevance::Irrelevant, prov(7)); }

TEST(Values, BoundContextToEnvironmentAndBack) {
  EXPECT_TRUE(boundContextToEnv<Builtin>(BoundCtx<E>()).empty());

  // Innermost first: z, y, x.
  BoundCtx<E> ctx = BoundCtx<E>().cons(binder("x")).cons(typeOnly()).cons(binder("z"));
  // Each binder becomes a bound variable with an empty spine, and the order stays innermost first.
  Env env = boundContextToEnv<Builtin>(ctx);
  std::vector<EnvEntry<Builtin>> entries = env.toVector();
  ASSERT_EQ(entries.size(), 3u);
  std::vector<std::int64_t> levels;
  for (const auto& e : entries) {
    // This has to be an ASSERT, since the lines below dereference the pointer.
    ASSERT_NE(e.value.asVBoundVar(), nullptr);
    EXPECT_TRUE(e.value.asVBoundVar()->spine.empty());
    levels.push_back(e.value.asVBoundVar()->level.unLv);
  }
  // Levels count from the outermost binder, so position i of 3 entries has level 3 - 1 - i: z at 0
  // gets 2, the nameless binder 1, and x gets 0.
  EXPECT_EQ(levels, (std::vector<std::int64_t>{2, 1, 0}));
  // The binder keeps everything but its type.
  EXPECT_EQ(entries[1].binder.provenance, prov(7));
  EXPECT_EQ(entries[1].binder.visibility, syntax::Instance(true));
  EXPECT_EQ(entries[1].binder.relevance, Relevance::Irrelevant);
  EXPECT_EQ(entries[1].binder.displayForm, typeOnly().displayForm);

  // The nameless binder keeps its place as nullopt; dropping it would shift the name of every
  // binder further out.
  NamedBoundCtx names = boundEnvToCtx(env);
  EXPECT_EQ(names.toVector(), (std::vector<std::optional<std::string>>{"z", std::nullopt, "x"}));

  // Each entry turns into a free variable named after its binder with " =" appended, "_" standing
  // in for a missing name, and applied to the entry's value.
  std::vector<V> cheat = cheatEnvToValues(env);
  ASSERT_EQ(cheat.size(), 3u);
  EXPECT_EQ(cheat[0].asVFreeVar()->identifier, syntax::stdlibIdentifier("z ="));
  EXPECT_EQ(cheat[1].asVFreeVar()->identifier, syntax::stdlibIdentifier("_ ="));
  const auto& arg = cheat[2].asVFreeVar()->spine.at(0);
  // The argument is a plain explicit, relevant one without provenance, and it holds the very node
  // of the environment entry, not a rebuilt equal value.
  EXPECT_TRUE(arg.provenance.isEmpty());
  EXPECT_EQ(arg.visibility, syntax::Explicit);
  EXPECT_EQ(arg.relevance, Relevance::Relevant);
  EXPECT_TRUE(arg.expr.sameNode(entries[2].value));
}

TEST(Values, ExtendingSharesAndLeavesTheOldEnvironment) {
  Env env = emptyBoundEnv<Builtin>();
  env = extendEnvWithDefined(V::VUniverse(UniverseLevel(0)), binder("a"), env);
  // The level comes from the caller, not from the length of the environment: here it is 5 although
  // only one entry lies below.
  Env bigger = extendEnvWithBound(Lv(5), binder("b"), env);
  EXPECT_EQ(env.size(), 1u);
  EXPECT_EQ(bigger.size(), 2u);
  EXPECT_EQ(bigger.lookup(Ix(0)).value.asVBoundVar()->level, Lv(5));
  EXPECT_EQ(syntax::nameOf(bigger.lookup(Ix(0)).binder), "b");
  // Adding b moves a from index 0 to index 1 in the new environment, while env itself still has a
  // at 0.
  EXPECT_TRUE(bigger.lookup(Ix(1)).value.sameNode(env.lookup(Ix(0)).value));
  EXPECT_TRUE(&bigger.lookup(Ix(1)) == &env.lookup(Ix(0)));  // the tail is shared, not copied

  // An index from a stored expression may lie outside: a developer error, never a read outside.
  EXPECT_EQ(developerErrorText([&] { (void)bigger.lookup(Ix(2)); }), "index 2 is outside the environment of 2 entries");
  // The negative index is made with Ix::unchecked, so the range test in lookup itself has to catch
  // it before any cell is read.
  EXPECT_EQ(developerErrorText([&] { (void)bigger.lookup(Ix::unchecked(-1)); }),
            "index -1 is outside the environment of 2 entries");
}

TEST(Values, LookupsInLongEnvironmentsAndSharedTails) {
  // Every index of environments of many lengths, some sharing their tails (the jumps of a cell
  // depend on its length only, so a shared tail serves both).
  Env env = emptyBoundEnv<Builtin>();
  // Starting from the empty environment makes prefixes[n] the one with exactly n entries, 0 to
  // 300.
  std::vector<Env> prefixes{env};
  for (std::int64_t i = 0; i < 300; ++i) {
    env = extendEnvWithBound(Lv(i), binder("x"), env);
    prefixes.push_back(env);
  }
  // This gives a second environment of 151 entries beside prefixes[151]; both have prefixes[150]
  // as their tail.
  Env branch = extendEnvWithBound(Lv(1000), binder("y"), prefixes[150]);
  // The entry at index i of n was added with level n - 1 - i, so for n = 3 the indices 0, 1, 2
  // give levels 2, 1, 0.
  for (std::size_t n = 0; n < prefixes.size(); ++n)
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(prefixes[n].lookup(Ix(static_cast<std::int64_t>(i))).value.asVBoundVar()->level.unLv,
                static_cast<std::int64_t>(n - 1 - i))
          << n << " " << i;
  EXPECT_EQ(branch.lookup(Ix(0)).value.asVBoundVar()->level, Lv(1000));
  // Index i of branch is index i - 1 of prefixes[150], whose level is 150 - 1 - (i - 1) = 150 - i;
  // the last one, i = 150, reaches level 0.
  for (std::int64_t i = 1; i <= 150; ++i) EXPECT_EQ(branch.lookup(Ix(i)).value.asVBoundVar()->level, Lv(150 - i));
}

TEST(Values, EnvironmentsOfContextsAgreeWhetherBuiltAfreshOrExtended) {
  // The environment of the context asked for just before, of it with one binder more, or of a
  // part of it further out, is taken from the last one; another context's is built afresh. All
  // agree entry by entry.
  BoundCtx<E> small = BoundCtx<E>().cons(binder("x")).cons(binder("y"));
  // This context has small as its tail, whereas other has the same length but different names, so
  // reuse decided by length alone would give wrong names below.
  BoundCtx<E> bigger = small.cons(binder("z"));
  BoundCtx<E> other = BoundCtx<E>().cons(binder("p")).cons(binder("q")).cons(binder("r"));
  // Reduces an environment to names and levels, innermost first. It dereferences asVBoundVar
  // without a check, so it suits only environments made of bound variables.
  auto shape = [](const Env& env) {
    std::vector<std::pair<std::optional<std::string>, std::int64_t>> out;
    for (const auto& e : env) out.emplace_back(syntax::nameOf(e.binder), e.value.asVBoundVar()->level.unLv);
    return out;
  };
  using Shape = std::vector<std::pair<std::optional<std::string>, std::int64_t>>;
  const Shape smallShape{{"y", 1}, {"x", 0}}, biggerShape{{"z", 2}, {"y", 1}, {"x", 0}};
  // The order of the calls from here on matters, because what a call can reuse depends on the
  // context asked for before it. Reordering them would change which paths are exercised.
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(small)), smallShape);
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(small)), smallShape);
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(bigger)), biggerShape);
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(other)), (Shape{{"r", 2}, {"q", 1}, {"p", 0}}));
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(small)), smallShape);
  // An empty context in between must give an empty environment and leave the following call
  // correct.
  EXPECT_TRUE(boundContextToEnv<Builtin>(BoundCtx<E>()).empty());
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(bigger)), biggerShape);
  // A part further out of the last context is taken from it (two binders out, then one); a shorter
  // context that is not such a part is built afresh.
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(bigger.tail().tail())), (Shape{{"x", 0}}));
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(bigger)), biggerShape);
  // small is the tail of bigger, so this steps one binder out, and the next call steps back in.
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(small)), smallShape);
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(bigger)), biggerShape);
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(other.tail())), (Shape{{"q", 1}, {"p", 0}}));
  // This context is built separately, with the same name and length as small.tail() but no cells
  // in common with it.
  EXPECT_EQ(shape(boundContextToEnv<Builtin>(BoundCtx<E>().cons(binder("x")))), (Shape{{"x", 0}}));
}

TEST(Values, PredicatesAndTheBuiltinView) {
  Spine<Builtin> spine{syntax::explicitArg(V::VBoundVar(Lv(0)))};
  V appliedMeta = V::VMeta(MetaID(3), spine);
  V appliedVar = V::VBoundVar(Lv(1), spine);
  V builtin = V::VBuiltin(notB);
  // A head applied to arguments still counts: the spine of appliedMeta is not empty, and the same
  // holds for appliedVar below.
  EXPECT_TRUE(isNMeta(appliedMeta));
  EXPECT_EQ(getNMeta(appliedMeta), MetaID(3));
  EXPECT_TRUE(isVBoundVar(appliedVar));
  EXPECT_TRUE(isNTypeUniverse(V::VUniverse(UniverseLevel(1))));
  EXPECT_FALSE(isNMeta(builtin));
  EXPECT_FALSE(getNMeta(builtin).has_value());
  EXPECT_FALSE(isVBoundVar(builtin));
  EXPECT_FALSE(isNTypeUniverse(builtin));

  // A builtin without arguments yields an empty spine, which differs from the nullopt given for a
  // value with another head.
  auto bare = getVBuiltin(builtin);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->first, notB);
  EXPECT_TRUE(bare->second.empty());
  EXPECT_FALSE(getVBuiltin(V::VFreeVar(ident("f"))).has_value());
  // Taking apart what mkVBuiltin put together gives back the same builtin and the same argument
  // node.
  auto roundTrip = getVBuiltin(mkVBuiltin(notB, spine));
  ASSERT_TRUE(roundTrip.has_value());
  EXPECT_EQ(roundTrip->first, notB);
  ASSERT_EQ(roundTrip->second.size(), 1u);
  EXPECT_TRUE(roundTrip->second[0].expr.sameNode(spine[0].expr));
}

TEST(Values, HoldersKeepSharedNodesAliveThroughCopiesAndAssignments) {
  V leaf = V::VBoundVar(Lv(7));
  V outer = V::VBuiltin(notB, {syntax::explicitArg(leaf)});
  {
    // Both holders die at the end of this block, one of them already moved from; outer must still
    // own a live node afterwards.
    V copy = outer;
    V moved = std::move(copy);
    EXPECT_TRUE(moved.sameNode(outer));
  }
  ASSERT_NE(outer.asVBuiltin(), nullptr);
  EXPECT_TRUE(outer.asVBuiltin()->spine[0].expr.sameNode(leaf));

  // A value assigned from inside the node it replaces: that node goes, the child stays.
  V holder = V::VBuiltin(notB, {syntax::explicitArg(V::VBoundVar(Lv(3)))});
  // The right side is a reference into the node that holder alone keeps alive. The child has to be
  // secured before the old node is released, or the assignment would read freed memory.
  holder = holder.asVBuiltin()->spine[0].expr;
  ASSERT_NE(holder.asVBoundVar(), nullptr);
  EXPECT_EQ(holder.asVBoundVar()->level, Lv(3));
  // Self-assignment through a reference: releasing the node first would destroy the last hold on
  // it.
  const V& same = holder;
  holder = same;
  ASSERT_NE(holder.asVBoundVar(), nullptr);
  EXPECT_EQ(holder.asVBoundVar()->level, Lv(3));

  // A value moved in place of the node that held it.
  V chain = V::VBuiltin(notB, {syntax::explicitArg(V::VBuiltin(notB, {syntax::explicitArg(V::VBoundVar(Lv(5)))}))});
  // inner is a second holder of the child, so the child outlives the outer node that chain lets go
  // of on the next line.
  V inner = chain.asVBuiltin()->spine[0].expr;
  chain = std::move(inner);
  ASSERT_NE(chain.asVBuiltin(), nullptr);
  ASSERT_NE(chain.asVBuiltin()->spine[0].expr.asVBoundVar(), nullptr);
  EXPECT_EQ(chain.asVBuiltin()->spine[0].expr.asVBoundVar()->level, Lv(5));

  // Letting go of one holder leaves the node to the others.
  outer = V::VUniverse(UniverseLevel(0));
  // The node outer gave up held leaf in its spine; its end must take away just that one hold.
  ASSERT_NE(leaf.asVBoundVar(), nullptr);
  EXPECT_EQ(leaf.asVBoundVar()->level, Lv(7));
}

TEST(Values, TraversalsKeepWhatTheyDoNotVisit) {
  // The first argument differs from an explicit, relevant one in every field, so a traversal that
  // rebuilt arguments with defaults would fail.
  Spine<Builtin> spine{ValueArg<Builtin>{prov(1), syntax::Implicit(true), Relevance::Irrelevant, V::VBoundVar(Lv(0))},
                       syntax::explicitArg(V::VBoundVar(Lv(1)))};
  std::vector<std::int64_t> order;
  // The function sees the values from left to right and only replaces them: level 1 becomes 11 in
  // the second argument.
  Spine<Builtin> out = traverseSpine<Builtin>(
      [&](const V& v) {
        order.push_back(v.asVBoundVar()->level.unLv);
        return V::VBoundVar(Lv(v.asVBoundVar()->level.unLv + 10));
      },
      spine);
  EXPECT_EQ(order, (std::vector<std::int64_t>{0, 1}));
  EXPECT_EQ(out[0].provenance, prov(1));
  EXPECT_EQ(out[0].visibility, syntax::Implicit(true));
  EXPECT_EQ(out[0].relevance, Relevance::Irrelevant);
  EXPECT_EQ(out[1].expr.asVBoundVar()->level, Lv(11));
  int calls = 0;
  EXPECT_TRUE(traverseSpine<Builtin>([&](const V& v) { ++calls; return v; }, Spine<Builtin>{}).empty());
  EXPECT_EQ(calls, 0);

  GluedExpr<Builtin> g = Glued(bv(0, prov(4)), V::VUniverse(UniverseLevel(0)));
  // Each of the two traversals replaces one half of the pair and must hand on the other half as
  // the same node.
  GluedExpr<Builtin> n = traverseNormalised<Builtin>([](const V&) { return V::VUniverse(UniverseLevel(1)); }, g);
  EXPECT_TRUE(n.unnormalised.sameNode(g.unnormalised));
  EXPECT_EQ(n.normalised.asVUniverse()->level, UniverseLevel(1));
  GluedExpr<Builtin> u = traverseUnnormalised<Builtin>([](const E&) { return hole("u"); }, g);
  EXPECT_TRUE(u.normalised.sameNode(g.normalised));
  EXPECT_EQ(u.unnormalised, hole("u"));
  // The provenance is that of the unnormalised expression, which was made with prov(4).
  EXPECT_EQ(provenanceOf(g), prov(4));
}

TEST(Values, DebugDisplay) {
  ValueBinder<Builtin> b{noProvenance, syntax::mkDefaultBinderDisplayForm("x"), syntax::Explicit, Relevance::Relevant,
                         V::VUniverse(UniverseLevel(0))};
  Env env = extendEnvWithBound(Lv(0), binder("y"), Env());
  V lam = V::VLam(b, Closure<Builtin>{env, bv(1)});
  // The type of an environment binder prints as (), while the lambda's own binder shows its value
  // type. An empty provenance prints as nothing, which leaves the two spaces after Binder.
  EXPECT_EQ(showValue(lam),
            "VLam (Binder  (BinderDisplayForm (OnlyName \"x\") True) Explicit Relevant (VUniverse (UniverseLevel 0))) "
            "(Closure [(Binder  (BinderDisplayForm (OnlyName \"y\") True) Explicit Relevant (),VBoundVar (Lv {unLv = "
            "0}) [])] (BoundVar  (InnerIx {unIx = 1})))");
  // At precedence 11 an application is put in parentheses, as an argument would be; the calls
  // without a precedence print none around the whole.
  EXPECT_EQ(showValue(V::VBuiltin(notB, {syntax::explicitArg(V::VMeta(MetaID(2)))}), 11),
            "(VBuiltin (BuiltinFunction Not) [Arg  Explicit Relevant (VMeta (MetaID 2) [])])");
  // The record's identifier and the field name print together as a pair after the record value.
  EXPECT_EQ(showValue(V::VRecordAcc(V::VFreeVar(ident("r")), ident("R"), field("a"))),
            "VRecordAcc (VFreeVar (Identifier [User] \"r\") []) (Identifier [User] \"R\",FieldName  \"a\")");
  syntax::FieldMap<V> fields;
  fields.insert(field("a"), V::VUniverse(UniverseLevel(0)));
  EXPECT_EQ(showValue(V::VRecord(ident("R"), fields)),
            "VRecord (Identifier [User] \"R\") (fromList [(FieldName  \"a\",VUniverse (UniverseLevel 0))])");
  EXPECT_EQ(showGlued(Glued(hole("h"), V::VUniverse(UniverseLevel(0)))),
            "Glued {unnormalised = Hole  \"h\", normalised = VUniverse (UniverseLevel 0)}");
  EXPECT_EQ(showEnv(Env()), "[]");
}

}  // namespace
}  // namespace quorlan::test
