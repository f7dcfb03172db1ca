// Meta collection, substitution of solved metas, the meta chain walk and forcing, over the test
// vocabulary.

#include <gtest/gtest.h>

#include "Compile/Type/Force.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Platform/Stack.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// Covers how solved metas vanish from terms: collecting the metas a term mentions, walking chains
// of metas solved by metas, substituting solutions into expressions, values, constraints,
// declarations and the meta store, and forcing the head of a value. SubstScene wraps a checker and
// makes, solves and substitutes in one line each. Its metas are numbered from 0 in the order they
// are made, so a test writes metaE(2) for its third meta and the order of creation matters. The
// checker state also holds shortcuts recorded while chains are walked, and some tests compare
// walks with and without them.
E pi(const std::string& n, E dom, E body) { return E::Pi(noProvenance, [&] {
  auto b = namedBinder(n);
  b.type = std::move(dom);
  return b;
}(), std::move(body)); }
E lamOver(const std::string& n, E dom, E body) {
  auto b = namedBinder(n);
  b.type = std::move(dom);
  return E::Lam(noProvenance, std::move(b), std::move(body));
}
E record(std::vector<std::pair<std::string, E>> fields) {
  ExprFields<TB> fs;
  for (auto& [n, e] : fields) fs.emplace_back(FieldName{noProvenance, n}, std::move(e));
  return E::Record(noProvenance, s::userIdentifier("R"), std::move(fs));
}
// Builds the addition node directly and evaluates nothing, so the sum stays unreduced until
// forcing or substitution evaluates it again.
Value<TB> vAdd(V a, V b) { return V::VBuiltin(tb(TOp::TAdd), {s::explicitArg(std::move(a)), s::explicitArg(std::move(b))}); }

// ---- Collection -------------------------------------------------------------------------------

TEST(MetaCollection, EveryTermKind) {
  E m3 = E::UnsafeApp(metaE(3), {s::explicitArg(bound(1)), s::explicitArg(bound(0))});
  EXPECT_EQ(metasIn(m3), metaSet({3}));
  EXPECT_EQ(metasIn(pi("x", metaE(1), metaE(2))), metaSet({1, 2}));
  EXPECT_EQ(metasIn(lamOver("x", metaE(1), metaE(2))), metaSet({1, 2}));
  E let = E::Let(noProvenance, metaE(3), [] {
    auto b = namedBinder("x");
    b.type = metaE(1);
    return b;
  }(), metaE(2));
  // The bound expression, the binder's type and the body each contribute: 3, 1 and 2.
  EXPECT_EQ(metasIn(let), metaSet({1, 2, 3}));
  EXPECT_EQ(metasIn(record({{"a", metaE(4)}, {"b", metaE(5)}})), metaSet({4, 5}));
  EXPECT_EQ(metasIn(E::RecordAcc(noProvenance, record({{"a", metaE(6)}}), s::userIdentifier("R"), FieldName{noProvenance, "a"})),
            metaSet({6}));
  EXPECT_TRUE(metasIn(add(natLit(1), freeVar("f"))).null());

  EXPECT_EQ(metasIn(vMeta(2, {s::explicitArg(vMeta(4))})), metaSet({2, 4}));
  // A closure: its environment's values and its body, never an environment binder's type.
  BoundEnv<TB> env = BoundEnv<TB>().extended(EnvEntry<TB>{stripBinderType(namedBinder("y")), vMeta(8)});
  Closure<TB> closure{env, metaE(9)};
  EXPECT_EQ(metasIn(closure), metaSet({8, 9}));
  EXPECT_EQ(metasIn(V::VLam(ValueBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit, s::Relevant,
                                            vMeta(7)},
                            closure)),
            metaSet({7, 8, 9}));

  // Constraints: solution metas of application constraints and origins are not collected.
  InstanceGoal<TB> goal{{[] {
                          auto b = namedBinder("t");
                          b.type = metaE(7);
                          return b;
                        }()},
                        tb(TOp::THasAdd),
                        {s::explicitArg(vMeta(6))}};
  // Only the meta to be solved (5) and the goal's arguments (6) count; the type of the goal's
  // binder (7) and the origin (11 to 13) do not.
  EXPECT_EQ(metasIn(Resolve<TB>{ArgOrigin<TB>{metaE(11), {}, metaE(12), metaE(13)}, MetaID(5), s::Relevant, goal}),
            metaSet({5, 6}));
  ArgInsertionProblem<TB> p{metaE(5), {s::explicitArg(metaE(20))}, metaE(3), {s::explicitArg(metaE(21))}, metaE(4),
                            {s::explicitArg(metaE(22))}, s::Relevant};
  // Eight metas go in and three come out: the leading 5 and the two argument lists holding 21 and
  // 22. The solution metas 1 and 2 are left out, and so are 3, 4 and 20.
  EXPECT_EQ(metasIn(Constraint<TB>(InferArgs<TB>{MetaID(1), MetaID(2), p})), metaSet({5, 21, 22}));
  Unify<TB> u{CheckingExpr<TB>{metaE(9), metaE(9), metaE(9)}, vMeta(1), vMeta(2)};
  EXPECT_EQ(metasIn(Constraint<TB>(u)), metaSet({1, 2}));
}

