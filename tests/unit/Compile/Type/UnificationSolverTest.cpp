// Unification of values and solving metas by pattern unification.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Compile/Type/Constraint/UnificationSolver.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// Variables in values are levels counted from the outermost binder: with a context of x and y,
// `bvar(0)` is x and `bvar(1)` is y. The tests build two values from these helpers, unify them in
// a context, and judge the outcome by the kind of result, the metas solved, the constraints stored
// and the log. Solutions are checked by forcing a meta and reading it back as a term. The later
// tests turn to the renaming that a meta's arguments define, and to what happens to other metas
// inside a candidate solution.
V bvar(std::int64_t level, Spine<TB> spine = {}) { return V::VBoundVar(Lv(level), std::move(spine)); }
V vNat() { return V::VBuiltin(tb(TOp::TNat)); }
V vList(V a) { return V::VBuiltin(tb(TOp::TList), {s::explicitArg(std::move(a))}); }
V vAdd(V a, V b) { return V::VBuiltin(tb(TOp::TAdd), {s::explicitArg(std::move(a)), s::explicitArg(std::move(b))}); }
V vU(std::int64_t l) { return V::VUniverse(UniverseLevel(l)); }
// Makes each argument explicit; tests about other visibilities write their spines out by hand.
Spine<TB> sp(std::vector<V> vs) {
  Spine<TB> out;
  for (auto& v : vs) out.push_back(s::explicitArg(std::move(v)));
  return out;
}
// Spells the arguments out one by one, outermost variable first, in contrast to
// `VMetaOverContext`, which takes a leading run of them as a count.
V metaOf(MetaID m, std::vector<V> args = {}) { return V::VMeta(m, sp(std::move(args))); }

// `ctx` holds the variables a solution may use, and it may be shorter than the context in which
// the unification happens. Several tests rely on the numbering: after two calls on a new checker,
// the next meta made by the solver is number 2.
MetaID newMeta(Checker& tc, const Ctx& ctx, E type = natType()) {
  return freshMeta<TB>(tc, noProvenance, type, ctx).first;
}

bool isSuccess(const UnificationResult<TB>& r) { return std::holds_alternative<Success>(r); }
// The pointer leads into `r` and is null for the other outcomes. Keep the result in a variable
// when it is read later; a temporary may be inspected only within the same expression.
const HardFailure<TB>* failure(const UnificationResult<TB>& r) { return std::get_if<HardFailure<TB>>(&r); }
const Blocked<TB>* blocked(const UnificationResult<TB>& r) { return std::get_if<Blocked<TB>>(&r); }

// Both sides forced through every solved meta, normalised and read back.
E readBack(Checker& tc, const Ctx& ctx, const V& v) {
  // The depth equals the context's size, so that levels turn into indices of this context: in a
  // context of two, level 0 becomes index 1.
  Lv d(static_cast<std::int64_t>(ctx.size()));
  // Putting solutions in can uncover new computations, hence the second normalisation. With ?0
  // solved to 2, the sum of ?0 and 1 first becomes 2 + 1 and then 3.
  E e = ExprMetaSubst<TB>(tc.getTypeCheckerState().metaVariableCtx).at(d, quote<TB>(noProvenance, d, v));
  return quote<TB>(noProvenance, d, normaliseInEnv<TB>(tc.logger(), tc.getFreeEnv(), boundContextToEnv<TB>(ctx), e));
}

// Unifies and, on success, checks that the two sides read back equal.
UnificationResult<TB> unifyChecked(Checker& tc, const Ctx& ctx, const V& l, const V& r) {
  // The read-back has to follow the unification, since it depends on the solutions just stored.
  // Failed and blocked results are returned unchecked, as their sides need not agree.
  UnificationResult<TB> result = unify(tc, ctx, l, r);
  if (isSuccess(result)) {
    EXPECT_EQ(readBack(tc, ctx, l), readBack(tc, ctx, r));
  }
  return result;
}

// Values compared through their read-back at a fixed depth.
E qt(const V& v) { return quote<TB>(noProvenance, Lv(4), v); }

// Measures how deeply a log message is nested by its leading spaces.
std::size_t indentOf(const std::string& m) { return m.find_first_not_of(' '); }

// Failure outranks blocked, and blocked outranks success. Joining two failures or two blocked
// results keeps both lists in order, while a failure discards the blocked items beside it. Joining
// nothing gives success.
TEST(UnificationResults, CombineAndFoldFromTheRight) {
  Ctx c;
  UnificationProblem<TB> p1{c, vNatLit(1), vNatLit(2)}, p2{c, vNatLit(3), vNatLit(4)};
  UnificationResult<TB> fail1 = HardFailure<TB>{{p1}}, fail2 = HardFailure<TB>{{p2}};
  UnificationResult<TB> block1 = Blocked<TB>{{{p1, metaSet({1})}}}, block2 = Blocked<TB>{{{p2, metaSet({2})}}};
  EXPECT_EQ(failure(combine<TB>(fail1, fail2))->problems.size(), 2u);
  EXPECT_EQ(failure(combine<TB>(fail1, block2))->problems.size(), 1u);
  // Only p2's problem remains, and its left side is 3; p1 was merely blocked and is dropped.
  EXPECT_EQ(qt(failure(combine<TB>(block1, fail2))->problems[0].left), qt(vNatLit(3)));
  EXPECT_EQ(blocked(combine<TB>(block1, Success{}))->items.size(), 1u);
  EXPECT_EQ(blocked(combine<TB>(Success{}, block2))->items[0].second, metaSet({2}));
  auto both = mconcat<TB>({block1, Success{}, block2});
  ASSERT_TRUE(blocked(both));
  EXPECT_EQ(blocked(both)->items[0].second, metaSet({1}));
  EXPECT_EQ(blocked(both)->items[1].second, metaSet({2}));
  EXPECT_TRUE(isSuccess(mconcat<TB>({})));
}

