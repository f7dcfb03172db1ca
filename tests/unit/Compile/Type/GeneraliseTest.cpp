// Generalisation of a declaration over its unsolved metas and open instance constraints.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Compile/Type/Generalise.hpp"
#include "Compile/Type/Support/CheckerFixture.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using Decl = s::GenericDecl<E>;

// Runs generalisation on small hand-built function declarations and checks the declaration that
// comes back, the log and the state left in the checker. A test makes metas, solves some or stores
// constraints on them, wraps types and bodies with the helpers below, and hands the result to
// generaliseOverUnsolvedMetasAndConstraints. Metas are named by number, so the order in which a
// test creates them fixes what metaE(n) refers to. Expected types are written with de Bruijn
// indices, counted outwards from the innermost binder, so each binder that is added shifts what an
// index means. The last tests expect an abort or a typing error instead of a declaration.
const Provenance declProv = s::mkProvenance({3, 1}, {3, 9}, s::mkOrigin({s::User{}}, "gen.qlx"));

E pi(ExprBinder<TB> b, E body) { return E::Pi(declProv, std::move(b), std::move(body)); }
ExprBinder<TB> explicitBinder(const std::string& name, E type) {
  return ExprBinder<TB>{declProv, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, std::move(type)};
}
// The binder generalisation makes for the meta at position `n` of the sorted order.
ExprBinder<TB> genBinder(int n, E type, bool instance = false, Relevance r = s::Relevant) {
  // This is the Pi form, displayed as name and type. The matching lambda binder carries the same
  // name but displays as OnlyName, so this helper cannot be used to compare lambda binders.
  return ExprBinder<TB>{declProv, s::BinderDisplayForm{s::NameAndType{"_t" + std::to_string(n)}, true},
                        instance ? s::Instance(true) : s::Implicit(true), r, std::move(type)};
}
E hasNatLits(E t) { return app(E::Builtin(noProvenance, tb(TOp::THasNatLits)), {std::move(t)}); }
E hasAdd(E t) { return app(E::Builtin(noProvenance, tb(TOp::THasAdd)), {std::move(t)}); }

Decl function(E type, E body) {
  return s::DefFunction<E>{declProv, s::userIdentifier("f"), {}, std::move(type), std::move(body)};
}
const E& typeOf(const Decl& d) { return s::declType(d); }
const E& bodyOf(const Decl& d) { return std::get<s::DefFunction<E>>(d).body; }

// Only the meta's number is kept. Numbers count up from ?0 in a new checker, so inserting a call
// in a test renumbers the metas made after it.
MetaID newMeta(Checker& tc, E type, const Ctx& ctx = Ctx()) { return freshMeta<TB>(tc, noProvenance, type, ctx).first; }

// An instance constraint for `solution` with the goal `goal` (a closed class application).
void addInstance(Checker& tc, MetaID solution, const E& goal, Relevance r = s::Relevant) {
  // The goal is evaluated first because the constraint stores a class and its argument spine
  // separately, and both are read from the resulting builtin value.
  Value<TB> v = normaliseInEnv<TB>(tc.logger(), tc.getFreeEnv(), emptyBoundEnv<TB>(), goal);
  const auto* b = v.asVBuiltin();
  // A fatal assertion in a helper returns from the helper only, so the calling test would carry on
  // without the constraint.
  ASSERT_NE(b, nullptr);
  ArgOrigin<TB> origin{natType(), {}, natType(), goal};
  addInstanceConstraints<TB>(tc, {WithContext(Resolve<TB>{origin, solution, r, InstanceGoal<TB>{{}, b->builtin, b->spine}},
                                              createFreshConstraintCtx<TB>(tc, noProvenance, Ctx()))});
}

// A generalised declaration must be closed: no loose index, no meta.
void expectClosed(const Decl& d) {
  // The fold is used just to visit the declaration's expressions; its integer accumulator stays 0
  // and carries nothing.
  s::foldDecl(
      [](int, const E& e) {
        EXPECT_EQ(e.looseBound(), 0u) << showExpr(e);
        EXPECT_TRUE(metasIn(e).null()) << showExpr(e);
        return 0;
      },
      0, d);
}