TEST(MetaCollection, SolvedMetasAreStillCollected) {
  CheckerRun run(LoggingLevel::NoDetail);
  auto [m, me] = freshMeta<TB>(run.checker, noProvenance, natType(), Ctx());
  solveMeta<TB>(run.checker, m, natLit(1), Ctx());
  // Collection looks at the term alone and takes no store, so a solved meta is still reported
  // until substitution has removed it.
  EXPECT_EQ(metasIn(app(freeVar("f"), {me})), metaSet({0}));
}

TEST(MetaInformation, TypesDependenciesSolutionsAndContexts) {
  EXPECT_EQ(makeMetaType<TB>(Ctx(), noProvenance, natType()), natType());
  // The newest binder goes in front, so y is the innermost variable. The meta type is built from
  // the outside in, a pi over x and then one over y, and y stays irrelevant in it.
  Ctx yx = Ctx().cons(namedBinder("x")).cons(namedBinder("y", s::Irrelevant));
  E t = makeMetaType<TB>(yx, noProvenance, natType());
  ASSERT_NE(t.asPi(), nullptr);
  EXPECT_EQ(*s::nameOf(t.asPi()->binder), "x");
  ASSERT_NE(t.asPi()->result.asPi(), nullptr);
  EXPECT_EQ(*s::nameOf(t.asPi()->result.asPi()->binder), "y");
  EXPECT_EQ(t.asPi()->result.asPi()->binder.relevance, s::Irrelevant);
  EXPECT_EQ(*s::nameOf(makeMetaType<TB>(Ctx().cons(unnamedBinder()), noProvenance, natType()).asPi()->binder), "_");

  auto ix = [](std::vector<Ix> v) { return v; };
  EXPECT_EQ(getMetaDependencies<TB>({s::explicitArg(bound(2)), s::explicitArg(bound(0))}), ix({Ix(2), Ix(0)}));
  // Dependencies are read from the left and stop at the first argument that is not an explicit
  // bound variable: with 2, an implicit 1 and 0 only 2 is left, and a leading literal leaves
  // nothing.
  EXPECT_EQ(getMetaDependencies<TB>({s::explicitArg(bound(2)), s::implicit1(bound(1)), s::explicitArg(bound(0))}),
            ix({Ix(2)}));
  EXPECT_TRUE(getMetaDependencies<TB>({s::explicitArg(natLit(1)), s::explicitArg(bound(0))}).empty());

  MetaStore<TB> store = MetaStore<TB>::singleton(MetaID(0), MetaInfo<TB>{noProvenance, natType(), yx, std::nullopt});
  GluedExpr<TB> sol = Glued(natLit(1), vNatLit(1));
  // A solution for a meta the store does not know changes nothing: no entry is added and ?0 stays
  // unsolved.
  EXPECT_EQ(addMetaSolution<TB>(sol, MetaID(5), store).size(), 1u);
  EXPECT_FALSE(addMetaSolution<TB>(sol, MetaID(5), store).find(MetaID(0))->metaSolution.has_value());
  MetaStore<TB> solved = addMetaSolution<TB>(sol, MetaID(0), store);
  EXPECT_EQ(addMetaSolution<TB>(Glued(natLit(2), vNatLit(2)), MetaID(0), solved).find(MetaID(0))->metaSolution->unnormalised(),
            natLit(2));
  MetaInfo<TB> z = extendMetaCtx<TB>(namedBinder("z"), *solved.find(MetaID(0)));
  // The new binder goes in front, as the innermost one; the size rises from 2 to 3 while type and
  // solution are carried over.
  EXPECT_EQ(*s::nameOf(z.metaCtx.front()), "z");
  EXPECT_EQ(z.metaCtx.size(), 3u);
  EXPECT_EQ(z.metaType, natType());
  EXPECT_TRUE(z.metaSolution.has_value());
  EXPECT_EQ(abortText([&] { findMetaInfo(store, MetaID(12)); }), "Requesting info for unknown meta\n?12\nnot in context");
}

// ---- The chain walk -----------------------------------------------------------------------------