// Equal levels log the attempt and then the trivial solution, indented further. Unequal levels
// still return the problem to the caller but write no "failed" message, unlike the mismatches of
// spines and constructors below.
TEST(Unification, UniversesSucceedTriviallyOneLevelDeeperOrFailSilently) {
  CheckerRun run;
  EXPECT_TRUE(isSuccess(unify(run.checker, Ctx(), vU(0), vU(0))));
  ASSERT_EQ(run.logger.messages.size(), 2u);
  EXPECT_EQ(run.logger.trimmed()[0].rfind("unifying", 0), 0u);
  EXPECT_EQ(run.logger.trimmed()[1], "solved-trivially");
  EXPECT_GT(indentOf(run.logger.messages[1]), indentOf(run.logger.messages[0]));

  CheckerRun other;
  auto r = unify(other.checker, Ctx(), vU(0), vU(1));
  ASSERT_TRUE(failure(r));
  EXPECT_EQ(failure(r)->problems.size(), 1u);
  EXPECT_EQ(other.logger.count("failed"), 0u);
}

TEST(Unification, SpinesAreComparedPositionByPosition) {
  Ctx ctx = ctxOf({"f", "x", "y", "z"});
  auto f = [](Spine<TB> spine) { return bvar(0, std::move(spine)); };
  V x = bvar(1), y = bvar(2), z = bvar(3);
  {
    CheckerRun run;
    // With two arguments against three, no pairing by position exists, so the problem reported is
    // the pair of whole applications and not a pair of arguments.
    auto r = unify(run.checker, ctx, f(sp({x, y})), f(sp({x, y, z})));
    ASSERT_TRUE(failure(r));
    EXPECT_EQ(qt(failure(r)->problems[0].left), qt(f(sp({x, y}))));
    EXPECT_EQ(run.logger.count("failed"), 1u);
  }
  {
    // Implicit arguments are compared, instance arguments are not.
    CheckerRun run;
    // Here the shapes agree and the comparison goes inside: x matches x, and the reported problem
    // is just y against z.
    auto r = unify(run.checker, ctx, f({s::explicitArg(x), s::implicit1(y)}), f({s::explicitArg(x), s::implicit1(z)}));
    ASSERT_TRUE(failure(r));
    EXPECT_EQ(qt(failure(r)->problems[0].left), qt(y));
    EXPECT_EQ(qt(failure(r)->problems[0].right), qt(z));
    // y and z differ just as before, yet as instance arguments they do not stop the unification.
    ValueArg<TB> a{noProvenance, s::Instance(false), s::Relevant, y}, b{noProvenance, s::Instance(false), s::Relevant, z};
    EXPECT_TRUE(isSuccess(unify(run.checker, ctx, f({a}), f({b}))));
  }
  {
    CheckerRun run;
    // The argument is the same x on both sides; the visibility alone makes the spines
    // incompatible, and again the whole applications are reported.
    auto r = unify(run.checker, ctx, f(sp({x})), f({s::implicit1(x)}));
    ASSERT_TRUE(failure(r));
    EXPECT_EQ(qt(failure(r)->problems[0].left), qt(f(sp({x}))));
  }
}

TEST(Unification, BuiltinMismatchesFailForConstructorsAndOtherwiseWaitOnBlockers) {
  {
    CheckerRun run;
    // Both heads are type constructors, which cannot compute to anything else, so waiting would
    // not help.
    auto r = unify(run.checker, Ctx(), vNat(), vList(vNat()));
    EXPECT_TRUE(failure(r));
    EXPECT_EQ(run.logger.count("failed"), 1u);
  }
  {
    CheckerRun run;
    MetaID m = newMeta(run.checker, Ctx());
    // An addition may still reduce once its meta is known, so the mismatch is not final and the
    // result waits on that meta.
    auto r = unify(run.checker, Ctx(), vAdd(metaOf(m), vNatLit(1)), vNat());
    ASSERT_TRUE(blocked(r));
    EXPECT_EQ(blocked(r)->items[0].second, metaSet({m.id}));
  }
  {
    CheckerRun run;
    Ctx ctx = ctxOf({"x"});
    // The addition is stuck on a variable, not on a meta. There is nothing to wait for, so it
    // fails, this time without a log message.
    auto r = unify(run.checker, ctx, vAdd(bvar(0), vNatLit(1)), vNat());
    EXPECT_TRUE(failure(r));
    EXPECT_EQ(run.logger.count("failed"), 0u);
  }
  {
    // A solved meta is forced: the addition then computes.
    CheckerRun run;
    MetaID m = newMeta(run.checker, Ctx());
    solveMeta<TB>(run.checker, m, natLit(2), Ctx());
    EXPECT_TRUE(isSuccess(unifyChecked(run.checker, Ctx(), vAdd(metaOf(m), vNatLit(1)), vNatLit(3))));
  }
}

