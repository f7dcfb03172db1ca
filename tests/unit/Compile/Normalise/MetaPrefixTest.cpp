// A meta over its context on the value side: evaluated where the environment is the identity it
// keeps its context as a count, which spells out, quotes and applies exactly as the spine it
// stands for.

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

TEST(MetaPrefix, AMetaOverItsContextIsACountExactlyWhereTheEnvironmentIsTheIdentity) {
  testing_support::RecordingLogger logger;
  FreeEnv<NbeToy> freeEnv;
  const Provenance argP = prov(3), varP = prov(5);
  struct Case {
    std::string name;
    std::vector<TV> env;  // innermost first
    std::uint64_t arity, shift;
    std::uint32_t prefix;  // expected; 0 when the arguments are spelt out
  };
  const std::vector<Case> cases{
      {"in its own context", identity(3), 3, 0, 3},
      {"under one more binder", identity(4), 3, 1, 3},
      {"under a let-bound value", {vlit(7), x(1), x(0)}, 2, 1, 2},
      {"levels swapped", {x(0), x(1)}, 2, 0, 0},
      {"an inner part of the context", identity(3), 2, 0, 0},
      {"a value among its variables", {x(1), vlit(7)}, 2, 0, 0},
  };
  for (const Case& c : cases) {
    const BoundEnv<NbeToy> env = tenv(c.env);
    const TE one = TE::MetaOverContext(prov(1), MetaID(4), c.arity, c.shift, argP, varP);
    const std::int64_t before = metaSpineEntriesBuilt;
    const TV v = eval<NbeToy>(logger, freeEnv, env, one);
    const auto* m = v.asVMeta();
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->prefix, c.prefix) << c.name;
    EXPECT_EQ(metaSpineEntriesBuilt - before, c.prefix == 0 ? static_cast<std::int64_t>(c.arity) : 0) << c.name;
    // The same value as the expanded application's, spine, provenances and read-back included.
    const TV spelt = eval<NbeToy>(logger, freeEnv, env, expandMeta(one));
    EXPECT_EQ(showValue(v), showValue(spelt)) << c.name;
    const Lv depth(static_cast<std::int64_t>(c.env.size()));
    const TE back = quote<NbeToy>(prov(2), depth, v);
    EXPECT_EQ(showExpr(back), showExpr(quote<NbeToy>(prov(2), depth, spelt))) << c.name;
    if (c.prefix > 0) {
      ASSERT_TRUE(isMetaOverContext(back)) << c.name;
      EXPECT_EQ(back.asMeta()->shift, c.shift) << c.name;
      EXPECT_EQ(back.asMeta()->argProvenance(), argP) << c.name;
    }
    // Applied to more, the count stays and the arguments follow it.
    const TV applied = evalApp<NbeToy>(logger, freeEnv, v, {vex(vlit(9)), vex(x(0))});
    EXPECT_EQ(applied.asVMeta()->prefix, c.prefix) << c.name;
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

}  // namespace
}  // namespace quorlan::test