// A store built by hand: each meta with a context size and an optional solution expression.
MetaStore<TB> storeOf(std::vector<std::pair<std::size_t, std::optional<E>>> metas) {
  MetaStore<TB> store;
  for (std::size_t i = 0; i < metas.size(); ++i) {
    Ctx ctx;
    for (std::size_t k = 0; k < metas[i].first; ++k) ctx = ctx.cons(namedBinder(std::string(1, static_cast<char>('a' + k))));
    std::optional<GluedExpr<TB>> sol;
    if (metas[i].second) {
      const E& e = *metas[i].second;
      // The value half matches the expression only when that is a bare meta; otherwise it is a
      // universe. Tests that read values from such a store, as forcing does, have to use solutions
      // that are bare metas.
      sol = Glued(e, e.asMeta() ? vMeta(e.asMeta()->meta.id) : V::VUniverse(UniverseLevel(0)));
    }
    // The position in the list is the meta's id, so the cases keep an unsolved entry 0 to let the
    // ids they use start at 1.
    store = store.insert(MetaID(static_cast<std::int64_t>(i)), MetaInfo<TB>{noProvenance, natType(), ctx, sol});
  }
  return store;
}

TEST(MetaChains, FollowMetasSolvedByMetas) {
  struct Case {
    const char* name;
    MetaStore<TB> store;
    std::int64_t start;
    std::int64_t end;
    std::vector<std::string> log;
  };
  E lamApp2 = lam("v", E::UnsafeApp(metaE(2), {s::explicitArg(bound(0))}));
  // A step is taken only when the solution is a meta, bare or under lambdas, and both contexts
  // have the same size. In the fourth case ?1 and ?2 have one variable each, so the walk goes on
  // to ?2; with two variables for ?2 it stays at ?1. Each step logs the meta it found, and a walk
  // that does not move logs nothing.
  const std::vector<Case> cases = {
      {"unsolved", storeOf({{0, std::nullopt}, {0, std::nullopt}}), 1, 1, {}},
      {"solved by a builtin", storeOf({{0, std::nullopt}, {0, natLit(1)}}), 1, 1, {}},
      {"solved by a lambda over a free application", storeOf({{0, std::nullopt}, {0, lam("v", app(freeVar("f"), {bound(0)}))}}), 1, 1, {}},
      {"one step", storeOf({{0, std::nullopt}, {1, lamApp2}, {1, std::nullopt}}), 1, 2, {"Found ?2"}},
      {"context sizes differ", storeOf({{0, std::nullopt}, {1, lamApp2}, {2, std::nullopt}}), 1, 1, {}},
      {"two steps", storeOf({{0, std::nullopt}, {0, metaE(2)}, {0, metaE(3)}, {0, std::nullopt}}), 1, 3, {"Found ?2", "Found ?3"}},
  };
  for (const auto& c : cases) {
    testing_support::RecordingLogger logger;
    EXPECT_EQ(findUltimateUnsolvedMeta<TB>(logger, c.store, MetaID(c.start)), MetaID(c.end)) << c.name;
    EXPECT_EQ(logger.trimmed(), c.log) << c.name;
  }
  testing_support::RecordingLogger logger;
  EXPECT_EQ(abortText([&] { findUltimateUnsolvedMeta<TB>(logger, storeOf({}), MetaID(4)); }),
            "Requesting info for unknown meta\n?4\nnot in context");
}

TEST(MetaChains, CyclesAreDeveloperErrorsNotHangs) {
  // ?1 is solved by ?2 and ?2 by ?1. The plain walk, expression substitution and forcing each have
  // to notice this; the message is matched by its prefix, so which meta of the loop it names is
  // left open.
  MetaStore<TB> cycle = storeOf({{0, std::nullopt}, {0, metaE(2)}, {0, metaE(1)}});
  testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
  EXPECT_EQ(abortText([&] { findUltimateUnsolvedMeta<TB>(logger, cycle, MetaID(1)); }).rfind("Cycle in meta solutions at ?", 0), 0u);
  EXPECT_EQ(abortText([&] { ExprMetaSubst<TB>(cycle).at(Lv(0), metaE(1)); }).rfind("Cycle in meta solutions at ?", 0), 0u);
  CheckerRun run(LoggingLevel::NoDetail);
  run.checker.state().metaVariableCtx = cycle;
  EXPECT_EQ(abortText([&] { forceExpr<TB>(run.checker, vMeta(1)); }).rfind("Cycle in meta solutions at ?", 0), 0u);
}

// ---- Substitution -------------------------------------------------------------------------------