TEST(Unification, PiTypesOfDifferentVisibilitiesDoNotUnify) {
  CheckerRun run;
  // The body is the closed type Nat, so an empty environment suffices for the closure and
  // visibility is the sole difference between the two types.
  auto piOf = [](Visibility v) {
    ValueBinder<TB> b{noProvenance, s::mkDefaultBinderDisplayForm("a"), v, s::Relevant, vNat()};
    return V::VPi(b, Closure<TB>{BoundEnv<TB>(), natType()});
  };
  EXPECT_TRUE(isSuccess(unifyChecked(run.checker, Ctx(), piOf(s::Explicit), piOf(s::Explicit))));
  EXPECT_TRUE(failure(unify(run.checker, Ctx(), piOf(s::Explicit), piOf(s::Implicit(false)))));
}

// Only `b` occurs on both sides, so ?0 is unified with 5 while `a` and `c` are passed over. The
// plain `unify` is needed here: the two records do not read back equal even on success.
TEST(Unification, RecordsUnifyOnlyTheirSharedFields) {
  CheckerRun run;
  MetaID m = newMeta(run.checker, Ctx());
  Identifier r = s::userIdentifier("R");
  auto rec = [&](std::vector<std::pair<std::string, V>> fields) {
    s::FieldMap<V> out;
    for (auto& [n, v] : fields) out.insert(FieldName{noProvenance, n}, v);
    return V::VRecord(r, out);
  };
  V left = rec({{"a", vNatLit(1)}, {"b", metaOf(m)}});
  V right = rec({{"b", vNatLit(5)}, {"c", vNatLit(7)}});
  EXPECT_TRUE(isSuccess(unify(run.checker, Ctx(), left, right)));
  EXPECT_EQ(readBack(run.checker, Ctx(), metaOf(m)), natLit(5));
}

TEST(Unification, FlexRigidSolvesPatternsAndWaitsOtherwise) {
  CheckerRun run;
  Checker& tc = run.checker;
  Ctx ctx = ctxOf({"x"});
  MetaID m1 = newMeta(tc, ctx);
  // The argument is a distinct variable, so the meta can be solved; its solution is the constant
  // 5, which ignores x.
  EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m1, {bvar(0)}), vNatLit(5))));
  MetaID m2 = newMeta(tc, ctx);
  // Applied to a literal, the meta has no unique solution: both the constant 5 and the function
  // returning its argument would fit. The solver waits instead of choosing.
  auto r = unify(tc, ctx, metaOf(m2, {vNatLit(5)}), vNatLit(5));
  ASSERT_TRUE(blocked(r));
  EXPECT_EQ(blocked(r)->items[0].second, metaSet({m2.id}));
  // A meta on the right only is solved with the left value.
  MetaID m3 = newMeta(tc, ctx);
  EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, vList(vNat()), metaOf(m3, {bvar(0)}))));
}

// A meta can be solved when its arguments match its context. If both sides carry the same surplus
// argument, it is split off first and the left meta is solved; otherwise the meta whose context
// covers the arguments is the one solved.
TEST(Unification, FlexFlexSplitsOffExtraArgumentsOrSolvesTheLongerSide) {
  Ctx ctx = ctxOf({"x", "y"});
  V x = bvar(0), y = bvar(1);
  {
    CheckerRun run;
    // Both metas see one variable but receive two. Setting y aside leaves m1 over x against m2
    // over x, which is a pattern.
    MetaID m1 = newMeta(run.checker, ctxOf({"x"})), m2 = newMeta(run.checker, ctxOf({"x"}));
    EXPECT_TRUE(isSuccess(unifyChecked(run.checker, ctx, metaOf(m1, {x, y}), metaOf(m2, {x, y}))));
    EXPECT_TRUE(getMetaInfo(run.checker, m1).metaSolution.has_value());
    EXPECT_FALSE(getMetaInfo(run.checker, m2).metaSolution.has_value());
  }
  {
    CheckerRun run;
    // m2 sees both variables, so its two arguments form a pattern, whereas m1 has one argument too
    // many. Hence m2 is solved although it stands on the right.
    MetaID m1 = newMeta(run.checker, ctxOf({"x"})), m2 = newMeta(run.checker, ctx);
    EXPECT_TRUE(isSuccess(unifyChecked(run.checker, ctx, metaOf(m1, {x, y}), metaOf(m2, {x, y}))));
    EXPECT_FALSE(getMetaInfo(run.checker, m1).metaSolution.has_value());
    EXPECT_TRUE(getMetaInfo(run.checker, m2).metaSolution.has_value());
  }
}

TEST(UnificationConstraints, BlockedItemsBecomeConstraintsWithConsecutiveIdentifiers) {
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m1 = newMeta(tc, Ctx()), m2 = newMeta(tc, Ctx());
  // This constraint takes number 0, so the ones made from its blocked parts are numbered 1 and 2.
  ConstraintContext<TB> c = createFreshConstraintCtx<TB>(tc, noProvenance, Ctx());
  Identifier f = s::userIdentifier("f");
  // Each meta is applied to a literal and cannot be solved yet. The two positions block
  // independently, and each stored constraint waits on its own meta, so solving one can release
  // its part without the other.
  V left = V::VFreeVar(f, sp({metaOf(m1, {vNatLit(5)}), metaOf(m2, {vNatLit(5)})}));
  V right = V::VFreeVar(f, sp({vNatLit(1), vNatLit(2)}));
  solveUnificationConstraint(tc, WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natType(), natType()},
                                                       left, right},
                                             c));
  auto stored = getActiveUnificationConstraints(tc);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].contextOf.constraintID, ConstraintID{1});
  EXPECT_EQ(stored[1].contextOf.constraintID, ConstraintID{2});
  EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({m1.id})});
  EXPECT_EQ(stored[1].contextOf.blockedBy, BlockingStatus{metaSet({m2.id})});
}