TEST(Generalisation, NothingOpenLeavesTheDeclarationWithSolutionsSubstituted) {
  CheckerRun run;
  Checker& tc = run.checker;
  MetaID m = newMeta(tc, type0());
  solveMeta<TB>(tc, m, natType(), Ctx());
  Decl out = generaliseOverUnsolvedMetasAndConstraints(tc, function(metaE(0), natLit(1)));
  // With ?0 already solved as Nat, no binder is added: the type f : ?0 simply becomes f : Nat.
  EXPECT_EQ(out, function(natType(), natLit(1)));
  EXPECT_EQ(run.logger.count("Starting generalisation over []"), 1u) << run.log();
  // Nothing was generalised, so no current declaration was recorded. Compare the next test, where
  // binders are added and the new declaration is stored.
  EXPECT_FALSE(tc.getTypeCheckerState().currentDecl.has_value());
}

TEST(Generalisation, UnrelatedMetasHigherFirstWithOneLambdaPerPi) {
  CheckerRun run;
  Checker& tc = run.checker;
  for (int i = 0; i < 6; ++i) newMeta(tc, type0());
  // Leaves ?3 and ?5 open, so their numbers differ from their positions and a mix-up between _t
  // names and meta numbers would show.
  for (int i : {0, 1, 2, 4}) solveMeta<TB>(tc, MetaID(i), natType(), Ctx());
  // f : (x : ?3) -> ?5 ; f = \x -> x
  Decl out = generaliseOverUnsolvedMetasAndConstraints(
      tc, function(pi(explicitBinder("x", metaE(3)), metaE(5)), E::Lam(declProv, explicitBinder("x", metaE(3)), bound(0))));

  // ?5 is _t1 (inner), ?3 is _t2 (outer).
  E expectedType = pi(genBinder(2, type0()), pi(genBinder(1, type0()), pi(explicitBinder("x", bound(1)), bound(1))));
  // The two uses of bound(1) mean different variables. In the type of x the scope is _t1, _t2, so
  // index 1 is _t2, that is ?3. In the result type x is index 0, so index 1 is _t1, that is ?5.
  EXPECT_EQ(typeOf(out), expectedType) << showExpr(typeOf(out));
  EXPECT_NE(run.log().find("Sorted order: [?5, ?3]"), std::string::npos) << run.log();

  const auto* outer = bodyOf(out).asLam();
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->binder.displayForm, (s::BinderDisplayForm{s::OnlyName{"_t2"}, true}));
  EXPECT_EQ(outer->binder.visibility, s::Implicit(true));
  const auto* inner = outer->body.asLam();
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->binder.displayForm, (s::BinderDisplayForm{s::OnlyName{"_t1"}, true}));
  ASSERT_NE(inner->body.asLam(), nullptr);
  // The body still returns x: the two new lambdas go outside the existing one, so index 0 is
  // unchanged.
  EXPECT_EQ(inner->body.asLam()->body, bound(0));
  expectClosed(out);
  // The checker's own copy must be the generalised declaration too, not the one passed in.
  EXPECT_EQ(tc.getTypeCheckerState().currentDecl->first, out);
  EXPECT_TRUE(getUnsolvedMetas(tc).null());
}