// A checker whose store holds metas made by `setup`.
struct SubstScene {
  explicit SubstScene(LoggingLevel level = LoggingLevel::NoDetail) : run(level) {}
  MetaID meta(const Ctx& ctx = Ctx()) { return freshMeta<TB>(run.checker, noProvenance, natType(), ctx).first; }
  // Takes the context the meta was made in, since the bound variables of x refer to it; with a
  // different context they would point at the wrong entries.
  void solve(MetaID m, E x, const Ctx& ctx = Ctx()) { solveMeta<TB>(run.checker, m, std::move(x), ctx); }
  // The number d counts the binders the term stands under; a closed term comes out the same at
  // depth 0 and 3.
  E at(std::int64_t d, const E& e) { return substMetasAt(run.checker, Lv(d), e); }
  V at(std::int64_t d, const V& v) { return substMetasAt(run.checker, Lv(d), v); }
  CheckerRun run;
};

TEST(MetaSubstitution, Expressions) {
  SubstScene sc;
  MetaID m0 = sc.meta(), m1 = sc.meta(), m2 = sc.meta(Ctx().cons(namedBinder("y"))), m3 = sc.meta(), m4 = sc.meta();
  sc.solve(m1, E::Builtin(noProvenance, tb(TOp::TNat)));
  sc.solve(m2, bound(0), Ctx().cons(namedBinder("y")));
  sc.solve(m3, metaE(1));
  // Takes one argument, so ?4 applied to 1 and 2 first becomes g 1 and then receives the 2 as a
  // further argument.
  sc.solve(m4, lam("a", app(freeVar("g"), {bound(0)})));
  E closed = pi("x", natType(), add(bound(0), natLit(1)));
  EXPECT_EQ(sc.at(0, closed), closed);
  EXPECT_EQ(sc.at(3, closed), closed);
  // Unsolved: the same reference; its arguments substituted.
  E ref = E::Meta(s::mkProvenance({1, 1}, {1, 2}, s::mkOrigin({s::User{}}, "f.qlx")), m0);
  EXPECT_TRUE(sc.at(0, ref).sameNode(ref));
  EXPECT_EQ(sc.at(0, E::UnsafeApp(metaE(0), {s::explicitArg(metaE(1))})),
            E::UnsafeApp(metaE(0), {s::explicitArg(natType())}));
  // A closed solution is unaffected by the depth.
  EXPECT_EQ(sc.at(3, metaE(1)), natType());
  // ?2 under one binder, solved as that variable, applied to y.
  EXPECT_EQ(sc.at(1, E::UnsafeApp(metaE(2), {s::explicitArg(freeVar("y"))})), freeVar("y"));
  // Chains through the second pass.
  EXPECT_EQ(sc.at(0, app(freeVar("f"), {metaE(3)})), app(freeVar("f"), {natType()}));
  // Leftover arguments merge into the instantiated application.
  EXPECT_EQ(sc.at(0, E::UnsafeApp(metaE(4), {s::explicitArg(natLit(1)), s::explicitArg(natLit(2))})),
            app(freeVar("g"), {natLit(1), natLit(2)}));
  // A function that becomes an application is flattened.
  MetaID m5 = sc.meta();
  E cons = E::Builtin(noProvenance, tb(TOp::TCons));
  sc.solve(m5, app(cons, {natLit(0)}));
  EXPECT_EQ(sc.at(0, E::UnsafeApp(metaE(5), {s::explicitArg(natLit(9))})), app(cons, {natLit(0), natLit(9)}));
  // A closed solution holding solved metas is substituted in turn, also one renaming away.
  MetaID m6 = sc.meta(), m7 = sc.meta();
  sc.solve(m6, app(cons, {metaE(1)}));
  sc.solve(m7, metaE(m6.id));
  EXPECT_EQ(sc.at(2, metaE(m7.id)), app(cons, {natType()}));
  EXPECT_EQ(sc.at(0, app(freeVar("g"), {metaE(m6.id), metaE(m7.id)})),
            app(freeVar("g"), {app(cons, {natType()}), app(cons, {natType()})}));
  EXPECT_EQ(abortText([&] { sc.at(0, metaE(40)); }), "Requesting info for unknown meta\n?40\nnot in context");
}