TEST(UnificationConstraints, HardFailureRaisesTheInnermostProblemsWithFreshIdentifiers) {
  CheckerRun run;
  Checker& tc = run.checker;
  ConstraintContext<TB> c = createFreshConstraintCtx<TB>(tc, noProvenance, Ctx());
  Identifier f = s::userIdentifier("f");
  // The first arguments agree and the second do not, so the error should name Nat against List Nat
  // and not the two applications of `f`.
  V left = V::VFreeVar(f, sp({vNatLit(1), vNat()}));
  V right = V::VFreeVar(f, sp({vNatLit(1), vList(vNat())}));
  try {
    solveUnificationConstraint(
        tc, WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natType(), natType()}, left, right}, c));
    FAIL() << "no error";
  } catch (const CompileError& e) {
    const auto* te = typingErrorOf<TB>(e);
    ASSERT_TRUE(te);
    const auto* failed = std::get_if<FailedUnificationConstraints<TB>>(te);
    ASSERT_TRUE(failed);
    ASSERT_EQ(failed->error.failedConstraints.size(), 1u);
    EXPECT_EQ(qt(failed->error.failedConstraints[0].objectIn.first), qt(vNat()));
    // The original constraint used number 0; the innermost problem is reported under the next free
    // one.
    EXPECT_EQ(failed->error.failedConstraints[0].contextOf.constraintID, ConstraintID{1});
  }
}

TEST(UnificationConstraints, SolverRunResumesConstraintsOnceTheirMetaIsSolved) {
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m = newMeta(tc, Ctx());
  // Stored as already blocked on ?0, the constraint has to survive the first run untouched. After
  // ?0 is solved to 2, the second run computes 2 + 1 and finds it equal to 3.
  addUnificationConstraints<TB>(
      tc, {WithContext(Unify<TB>{CheckingExpr<TB>{std::optional<s::Name>{}, natType(), natType()},
                                 vAdd(metaOf(m), vNatLit(1)), vNatLit(3)},
                       ConstraintContext<TB>{generateFreshConstraintID(tc), noProvenance, BlockingStatus{metaSet({m.id})},
                                             Ctx()})});
  runUnificationSolver(tc, true);
  EXPECT_EQ(getActiveUnificationConstraints(tc).size(), 1u);
  solveMeta<TB>(tc, m, natLit(2), Ctx());
  runUnificationSolver(tc, true);
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());
}

// ---- Pattern unification ------------------------------------------------------------------------

TEST(PatternUnification, RenamingSendsArgumentsToTheMetasVariablesOutermostFirst) {
  CheckerRun run;
  Checker& tc = run.checker;
  Ctx ctx = ctxOf({"x", "y"});
  MetaID m = newMeta(tc, ctx);
  // The keys are indices in the current context, not levels. At depth 2, level 0 (x) has index 1
  // and level 1 (y) has index 0, and they are sent to the meta's own variables with the same
  // indices.
  auto renaming = patternRenaming(tc, Lv(2), m, sp({bvar(0), bvar(1)}));
  ASSERT_TRUE(renaming);
  EXPECT_EQ(renaming->at(1), Ix(1));  // x
  EXPECT_EQ(renaming->at(0), Ix(0));  // y
  EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m, {bvar(0), bvar(1)}), bvar(1))));
  // The solution returns its second variable.
  EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m, {vNatLit(7), vNatLit(8)})).first), qt(vNatLit(8)));
}

TEST(PatternUnification, NonPatternsHaveNoRenaming) {
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m = newMeta(tc, ctxOf({"x", "y"}));
  // Depth 3 puts the variables used here in scope, so each spine is turned down for its shape and
  // not for a stray variable.
  const std::vector<Spine<TB>> spines = {
      sp({bvar(0), bvar(0)}),                         // a variable twice
      {s::implicit1(bvar(0))},                        // an implicit argument
      sp({bvar(0, sp({bvar(1)}))}),                   // a variable applied to something
      sp({bvar(0), bvar(1), bvar(2)}),                // more arguments than the context holds
  };
  for (const auto& spine : spines) EXPECT_FALSE(patternRenaming(tc, Lv(3), m, spine).has_value());
}