TEST(Generalisation, MetaPrecedesTheMetasOfItsType) {
  CheckerRun run;
  Checker& tc = run.checker;
  newMeta(tc, type0());
  solveMeta<TB>(tc, MetaID(0), natType(), Ctx());
  // The type mentions ?2 before that meta exists; the next call creates it, so these two calls
  // must stay adjacent and in this order.
  newMeta(tc, metaE(2));  // ?1 : ?2
  newMeta(tc, type0());   // ?2 : Type
  Decl out = generaliseOverUnsolvedMetasAndConstraints(tc, function(metaE(2), metaE(1)));
  // Unrelated metas sort higher number first, which would give [?2, ?1]. Here ?1 has type ?2, and
  // that dependency overrides the numbers.
  EXPECT_NE(run.log().find("Sorted order: [?1, ?2]"), std::string::npos) << run.log();
  // ?2 outer as _t2; ?1 inner as _t1 whose type is the outer variable.
  EXPECT_EQ(typeOf(out), pi(genBinder(2, type0()), pi(genBinder(1, bound(0)), bound(1)))) << showExpr(typeOf(out));
  const auto* outer = bodyOf(out).asLam();
  ASSERT_NE(outer, nullptr);
  ASSERT_NE(outer->body.asLam(), nullptr);
  EXPECT_EQ(outer->body.asLam()->body, bound(0));
  expectClosed(out);
}

TEST(Generalisation, OpenInstanceConstraintBecomesAnInstanceBinderWithItsRelevance) {
  CheckerRun run;
  Checker& tc = run.checker;
  newMeta(tc, type0());                    // ?0 : Type
  newMeta(tc, hasNatLits(metaE(0)));      // ?1 : HasNatLits ?0
  // ?1 occurs in neither the type nor the body of the declaration; it is the stored constraint
  // that calls for a binder. Irrelevant is passed so that a binder with the default relevance
  // would fail the comparison.
  addInstance(tc, MetaID(1), hasNatLits(metaE(0)), s::Irrelevant);
  Decl out = generaliseOverUnsolvedMetasAndConstraints(tc, function(metaE(0), natLit(1)));
  // bound(0) in the constraint's type and bound(1) in the result are the same variable _t2, seen
  // from one binder further in.
  EXPECT_EQ(typeOf(out),
            pi(genBinder(2, type0()), pi(genBinder(1, hasNatLits(bound(0)), true, s::Irrelevant), bound(1))))
      << showExpr(typeOf(out));
  // The constraint now lives on as a binder, so it must not stay stored, where it could be solved
  // or reported again.
  EXPECT_TRUE(getActiveInstanceConstraints(tc).empty());
  EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(tc).empty());
  expectClosed(out);
}

TEST(Generalisation, ConstraintsLeadingToOneMetaAreMergedIntoTheLaterOne) {
  CheckerRun run;
  Checker& tc = run.checker;
  newMeta(tc, type0());                   // ?0 : Type
  newMeta(tc, hasNatLits(metaE(0)));     // ?1, solved as ?2
  newMeta(tc, hasNatLits(metaE(0)));     // ?2
  newMeta(tc, hasAdd(natType()));        // ?3, already solved: its constraint was only deferred
  // After this, the constraints on ?1 and ?2 both lead to the unsolved ?2, which is what makes
  // them duplicates.
  solveMeta<TB>(tc, MetaID(1), metaE(2), Ctx());
  solveMeta<TB>(tc, MetaID(3), natLit(0), Ctx());
  addInstance(tc, MetaID(1), hasNatLits(metaE(0)));
  // Stored between the two duplicates, so the merge is not merely one of neighbours.
  addInstance(tc, MetaID(3), hasAdd(natType()));
  addInstance(tc, MetaID(2), hasNatLits(metaE(0)));
  Decl out = generaliseOverUnsolvedMetasAndConstraints(tc, function(metaE(0), natLit(1)));

  std::size_t merges = 0;
  // Searching backwards from position 0 can match only at the start, so a message that contains
  // the word further on is not counted.
  for (const auto& m : run.logger.trimmed())
    if (m.rfind("Merging", 0) == 0) ++merges;
  EXPECT_EQ(merges, 1u) << run.log();
  // ?2 (the later constraint) is the one instance binder; the solved ?3's constraint is dropped.
  EXPECT_EQ(typeOf(out), pi(genBinder(2, type0()), pi(genBinder(1, hasNatLits(bound(0)), true), bound(1))))
      << showExpr(typeOf(out));
  expectClosed(out);
}