TEST(MetaSubstitution, ShortcutsThroughChainsAgreeWithThePlainWalk) {
  for (std::int64_t size : {0, 2}) {
    SubstScene sc;
    Ctx ctx;
    for (std::int64_t k = 0; k < size; ++k) ctx = ctx.cons(namedBinder(std::string(1, static_cast<char>('a' + k))));
    // The meta applied to the context's variables, outermost first.
    auto occurrence = [&](MetaID m) {
      if (size == 0) return metaE(m.id);
      std::vector<ExprArg<TB>> args;
      // For size 2 this gives bound(1) and then bound(0), which is a followed by b.
      for (std::int64_t i = 0; i < size; ++i) args.push_back(s::explicitArg(bound(size - 1 - i)));
      return E::UnsafeApp(metaE(m.id), std::move(args));
    };
    Checker& tc = sc.run.checker;
    auto fast = [&](const E& e) {
      // Passes a pointer to the shortcuts in the live state, so this walk can use them and add to
      // them; the plain walk has none and is the reference.
      return ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx, &tc.state().metaShortcuts).at(Lv(size), e);
    };
    auto plain = [&](const E& e) { return ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(size), e); };
    // Forcing the meta applied to the context's variables, with the shortcuts or without them.
    auto forced = [&](MetaID m, bool withShortcuts) {
      Spine<TB> spine;
      // Values number variables from the outside, so the outermost is Lv(0) and the order is not
      // reversed as it is for expressions.
      for (std::int64_t i = 0; i < size; ++i) spine.push_back(s::explicitArg(V::VBoundVar(Lv(i), {})));
      // The shortcuts are set aside and put back afterwards, so a walk without them neither
      // profits from earlier walks nor wipes out what those recorded.
      MetaShortcuts<TB> kept = tc.state().metaShortcuts;
      if (!withShortcuts) tc.state().metaShortcuts = {};
      ForceResult<TB> r = forceExpr<TB>(tc, V::VMeta(m, spine));
      if (!withShortcuts) tc.state().metaShortcuts = kept;
      // Value and blockers are compared together as text, so a shortcut that gave the right value
      // but the wrong meta to wait on would show.
      return (r.value ? showValue<TB>(*r.value) : std::string("<none>")) + " " + showMetaSet(r.blockers);
    };

    // A chain growing at its end, walked from its start and its middle after every step.
    std::vector<MetaID> chain{sc.meta(ctx)};
    for (int i = 0; i < 40; ++i) {
      MetaID next = sc.meta(ctx);
      // Solves the old end with a new meta. Shortcuts recorded in earlier rounds may now point at
      // a solved meta, and the walks below have to go on from there to the new end.
      sc.solve(chain.back(), occurrence(next), ctx);
      chain.push_back(next);
      for (MetaID from : {chain.front(), chain[chain.size() / 2]})
        ASSERT_EQ(fast(occurrence(from)), plain(occurrence(from))) << size << " " << i;
      ASSERT_EQ(forced(chain.front(), true), forced(chain.front(), false)) << size << " " << i;
    }
    EXPECT_EQ(fast(occurrence(chain.front())), occurrence(chain.back()));
    EXPECT_FALSE(tc.getTypeCheckerState().metaShortcuts.empty());

    // Shortcuts made in a trial leave with its state.
    State before = tc.getTypeCheckerState();
    MetaID extra = sc.meta(ctx);
    sc.solve(chain.back(), occurrence(extra), ctx);
    EXPECT_EQ(fast(occurrence(chain.front())), occurrence(extra));
    // Puts back the whole state, store and shortcuts together. A shortcut to extra that outlived
    // this would send the next walk to a meta the restored state should not reach.
    tc.state() = before;
    EXPECT_EQ(fast(occurrence(chain.front())), occurrence(chain.back()));

    // The end of the chain solved by a term: every walk reaches the term.
    sc.solve(chain.back(), natType(), ctx);
    EXPECT_EQ(fast(occurrence(chain.front())), natType());
    EXPECT_EQ(fast(occurrence(chain[7])), natType());
  }
}

TEST(MetaSubstitution, ValuesFollowLongChainsOfBareMetasThroughShortcuts) {
  SubstScene sc;
  Checker& tc = sc.run.checker;
  std::vector<MetaID> chain{sc.meta()};
  for (int i = 0; i < 40; ++i) {
    MetaID next = sc.meta();
    sc.solve(chain.back(), metaE(next.id));
    chain.push_back(next);
  }
  auto plain = [&](const V& v) {
    return showValue<TB>(substAt<TB>(tc.logger(), tc.getFreeEnv(), Lv(0), tc.getTypeCheckerState().metaVariableCtx, v));
  };
  // The walk from the start records a shortcut for the chain, so the next walk is one step.
  EXPECT_EQ(showValue<TB>(sc.at(0, vMeta(chain.front().id))), showValue<TB>(vMeta(chain.back().id)));
  const MetaSolution<TB>* shortcut = tc.getTypeCheckerState().metaShortcuts.find(chain.front());
  ASSERT_NE(shortcut, nullptr);
  // The shortcut skips the 39 metas in between and names the end.
  EXPECT_EQ(shortcut->unnormalised(), metaE(chain.back().id));
  // Solved at its end by a term, and inside a stuck addition: the same value as step by step.
  sc.solve(chain.back(), natLit(4));
  for (const V& v : {vMeta(chain.front().id), vMeta(chain[17].id), vAdd(vMeta(chain.front().id), vNatLit(3))})
    EXPECT_EQ(showValue<TB>(sc.at(0, v)), plain(v));
  // ?3 leads through the chain to 4, and the sum is then evaluated: 4 + 3 = 7.
  EXPECT_EQ(showValue<TB>(sc.at(0, vAdd(vMeta(chain[3].id), vNatLit(3)))), showValue<TB>(vNatLit(7)));
}