TEST(PatternUnification, AContextPrefixRenamesAsTheVariablesItStandsFor) {
  struct Case {
    std::string name;
    // The size of the context in which the meta occurs; the meta's own context has three variables
    // throughout.
    std::int64_t depth;
    // How many of the outermost variables are given as a count; the arguments in `rest` follow
    // them.
    std::uint32_t prefix;
    Spine<TB> rest;
    bool pattern;
  };
  const std::vector<Case> cases{
      {"the whole context, in it", 3, 3, {}, true},
      {"the whole context, one binder further in", 4, 3, {}, true},
      {"part of it, then an inner variable", 4, 2, sp({bvar(3)}), true},
      {"spelt out", 4, 0, sp({bvar(0), bvar(1), bvar(3)}), true},
      {"a variable of the prefix again", 4, 2, sp({bvar(1)}), false},
      {"more arguments than the context has", 4, 3, sp({bvar(3)}), false},
      {"an implicit argument after it", 4, 2, {s::implicit1(bvar(3))}, false},
  };
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m = newMeta(tc, ctxOf({"x", "y", "z"}));
  for (const Case& c : cases) {
    const V v = V::VMetaOverContext(m, c.prefix, noProvenance, c.rest);
    std::optional<PatternRenaming> counted = patternRenaming(tc, Lv(c.depth), *v.asVMeta());
    // The reference: the same meta with its count expanded into single variables. For prefix 2 and
    // then level 3, that is levels 0, 1 and 3. At depth 4 their indices 3, 2 and 0 are sent to 2,
    // 1 and 0, and index 1 has no image.
    std::optional<PatternRenaming> spelt = patternRenaming(tc, Lv(c.depth), m, metaSpine(*v.asVMeta()));
    EXPECT_EQ(counted.has_value(), c.pattern) << c.name;
    EXPECT_EQ(spelt.has_value(), c.pattern) << c.name;
    // Without a renaming on both sides there is nothing to look up, and the expectations above
    // have already recorded any disagreement.
    if (!counted || !spelt) continue;
    // Runs one step past the last index, so that both forms must also agree on a variable that is
    // out of scope.
    for (std::int64_t j = 0; j <= c.depth; ++j) {
      EXPECT_EQ(counted->count(j), spelt->count(j)) << c.name << " at " << j;
      if (spelt->count(j)) {
        EXPECT_EQ(counted->at(j), spelt->at(j)) << c.name << " at " << j;
      }
      EXPECT_EQ(counted->mapsAll(0, j), spelt->mapsAll(0, j)) << c.name << " below " << j;
    }
    for (std::size_t n = 0; n <= 4; ++n)
      EXPECT_EQ(counted->isIdentityOn(n), spelt->isIdentityOn(n)) << c.name << " identity on " << n;
  }
}

// A count of 2 followed by levels 2 and 3 denotes the same levels as a count of 4. Equality has to
// look at the levels denoted and not at where the count stops.
TEST(PatternUnification, ContextLevelsAreEqualWhateverPartIsACount) {
  EXPECT_EQ(MetaLevels(2, {Lv(2), Lv(3)}), MetaLevels(4, {}));
  EXPECT_EQ(MetaLevels(0, {Lv(0), Lv(1), Lv(5)}), MetaLevels(2, {Lv(5)}));
  EXPECT_NE(MetaLevels(1, {Lv(3)}), MetaLevels(1, {Lv(2)}));
  EXPECT_NE(MetaLevels(2, {}), MetaLevels(3, {}));
  EXPECT_EQ(MetaLevels(2, {Lv(4)}).all(), (std::vector<Lv>{Lv(0), Lv(1), Lv(4)}));
}

