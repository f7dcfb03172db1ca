// A meta over its context on the value side: evaluated where the environment is the identity it
// keeps its context as a count, and anywhere else (under let-bound values) the part of the
// environment holding its context with the count; either spells out, quotes and applies exactly as
// the spine it stands for.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Context/Free.hpp"
#include "Compile/Normalise/NbeToyBuilders.hpp"
#include "Data/Code/ExprFixture.hpp"

namespace quorlan::test {
namespace {

TV x(std::int64_t level) { return TV::VBoundVar(Lv(level)); }

// The identity environment of n variables, innermost first.
std::vector<TV> identity(std::int64_t n) {
  std::vector<TV> out;
  for (std::int64_t l = n; l-- > 0;) out.push_back(x(l));
  return out;
}

TEST(MetaPrefix, EnvironmentsKnowFromWhereTheyAreTheIdentity) {
  struct Case {
    std::string name;
    std::vector<TV> env;  // innermost first
    std::vector<bool> from;  // identityFrom(i) for i = 0 .. size + 1
  };
  const std::vector<Case> cases{
      {"empty", {}, {true, false}},
      {"identity of three", identity(3), {true, true, true, true, false}},
      {"a value innermost", {vlit(1), x(1), x(0)}, {false, true, true, true, false}},
      {"a value outermost", {x(2), x(1), vlit(1)}, {false, false, false, true, false}},
      {"levels swapped", {x(0), x(1)}, {false, false, true, false}},
      {"levels from one", {x(2), x(1)}, {false, false, true, false}},
      {"a variable applied to something", {x(1), TV::VBoundVar(Lv(0), {vex(vlit(1))})}, {false, false, true, false}},
  };
  for (const Case& c : cases) {
    const BoundEnv<NbeToy> env = tenv(c.env);
    for (std::size_t i = 0; i < c.from.size(); ++i)
      EXPECT_EQ(env.identityFrom(Ix(static_cast<std::int64_t>(i))), c.from[i]) << c.name << " from " << i;
  }
}

TEST(MetaPrefix, AMetaOverItsContextIsACountOfLevelsOrOfEnvironmentEntries) {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv;
  const Provenance argP = prov(3), varP = prov(5);
  struct Case {
    std::string name;
    std::vector<TV> env;  // innermost first
    std::uint64_t arity, shift;
    bool levels;       // the count stands for levels 0 .. arity-1, not for entries of the environment
    bool nonVariable;  // some argument is not a variable applied to nothing
  };
  const std::vector<Case> cases{
      {"in its own context", identity(3), 3, 0, true, false},
      {"under one more binder", identity(4), 3, 1, true, false},
      {"under a let-bound value", {vlit(7), x(1), x(0)}, 2, 1, true, false},
      {"levels swapped", {x(0), x(1)}, 2, 0, false, false},
      {"an inner part of the context", identity(3), 2, 0, false, false},
      {"a value among its variables", {x(1), vlit(7)}, 2, 0, false, true},
      {"over let-bound values", {vlit(8), vlit(7), x(0)}, 3, 0, false, true},
      {"over let-bound values under a binder", {x(3), vlit(8), vlit(7), x(0)}, 3, 1, false, true},
      {"over an outer part, a value outside it", {vlit(8), x(1), x(0)}, 1, 2, true, false},
      {"a variable applied to something", {TV::VBoundVar(Lv(0), {vex(vlit(1))})}, 1, 0, false, true},
  };
  for (const Case& c : cases) {
    const BoundEnv<NbeToy> env = tenv(c.env);
    const TE one = TE::MetaOverContext(prov(1), MetaID(4), c.arity, c.shift, argP, varP);
    const std::int64_t before = metaSpineEntriesBuilt;
    const TV v = eval<NbeToy>(logger, freeEnv, env, one);
    const auto* m = v.asVMeta();
    ASSERT_TRUE(m) << c.name;
    // No argument is built one by one, whatever the environment.
    EXPECT_EQ(m->prefix, c.arity) << c.name;
    EXPECT_EQ(m->prefixEnv().empty(), c.levels) << c.name;
    EXPECT_EQ(metaSpineEntriesBuilt - before, 0) << c.name;
    EXPECT_EQ(prefixHasNonVariable(*m), c.nonVariable) << c.name;
    // Read as levels: the node itself, or the values spelt out after an empty prefix.
    const LevelPrefixView<NbeToy> view(*m);
    EXPECT_EQ(&*view == m, c.levels) << c.name;
    EXPECT_EQ(showValue(TV::VMetaOverContext(MetaID(4), view->prefix, view->prefixProvenance(), view->rest())), showValue(v))
        << c.name;
    // The same value as the expanded application's, spine, provenances and read-back included.
    const TV spelt = eval<NbeToy>(logger, freeEnv, env, expandMeta(one));
    EXPECT_EQ(showValue(v), showValue(spelt)) << c.name;
    const Lv depth(static_cast<std::int64_t>(c.env.size()));
    const TE back = quote<NbeToy>(prov(2), depth, v);
    EXPECT_EQ(showExpr(back), showExpr(quote<NbeToy>(prov(2), depth, spelt))) << c.name;
    if (c.levels) {
      ASSERT_TRUE(isMetaOverContext(back)) << c.name;
      EXPECT_EQ(back.asMeta()->shift, c.shift) << c.name;
      EXPECT_EQ(back.asMeta()->argProvenance(), argP) << c.name;
    }
    // Applied to more, the count stays and the arguments follow it.
    const TV applied = evalApp<NbeToy>(logger, freeEnv, v, {vex(vlit(9)), vex(x(0))});
    EXPECT_EQ(applied.asVMeta()->prefix, c.arity) << c.name;
    EXPECT_EQ(applied.asVMeta()->prefixEnv().empty(), c.levels) << c.name;
    EXPECT_EQ(showValue(applied), showValue(evalApp<NbeToy>(logger, freeEnv, spelt, {vex(vlit(9)), vex(x(0))})))
        << c.name;
    EXPECT_EQ(showExpr(quote<NbeToy>(noProvenance, depth, applied)),
              showExpr(tapp(expandMeta(quote<NbeToy>(noProvenance, depth, spelt)), {tlit(9), tbv(depth.unLv - 1)})))
        << c.name;
  }
}

TEST(MetaPrefix, ACountFollowedByTheNextVariablesQuotesAsOneNode) {
  // ?m x0 x1 then x2 x3 (same provenance): one node over four; another provenance, or a gap, is an
  // application.
  const Provenance p = prov(3);
  auto next = [](std::int64_t level, Provenance q) { return TVArg{q, syntax::Explicit, Relevance::Relevant, x(level)}; };
  const TV run = TV::VMetaOverContext(MetaID(1), 2, p, {next(2, p), next(3, p)});
  const TE one = quote<NbeToy>(noProvenance, Lv(5), run);
  ASSERT_TRUE(isMetaOverContext(one));
  EXPECT_EQ(one.asMeta()->arity, 4u);
  EXPECT_EQ(one.asMeta()->shift, 1u);
  for (const TV& broken : {TV::VMetaOverContext(MetaID(1), 2, p, {next(2, prov(4))}),
                           TV::VMetaOverContext(MetaID(1), 2, p, {next(3, p)})}) {
    const TE back = quote<NbeToy>(noProvenance, Lv(5), broken);
    EXPECT_FALSE(isMetaOverContext(back));
    EXPECT_EQ(showExpr(back), showExpr(quote<NbeToy>(noProvenance, Lv(5), TV::VMeta(MetaID(1), metaSpine(*broken.asVMeta())))));
  }
}

TEST(MetaPrefix, AMetaReadsBackThePrefixItWasMadeWith) {
  // A meta with no prefix count and no environment takes a node without room for them; every
  // other keeps both. Either reads back what it was made with, and spells out the same spine.
  const Provenance p = prov(3);
  const BoundEnv<NbeToy> lets = tenv({vlit(7), vlit(8), x(0)});
  struct Case {
    std::string name;
    std::uint32_t prefix;
    BoundEnv<NbeToy> env;
    std::vector<TVArg> rest;
    std::string spine;
  };
  const std::vector<Case> cases{
      {"applied to nothing", 0, {}, {}, "[]"},
      {"applied to arguments only", 0, {}, {vex(vlit(9))}, showSpine<NbeToy>({vex(vlit(9))})},
      {"over levels", 2, {}, {vex(vlit(9))}, showSpine<NbeToy>({TVArg{p, syntax::Explicit, Relevance::Relevant, x(0)},
                                                              TVArg{p, syntax::Explicit, Relevance::Relevant, x(1)},
                                                              vex(vlit(9))})},
      {"over environment entries", 2, lets, {}, showSpine<NbeToy>({TVArg{p, syntax::Explicit, Relevance::Relevant, vlit(8)},
                                                                 TVArg{p, syntax::Explicit, Relevance::Relevant, vlit(7)}})},
      {"no count but an environment", 0, lets, {vex(vlit(9))}, showSpine<NbeToy>({vex(vlit(9))})},
  };
  for (const Case& c : cases) {
    const TV v = TV::VMetaOverContext(MetaID(2), c.prefix, p, c.rest, c.env);
    const TV copy = v;
    const auto* m = copy.asVMeta();
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->meta, MetaID(2)) << c.name;
    EXPECT_EQ(m->prefix, c.prefix) << c.name;
    EXPECT_EQ(m->rest().size(), c.rest.size()) << c.name;
    EXPECT_EQ(m->prefixEnv().size(), c.env.size()) << c.name;
    if (!c.env.empty()) {
      EXPECT_EQ(&*m->prefixEnv().begin(), &*c.env.begin()) << c.name;
    }
    if (c.prefix > 0) {
      EXPECT_EQ(m->prefixProvenance(), p) << c.name;
    }
    EXPECT_EQ(showSpine(metaSpine(*m)), c.spine) << c.name;
    EXPECT_EQ(prefixHasNonVariable(*m), c.name == "over environment entries") << c.name;
  }
}

}  // namespace
}  // namespace quorlan::test