// A solution over a context is kept without its lambdas: substituting and forcing it give what
// the solution built with its lambdas at once gives, and the lambdas are built only when asked for.
TEST(MetaSubstitution, SolutionsKeptWithoutTheirLambdasAgreeWithTheAbstraction) {
  SubstScene sc;
  Checker& tc = sc.run.checker;
  const Ctx ab = ctxOf({"a", "b"});
  const E body = add(bound(1), add(bound(0), bound(1)));  // a + (b + a)
  MetaID m = sc.meta(ab);
  // Read before solving, so the check further down covers solving as well as substituting.
  const std::int64_t lambdasBefore = checkerWork().solutionLambdas;
  sc.solve(m, body, ab);
  const MetaInfo<TB>& info = getMetaInfo(tc, m);
  // The same solution built with its lambdas, in a store of its own.
  GluedExpr<TB> eager = Glued(abstractOverCtx<TB>(ab, body), normaliseInEnv<TB>(tc.logger(), tc.getFreeEnv(),
                                                                                 boundContextToEnv<TB>(ab),
                                                                                 abstractOverCtx<TB>(ab, body)));
  MetaStore<TB> eagerStore = MetaStore<TB>::singleton(m, MetaInfo<TB>{noProvenance, natType(), ab, MetaSolution<TB>(eager, 2)});
  auto occurrence = [&](std::vector<ExprArg<TB>> args) { return E::UnsafeApp(metaE(m.id), std::move(args)); };
  // The first spine gives the body back. The third sets a to bound(0) and b to 4 and has 5 left
  // over, which must end up applied to the instantiated sum in both versions.
  const std::vector<std::vector<ExprArg<TB>>> spines = {
      {s::explicitArg(bound(1)), s::explicitArg(bound(0))},                            // its own variables
      {s::explicitArg(natLit(3)), s::explicitArg(bound(0))},                           // anything
      {s::explicitArg(bound(0)), s::explicitArg(natLit(4)), s::explicitArg(natLit(5))},  // one left over
  };
  for (const auto& spine : spines) {
    const E e = occurrence(spine);
    EXPECT_EQ(ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx).at(Lv(2), e),
              ExprMetaSubst<TB>(eagerStore).at(Lv(2), e))
        << showExpr(e);
  }
  // With a = 1 and b = 2 the sum is 1 + (2 + 1) = 4.
  const std::vector<Spine<TB>> valueSpines = {
      {s::explicitArg(vNatLit(1)), s::explicitArg(vNatLit(2))},
      {s::explicitArg(vNatLit(1)), s::explicitArg(vNatLit(2)), s::explicitArg(vNatLit(3))},
  };
  for (const auto& spine : valueSpines)
    EXPECT_EQ(showValue<TB>(info.metaSolution->applied(tc.logger(), tc.getFreeEnv(), spine)),
              showValue<TB>(evalApp<TB>(tc.logger(), tc.getFreeEnv(), eager.normalised, spine)));
  EXPECT_EQ(showValue<TB>(sc.at(2, V::VMeta(m, valueSpines[0]))),
            showValue<TB>(evalApp<TB>(tc.logger(), tc.getFreeEnv(), eager.normalised, valueSpines[0])));
  // None of that needed the lambdas; asking for them builds them once.
  EXPECT_EQ(checkerWork().solutionLambdas, lambdasBefore);
  EXPECT_EQ(info.metaSolution->unnormalised(), eager.unnormalised);
  EXPECT_EQ(showValue<TB>(info.metaSolution->normalised(tc.logger(), tc.getFreeEnv())), showValue<TB>(eager.normalised));
  // Both forms have now been asked for, and the counter stands just two higher for a context of
  // two variables.
  EXPECT_EQ(checkerWork().solutionLambdas, lambdasBefore + 2);
}

TEST(MetaSubstitution, Values) {
  SubstScene sc;
  MetaID m0 = sc.meta(), m1 = sc.meta(Ctx().cons(namedBinder("a"))), m2 = sc.meta();
  sc.solve(m0, natLit(2));
  // A stuck addition reduces once its meta is solved.
  EXPECT_EQ(showValue<TB>(sc.at(0, vAdd(vMeta(0), vNatLit(3)))), showValue<TB>(vNatLit(5)));
  // A solved meta applied to a solved meta: the spine is applied as it stands.
  sc.solve(m1, bound(0), Ctx().cons(namedBinder("a")));
  sc.solve(m2, natLit(7));
  // ?1 is the identity, so the result is its argument ?2, still in place although ?2 is solved by
  // 7. A caller who needs the 7 has to force the result or substitute again.
  EXPECT_EQ(showValue<TB>(sc.at(0, vMeta(1, {s::explicitArg(vMeta(2))}))), showValue<TB>(vMeta(2)));
  EXPECT_EQ(abortText([&] { sc.at(0, vMeta(30)); }), "Requesting info for unknown meta\n?30\nnot in context");
}