// Each scenario is run with the metas' arguments spelt out, with their context prefixes as counts
// and with them as counts of environment entries holding the variables, logged step by step and
// not: the solutions read back the same, and so do the outcomes.
TEST(PatternUnification, ContextPrefixesSolveAsTheSpeltOutVariables) {
  // The values 0, 1 and 2 also index the array of outcomes below.
  enum Form { Spelt, Count, FromEnvironment };
  // ?m applied to the k outermost variables: one by one, as a count, or as the first k entries of
  // an environment (with one entry more outside them).
  auto over = [](MetaID m, std::uint32_t k, int form, std::vector<V> more = {}) {
    if (form == Count) return V::VMetaOverContext(m, k, noProvenance, sp(std::move(more)));
    if (form == FromEnvironment) {
      // The literal 7 sits outside the entries that count. For k = 2 the environment holds 7, x,
      // y, and a meta that took its arguments from the wrong end would pick up the 7 and give a
      // different outcome.
      BoundEnv<TB> env = BoundEnv<TB>().extended(EnvEntry<TB>{EnvBinder{}, vNatLit(7)});
      for (std::uint32_t l = 0; l < k; ++l) env = env.extended(EnvEntry<TB>{EnvBinder{}, bvar(l)});
      return V::VMetaOverContext(m, k, noProvenance, sp(std::move(more)), env);
    }
    std::vector<V> args;
    for (std::uint32_t l = 0; l < k; ++l) args.push_back(bvar(l));
    for (V& a : more) args.push_back(std::move(a));
    return metaOf(m, std::move(args));
  };
  struct Outcome {
    std::string result;
    // Includes metas the solver makes itself when it restricts another one, so the forms must
    // agree on those as well.
    std::size_t metas = 0;
    std::vector<E> solutions;  // each meta over its own context, forced and read back at depth 4
  };
  struct Scenario {
    std::string name;
    // Takes the checker and the form as parameters so that each form can be run on a new checker,
    // creating its metas in the same order.
    std::function<UnificationResult<TB>(Checker&, int)> run;
  };
  const Ctx ctx = ctxOf({"x", "y", "z"});
  const std::vector<Scenario> scenarios{
      {"over the whole context",
       [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctx);
         return unify(tc, ctx, over(m, 3, form), vList(vAdd(bvar(2), bvar(0))));
       }},
      {"against itself",
       [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctx);
         // Both sides denote the variables x, y, z, but the right one counts two and spells out
         // the third. The comparison must not be misled by the different split.
         return unify(tc, ctx, over(m, 3, form), over(m, 2, form, {bvar(2)}));
       }},
      {"against itself with other variables",
       [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctx);
         // The right side ends in y where the left ends in z, so the two differ in their last
         // argument.
         return unify(tc, ctx, over(m, 3, form), over(m, 2, form, {bvar(1)}));
       }},
      {"one further in", [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctxOf({"x", "y"}));
         // The meta sees x and y while z is also in scope, so its count falls short of the depth
         // and indices have to be shifted.
         return unify(tc, ctx, over(m, 2, form), vAdd(bvar(1), bvar(0)));
       }},
      {"a variable it cannot see",
       [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctxOf({"x", "y"}));
         return unify(tc, ctx, over(m, 2, form), vList(bvar(2)));
       }},
      {"another meta that sees more is restricted",
       [&](Checker& tc, int form) {
         MetaID m1 = newMeta(tc, ctxOf({"x"}));
         MetaID m2 = newMeta(tc, ctx);
         // z and y are hidden from m1, so m2 can appear in the solution only through a new meta
         // over x, which the count of metas records.
         return unify(tc, ctx, over(m1, 1, form), vList(over(m2, 3, form)));
       }},
      {"another meta that sees less is kept",
       [&](Checker& tc, int form) {
         MetaID m1 = newMeta(tc, ctx);
         MetaID m2 = newMeta(tc, ctxOf({"x"}));
         return unify(tc, ctx, over(m1, 3, form), vList(over(m2, 1, form)));
       }},
      {"two metas, the longer solved",
       [&](Checker& tc, int form) {
         MetaID m1 = newMeta(tc, ctxOf({"x", "y"}));
         MetaID m2 = newMeta(tc, ctx);
         // m2 sees three variables and m1 two, so the pair covers two unsolved metas with prefixes
         // of different lengths.
         return unify(tc, ctx, over(m1, 2, form), over(m2, 3, form));
       }},
      {"two metas with arguments after their contexts",
       [&](Checker& tc, int form) {
         MetaID m1 = newMeta(tc, ctxOf({"x"}), type0());
         MetaID m2 = newMeta(tc, ctxOf({"x", "y"}), type0());
         // z stands beyond both contexts as a surplus argument, following a prefix of one on the
         // left and of two on the right.
         return unify(tc, ctx, over(m1, 1, form, {bvar(2)}), over(m2, 2, form, {bvar(2)}));
       }},
      {"a value among its arguments waits",
       [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctx);
         // A literal in the middle cannot be written as a count of context variables, so the
         // `Count` form uses the spelt-out arguments here. The environment form carries the 7 as
         // one of its three counted entries.
         if (form != FromEnvironment) return unify(tc, ctx, metaOf(m, {bvar(0), vNatLit(7), bvar(2)}), vList(bvar(0)));
         BoundEnv<TB> env;
         for (const V& entry : {bvar(0), vNatLit(7), bvar(2)}) env = env.extended(EnvEntry<TB>{EnvBinder{}, entry});
         return unify(tc, ctx, V::VMetaOverContext(m, 3, noProvenance, {}, env), vList(bvar(0)));
       }},
      {"its own occurrence", [&](Checker& tc, int form) {
         MetaID m = newMeta(tc, ctx);
         return unify(tc, ctx, over(m, 3, form), vList(over(m, 3, form)));
       }},
  };
  // Reduces a result to its kind; the problems and blocking metas inside are not compared.
  auto describe = [](const UnificationResult<TB>& r) -> std::string {
    if (std::holds_alternative<Success>(r)) return "success";
    if (std::holds_alternative<HardFailure<TB>>(r)) return "failure";
    return "blocked";
  };
  for (const Scenario& sc : scenarios)
    for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::NoDetail}) {
      // A new set for each logging level, so a difference caused by logging alone is seen when the
      // forms are compared within that level.
      Outcome outcomes[3];
      for (int form : {Spelt, Count, FromEnvironment}) {
        // Fresh for each form, which makes the meta numbers start at 0 again. The solutions of
        // different forms could not be compared by meta number otherwise.
        CheckerRun run(level);
        Checker& tc = run.checker;
        Outcome& o = outcomes[form];
        o.result = describe(sc.run(tc, form));
        o.metas = getNumberOfMetasCreated(tc);
        for (std::size_t i = 0; i < o.metas; ++i) {
          const MetaID m(static_cast<std::int64_t>(i));
          // Applies each meta to as many variables as its own context holds. No scenario gives a
          // meta more than the three variables of `ctx`.
          const auto k = static_cast<std::uint32_t>(getMetaCtx(tc, m).size());
          o.solutions.push_back(qt(forceHead(tc, ctx, over(m, k, Spelt)).first));
        }
      }
      const std::string name = sc.name + (level == LoggingLevel::NoDetail ? ", not logged" : ", logged");
      for (int form : {Count, FromEnvironment}) {
        EXPECT_EQ(outcomes[Spelt].result, outcomes[form].result) << name << ", form " << form;
        EXPECT_EQ(outcomes[Spelt].metas, outcomes[form].metas) << name << ", form " << form;
        EXPECT_EQ(outcomes[Spelt].solutions, outcomes[form].solutions) << name << ", form " << form;
      }
    }
}