TEST(Generalisation, IdenticalConstraintsWithDisagreeingGoalsAbort) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  newMeta(tc, hasNatLits(natType()));
  newMeta(tc, hasNatLits(natType()));
  // Makes both constraints lead to ?1. Their goals, HasNatLits Nat and HasAdd Nat, name different
  // classes and so cannot be unified.
  solveMeta<TB>(tc, MetaID(0), metaE(1), Ctx());
  addInstance(tc, MetaID(0), hasNatLits(natType()));
  addInstance(tc, MetaID(1), hasAdd(natType()));
  EXPECT_EQ(abortText([&] { generaliseOverUnsolvedMetasAndConstraints(tc, function(natType(), natLit(1))); }),
            "Unable to unify identical goal constraints");
}

TEST(Generalisation, MetaMadeUnderBindersIsReplacedFirst) {
  CheckerRun run;
  Checker& tc = run.checker;
  newMeta(tc, type0(), ctxOf({"x"}));  // ?0 under x, standing for ?0 x
  Decl out = generaliseOverUnsolvedMetasAndConstraints(
      tc, function(pi(explicitBinder("x", natType()), app(metaE(0), {bound(0)})), E::Lam(declProv, explicitBinder("x", natType()), natLit(1))));
  EXPECT_EQ(run.logger.count("Starting removing dependences of ?0"), 1u) << run.log();
  // The replacement meta no longer takes x, so the application ?0 x becomes a plain variable.
  // Under _t1 and x, index 0 is x and index 1 is _t1.
  EXPECT_EQ(typeOf(out), pi(genBinder(1, type0()), pi(explicitBinder("x", natType()), bound(1)))) << showExpr(typeOf(out));
  expectClosed(out);
}

TEST(Generalisation, TypeDependingOnItsContextIsReportedUnsolved) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  const Provenance holeProv = s::mkProvenance({5, 2}, {5, 3}, s::mkOrigin({s::User{}}, "gen.qlx"));
  // The type List x uses the context variable, so it has no meaning outside the binder. The
  // declaration never mentions this meta, yet it is still reported.
  freshMeta<TB>(tc, holeProv, app(E::Builtin(noProvenance, tb(TOp::TList)), {bound(0)}), ctxOf({"x"}));
  try {
    generaliseOverUnsolvedMetasAndConstraints(tc, function(natType(), natLit(1)));
    // Without this line a call that throws nothing would let the test pass.
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    const auto* t = typingErrorOf<TB>(e);
    ASSERT_NE(t, nullptr);
    const auto* unsolved = std::get_if<UnsolvedMetas>(t);
    ASSERT_NE(unsolved, nullptr);
    ASSERT_EQ(unsolved->metas.size(), 1u);
    EXPECT_EQ(unsolved->metas[0].first, MetaID(1));  // the meta that replaced ?0
    // The replacement keeps the position of the original hole, so the error points at the user's
    // source.
    EXPECT_EQ(unsolved->metas[0].second, holeProv);
  }
}

TEST(Generalisation, LeftoverUnificationConstraintsAreReportedBeforeApplicationOnes) {
  CheckerRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  addUnificationConstraints<TB>(tc, {unifyOf(generateFreshConstraintID(tc).unConstraintID)});
  ArgInsertionProblem<TB> problem{freeVar("g"), {}, natType(), {}, natType(), {}, s::Relevant};
  createFreshApplicationConstraint<TB>(tc, Ctx(), problem, MetaSet());
  try {
    generaliseOverUnsolvedMetasAndConstraints(tc, function(natType(), natLit(1)));
    ADD_FAILURE() << "no error";
  } catch (const CompileError& e) {
    const auto* t = typingErrorOf<TB>(e);
    ASSERT_NE(t, nullptr);
    const auto* unsolved = std::get_if<UnsolvedConstraints<TB>>(t);
    ASSERT_NE(unsolved, nullptr);
    // Two constraints are left over but one is listed: the application constraint is held back
    // while a unification constraint remains.
    ASSERT_EQ(unsolved->constraints.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Unify<TB>>(unsolved->constraints[0].objectIn));
  }
}

}  // namespace
}  // namespace quorlan::test