TEST(MetaSubstitution, ConstraintsDeclarationsAndTheStore) {
  SubstScene sc(LoggingLevel::MaxDetail);
  // m2 only takes up its number, which keeps m3 and m4 at ids 3 and 4.
  MetaID m0 = sc.meta(), m1 = sc.meta(), m2 = sc.meta(), m3 = sc.meta(), m4 = sc.meta();
  (void)m2;
  sc.solve(m3, metaE(4));
  sc.solve(m0, natLit(1));
  sc.run.logger.messages.clear();
  Resolve<TB> r{ArgOrigin<TB>{metaE(0), {}, natType(), natType()}, m3, s::Relevant,
                InstanceGoal<TB>{{}, tb(TOp::THasAdd), {s::explicitArg(vMeta(0))}}};
  ConstraintContext<TB> ctx{ConstraintID{0}, noProvenance, BlockingStatus{metaSet({1})}, ctxOf({"x", "y"})};
  auto out = substMetas(sc.run.checker, WithContext(r, ctx));
  // The constraint's solution is held as a meta id, not a term, so ?3 is followed to ?4, the
  // unsolved end of its chain. In the origin and the goal ?0 is replaced by 1.
  EXPECT_EQ(out.objectIn.instanceSolution, m4);
  EXPECT_EQ(std::get<ArgOrigin<TB>>(out.objectIn.instanceOrigin.get()).checkedInstanceOp, natLit(1));
  EXPECT_EQ(showValue<TB>(out.objectIn.instanceGoal.goalSpine[0].expr), showValue<TB>(vNatLit(1)));
  EXPECT_EQ(out.contextOf.blockedBy, ctx.blockedBy);
  // The one message comes from the step from ?3 to ?4; replacing ?0 by its literal logs nothing.
  EXPECT_EQ(sc.run.logger.trimmed(), std::vector<std::string>{"Found ?4"});

  s::GenericDecl<E> decl = s::DefFunction<E>{noProvenance, s::userIdentifier("f"), {}, metaE(1), metaE(0)};
  auto substituted = substMetas(sc.run.checker, std::vector<s::GenericDecl<E>>{decl});
  EXPECT_EQ(std::get<s::DefFunction<E>>(substituted[0]).body, natLit(1));
  EXPECT_EQ(std::get<s::DefFunction<E>>(substituted[0]).type, metaE(1));

  // The store through itself: solutions replaced, everything else kept.
  updateMetaType<TB>(sc.run.checker, m1, metaE(0));
  MetaStore<TB> store = sc.run.checker.getTypeCheckerState().metaVariableCtx;
  MetaStore<TB> self = substMetas(sc.run.checker, store);
  EXPECT_EQ(self.size(), store.size());
  EXPECT_EQ(self.find(m1)->metaType, natLit(1));
  EXPECT_EQ(self.find(m3)->metaSolution->unnormalised(), metaE(4));
  EXPECT_EQ(self.find(m1)->metaCtx.size(), store.find(m1)->metaCtx.size());
}

// ---- Forcing ------------------------------------------------------------------------------------