TEST(PatternUnification, OwnOccurrenceFailsWhenRigidAndWaitsWhenFlexible) {
  Ctx ctx = ctxOf({"x"});
  {
    CheckerRun run;
    MetaID m = newMeta(run.checker, ctx);
    // The meta would have to equal a list type containing itself. List is a constructor and never
    // computes away, so no later solution can help and the attempt fails with the meta left open.
    auto r = unify(run.checker, ctx, metaOf(m, {bvar(0)}), vList(metaOf(m, {bvar(0)})));
    EXPECT_TRUE(failure(r));
    EXPECT_FALSE(getMetaInfo(run.checker, m).metaSolution.has_value());
    EXPECT_NE(run.log().find("found in own solution"), std::string::npos);
  }
  {
    CheckerRun run;
    MetaID m = newMeta(run.checker, ctx);
    // Under an addition the occurrence might still disappear by computation, so the result is
    // blocked on the meta itself instead of failing.
    auto r = unify(run.checker, ctx, metaOf(m, {bvar(0)}), vAdd(metaOf(m, {bvar(0)}), vNatLit(1)));
    ASSERT_TRUE(blocked(r));
    EXPECT_EQ(blocked(r)->items[0].second, metaSet({m.id}));
    EXPECT_FALSE(getMetaInfo(run.checker, m).metaSolution.has_value());
  }
  {
    // The flat tag walks the candidate too.
    testing_support::RecordingLogger logger;
    InstanceDatabase<FlatTB> db;
    // The checker is assembled by hand because `CheckerRun` belongs to the dependent tag. The meta
    // and the candidate are closed, hence the empty contexts.
    TypeChecker<FlatTB> tc(logger, {}, db, {});
    MetaID m = freshMeta<FlatTB>(tc, noProvenance, Expr<FlatTB>::Universe(noProvenance, UniverseLevel(0)), {}).first;
    Value<FlatTB> list = Value<FlatTB>::VBuiltin(FlatTB{TOp::TList, 0}, {s::explicitArg(Value<FlatTB>::VMeta(m))});
    EXPECT_TRUE(std::holds_alternative<HardFailure<FlatTB>>(unify(tc, BoundCtx<Expr<FlatTB>>(), Value<FlatTB>::VMeta(m), list)));
  }
}

TEST(PatternUnification, VariablesTheMetaCannotSeeFailWhenRigidAndWaitWhenFlexible) {
  Ctx ctx = ctxOf({"x", "y"});
  {
    CheckerRun run;
    MetaID m = newMeta(run.checker, ctxOf({"x"}));
    // The solution would be y, which lies outside the meta's context of one variable, and nothing
    // about y can change later.
    EXPECT_TRUE(failure(unify(run.checker, ctx, metaOf(m, {bvar(0)}), bvar(1))));
  }
  {
    CheckerRun run;
    MetaID m1 = newMeta(run.checker, ctxOf({"x"}));
    MetaID m2 = newMeta(run.checker, Ctx());
    // y again cannot be seen, but it stands inside an addition that m2 might make reducible. The
    // result therefore waits on the meta being solved and on the one in the candidate.
    auto r = unify(run.checker, ctx, metaOf(m1, {bvar(0)}), vAdd(bvar(1), metaOf(m2)));
    ASSERT_TRUE(blocked(r));
    EXPECT_EQ(blocked(r)->items[0].second, metaSet({m1.id, m2.id}));
  }
  {
    // A restriction made on the way is undone with the rest of the attempt.
    CheckerRun run;
    MetaID m1 = newMeta(run.checker, ctxOf({"x"}));
    MetaID m2 = newMeta(run.checker, ctx);
    auto r = unify(run.checker, ctx, metaOf(m1, {bvar(0)}), vAdd(bvar(1), metaOf(m2, {bvar(0), bvar(1)})));
    ASSERT_TRUE(blocked(r));
    EXPECT_EQ(blocked(r)->items[0].second, metaSet({m1.id, m2.id}));
    // Still two metas: a third, made for restricting m2 to x, must not outlive the blocked
    // attempt, and m2 must not keep a solution that refers to it.
    EXPECT_EQ(getNumberOfMetasCreated(run.checker), 2u);
    EXPECT_FALSE(getMetaInfo(run.checker, m2).metaSolution.has_value());
  }
}

TEST(PatternUnification, RestrictsTheDependenciesOfOtherMetas) {
  // In x, z: ?1 over x alone, ?2 over x and z.
  Ctx ctx = ctxOf({"x", "z"});
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m1 = newMeta(tc, ctxOf({"x"}));
  MetaID m2 = newMeta(tc, ctx);
  // m1 cannot mention z, so m2 is first solved to a new meta over x alone. Then m1 becomes the
  // list type over that new meta.
  EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m1, {bvar(0)}), vList(metaOf(m2, {bvar(0), bvar(1)})))));
  MetaID m3(2);
  ASSERT_EQ(getNumberOfMetasCreated(tc), 3u);
  EXPECT_EQ(getMetaCtx(tc, m3).size(), 1u);
  // The log prints the real numbers, which start at 0, so ?1 in this message is m2 and the new
  // meta is ?2.
  EXPECT_NE(run.log().find("restricting dependencies of ?1 to x"), std::string::npos);
  EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m2, {bvar(0), bvar(1)})).first), qt(metaOf(m3, {bvar(0)})));
  EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m1, {bvar(0)})).first), qt(vList(metaOf(m3, {bvar(0)}))));
}

// m2's single argument x is visible to m1, so m2 can stand in the solution as it is. A needless
// restriction would show up as a third meta or as a log line.
TEST(PatternUnification, NoRestrictionWhenTheOtherMetaSeesLess) {
  Ctx ctx = ctxOf({"x", "y"});
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m1 = newMeta(tc, ctx);
  MetaID m2 = newMeta(tc, ctxOf({"x"}));
  EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m1, {bvar(0), bvar(1)}), vList(metaOf(m2, {bvar(0)})))));
  EXPECT_EQ(getNumberOfMetasCreated(tc), 2u);
  EXPECT_EQ(run.log().find("restricting"), std::string::npos);
  EXPECT_FALSE(getMetaInfo(tc, m2).metaSolution.has_value());
}