TEST(Forcing, HeadsThroughSolvedMetasAndBlockedBuiltins) {
  SubstScene sc;
  Ctx one = Ctx().cons(namedBinder("a"));
  // m0, m1 and m2 depend on one variable and the others on none. Some are not used by name; they
  // hold the ids the cases refer to.
  MetaID m0 = sc.meta(one), m1 = sc.meta(one), m2 = sc.meta(one), m3 = sc.meta(), m4 = sc.meta(), m5 = sc.meta(),
         m6 = sc.meta(), m7 = sc.meta();
  sc.solve(m0, natLit(3), one);                                                    // constant function to 3
  sc.solve(m1, E::UnsafeApp(metaE(2), {s::explicitArg(bound(0))}), one);            // ?2 applied to the same
  sc.solve(m3, metaE(7));                                                           // ?3 := ?7, ?7 := 4
  sc.solve(m7, natLit(4));
  (void)m4;
  (void)m5;
  (void)m6;
  (void)m2;
  Checker& tc = sc.run.checker;
  Spine<TB> argA{s::explicitArg(V::VBoundVar(Lv(0)))};
  struct Case {
    const char* name;
    V input;
    std::optional<std::string> result;
    MetaSet blockers;
  };
  // Value and blockers are independent: ?1 turns into ?2 and reports it as a blocker at the same
  // time. The arguments of an addition are looked at from the left, and the first that stays stuck
  // settles it: a bound variable hides the ?6 behind it and gives no blockers, while ?6 hides ?5.
  // A literal comes back as its own value. As ?3 leads through ?7 to 4, its sum is 4 + 1 = 5.
  const std::vector<Case> cases = {
      {"unsolved meta", vMeta(4, argA), std::nullopt, metaSet({4})},
      {"constant solution", vMeta(0, argA), showValue<TB>(vNatLit(3)), {}},
      {"solved as an unsolved meta", vMeta(1, argA), showValue<TB>(vMeta(2, argA)), metaSet({2})},
      {"chain to a literal", vMeta(3), showValue<TB>(vNatLit(4)), {}},
      {"universe", V::VUniverse(UniverseLevel(0)), std::nullopt, {}},
      {"bound variable", V::VBoundVar(Lv(0), argA), std::nullopt, {}},
      {"free variable", V::VFreeVar(s::userIdentifier("f")), std::nullopt, {}},
      {"blocked on an unsolved meta", vAdd(vMeta(5), vNatLit(1)), std::nullopt, metaSet({5})},
      {"stops at a bound variable", vAdd(V::VBoundVar(Lv(0)), vMeta(6)), std::nullopt, {}},
      {"stops at the first meta", vAdd(vMeta(6), vMeta(5)), std::nullopt, metaSet({6})},
      {"re-evaluated on a solved meta", vAdd(vMeta(3), vNatLit(1)), showValue<TB>(vNatLit(5)), {}},
      {"not blocked", vNatLit(8), showValue<TB>(vNatLit(8)), {}},
  };
  for (const auto& c : cases) {
    ForceResult<TB> r = forceExpr(tc, c.input);
    EXPECT_EQ(r.value ? std::optional<std::string>(showValue<TB>(*r.value)) : std::nullopt, c.result) << c.name;
    EXPECT_EQ(r.blockers, c.blockers) << c.name;
  }
}

TEST(Forcing, ForceHeadLogsOnlyWhenItForcesAtMaxDetail) {
  for (LoggingLevel level : {LoggingLevel::NoDetail, LoggingLevel::MidDetail, LoggingLevel::MaxDetail}) {
    SubstScene sc(level);
    Ctx one = Ctx().cons(namedBinder("a"));
    MetaID m0 = sc.meta(one), m1 = sc.meta();
    sc.solve(m0, natLit(3), one);
    (void)m1;
    // Making and solving metas may log too, so the messages are cleared to leave just those of
    // forceHead.
    sc.run.logger.messages.clear();
    Spine<TB> argA{s::explicitArg(V::VBoundVar(Lv(0)))};
    // Nothing can be forced here, so the same value comes back together with ?1 as the meta to
    // wait on, and no message is written even at MaxDetail.
    auto [unchanged, blockers] = forceHead(sc.run.checker, one, vMeta(1, argA));
    EXPECT_EQ(showValue<TB>(unchanged), showValue<TB>(vMeta(1, argA)));
    EXPECT_EQ(blockers, metaSet({1}));
    EXPECT_TRUE(sc.run.logger.messages.empty());
    auto [forced, none] = forceHead(sc.run.checker, one, vMeta(0, argA));
    EXPECT_EQ(showValue<TB>(forced), showValue<TB>(vNatLit(3)));
    EXPECT_TRUE(none.null());
    if (level == LoggingLevel::MaxDetail)
      EXPECT_EQ(sc.run.log(), "forced\n'?0 a'\nto\n'3'\n");
    else
      EXPECT_TRUE(sc.run.logger.messages.empty());
  }
}

TEST(Forcing, DeepValuesInsideARun) {
  platform::runWithLargeStack([] {
    SubstScene sc;
    MetaID m = sc.meta();
    sc.solve(m, natLit(1));
    V deep = vMeta(0);
    // Nests the sums on the left with ?0 innermost, so forcing must go down 10000 levels to find
    // the solved meta and then evaluate back up: 1 + 10000 = 10001.
    for (int i = 0; i < 10000; ++i) deep = vAdd(deep, vNatLit(1));
    ForceResult<TB> r = forceExpr(sc.run.checker, deep);
    ASSERT_TRUE(r.value.has_value());
    EXPECT_EQ(showValue<TB>(*r.value), showValue<TB>(vNatLit(10001)));
    EXPECT_EQ(metasIn(deep), metaSet({0}));
  });
}

}  // namespace
}  // namespace quorlan::test