TEST(PatternUnification, ArgumentsInAnotherOrderAreRestrictedInTheSolvedMetasOrder) {
  {
    // ?1 x y against ?2 y x: ?2 is restricted to x and y, in that order.
    Ctx ctx = ctxOf({"x", "y"});
    CheckerRun run;
    Checker& tc = run.checker;
    MetaID m1 = newMeta(tc, ctx);
    MetaID m2 = newMeta(tc, ctx);
    EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m1, {bvar(0), bvar(1)}), vList(metaOf(m2, {bvar(1), bvar(0)})))));
    EXPECT_NE(run.log().find("restricting dependencies of ?1 to x y"), std::string::npos);
    // m2 receives y and x, but the meta that replaces it takes x and y, the order in which m1
    // lists them.
    EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m2, {bvar(1), bvar(0)})).first), qt(metaOf(MetaID(2), {bvar(0), bvar(1)})));
  }
  {
    // ?1 y x against ?2 x y z: the new meta's context lines up with y, x.
    Ctx ctx = ctxOf({"x", "y", "z"});
    CheckerRun run;
    Checker& tc = run.checker;
    // The names a and b play no part in matching. The context supplies two places, and the
    // arguments y and x fill them in that order.
    MetaID m1 = newMeta(tc, ctxOf({"a", "b"}));
    MetaID m2 = newMeta(tc, ctx);
    V x = bvar(0), y = bvar(1), z = bvar(2);
    EXPECT_TRUE(isSuccess(unifyChecked(tc, ctx, metaOf(m1, {y, x}), vList(metaOf(m2, {x, y, z})))));
    MetaID m3(2);
    // z is dropped because m1 does not receive it, and what remains follows m1's order, y before
    // x, and not m2's.
    EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m2, {x, y, z})).first), qt(metaOf(m3, {y, x})));
    EXPECT_EQ(qt(forceHead(tc, ctx, metaOf(m1, {y, x})).first), qt(vList(metaOf(m3, {y, x}))));
  }
}

// Dropping z from m2's context would leave its type, an index type bounded by z, referring to a
// variable that is gone. The attempt waits on both metas, and no replacement meta is left behind.
TEST(PatternUnification, RestrictionIsRefusedWhenTheTypeMentionsADroppedVariable) {
  Ctx ctx = ctxOf({"x", "z"});
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m1 = newMeta(tc, ctxOf({"x"}));
  // ?2's type mentions z (index 0 of its context).
  MetaID m2 = newMeta(tc, ctx, app(E::Builtin(noProvenance, tb(TOp::TIndex)), {bound(0)}));
  auto r = unify(tc, ctx, metaOf(m1, {bvar(0)}), vList(metaOf(m2, {bvar(0), bvar(1)})));
  ASSERT_TRUE(blocked(r));
  EXPECT_EQ(blocked(r)->items[0].second, metaSet({m1.id, m2.id}));
  EXPECT_EQ(getNumberOfMetasCreated(tc), 2u);
}

TEST(PatternUnification, AnotherUnsolvedMetaOverTheSameVariablesIsTheSolution) {
  // Over no variable, and over x y in order (spelt out or as a prefix of levels): the solution is
  // the other meta over the same variables, which stays unsolved.
  struct Case {
    const char* name;
    Ctx ctx;
    // Applies a meta to the context's variables in the form under test, so that both sides of the
    // unification are written alike.
    std::function<V(MetaID)> over;
  };
  const std::vector<Case> cases = {
      {"no variable", Ctx(), [](MetaID m) { return metaOf(m); }},
      {"spelt out", ctxOf({"x", "y"}), [](MetaID m) { return metaOf(m, {bvar(0), bvar(1)}); }},
      {"prefix", ctxOf({"x", "y"}), [](MetaID m) { return V::VMetaOverContext(m, 2, noProvenance); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckerRun run;
    Checker& tc = run.checker;
    MetaID m1 = newMeta(tc, c.ctx), m2 = newMeta(tc, c.ctx);
    EXPECT_TRUE(isSuccess(unifyChecked(tc, c.ctx, c.over(m1), c.over(m2))));
    EXPECT_FALSE(getMetaInfo(tc, m2).metaSolution.has_value());
    // m1 leads straight to m2 over the same variables. No intermediate meta is made, as the count
    // below confirms.
    EXPECT_EQ(qt(forceHead(tc, c.ctx, c.over(m1)).first), qt(c.over(m2)));
    EXPECT_EQ(getNumberOfMetasCreated(tc), 2u);
  }
}

TEST(PatternUnification, SolvedMetasInTheCandidateAreUnfolded) {
  Ctx ctx = ctxOf({"x"});
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m1 = newMeta(tc, ctx);
  MetaID m2 = newMeta(tc, ctx);
  // ?2 := List (?1 x): unifying ?1 x with ?2 x meets ?1 inside ?2's solution.
  solveMeta<TB>(tc, m2, app(E::Builtin(noProvenance, tb(TOp::TList)), {app(metaE(m1.id), {bound(0)})}), ctx);
  // Seen from outside, two different metas could simply be equated. Forcing m2 turns the problem
  // into m1 against a list type containing m1, so the occurrence is rigid and the unification must
  // fail; missing it would make the solutions refer to each other in a circle.
  EXPECT_TRUE(failure(unify(tc, ctx, metaOf(m1, {bvar(0)}), metaOf(m2, {bvar(0)}))));
  EXPECT_FALSE(getMetaInfo(tc, m1).metaSolution.has_value());
}

}  // namespace
}  // namespace quorlan::test
