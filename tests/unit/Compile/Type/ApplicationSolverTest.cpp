// Resuming applications whose function type was unknown.

#include <gtest/gtest.h>

#include "Compile/Type/Support/SolveHelper.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

// Both binders and context entries come from here. Passing std::nullopt as the name gives the
// display form of an unnamed binder, and relevance is fixed to Relevant.
ExprBinder<TB> binderOf(std::optional<std::string> name, E type, Visibility v = s::Explicit) {
  return ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm(name), v, s::Relevant, std::move(type)};
}
// {A : Type} -> A -> A
E polyId() {
  // Indices count binders outwards from the use. In the inner binder's type A is the nearest
  // binder, bound(0); in the body the unnamed binder lies between, so the same A is bound(1).
  return E::Pi(noProvenance, binderOf("A", type0(), s::Implicit(false)),
               E::Pi(noProvenance, binderOf(std::nullopt, bound(0)), bound(1)));
}

// `f 1` with f : ?0, the application waiting for ?0.
struct DelayedApplication : ::testing::Test {
  // The members initialise in declaration order and each needs the one before: tc refers into run,
  // fType is made in tc, ctx holds fType and application is inferred in ctx. Reordering them would
  // read uninitialised members.
  TypedRun run;
  Checker& tc = run.checker;
  MetaID fType = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  Ctx ctx = Ctx().cons(binderOf("f", metaE(fType.id)));
  // With f's type still ?0 the application cannot be elaborated, so both halves of the pair are
  // metas applied to the context, which the solver fills in later.
  std::pair<E, E> application = inferExpr<TB>(tc, ctx, s::Relevant, app(bound(0), {natLit(1)}));

  // The meta of a meta application, in one node or applied to its arguments.
  static MetaID metaOf(const E& e) { return expandMeta(e).asApp()->fun.asMeta()->meta; }
  MetaID exprMeta() const { return metaOf(application.first); }
  MetaID typeMeta() const { return metaOf(application.second); }
};

TEST_F(DelayedApplication, ResumesWithInsertedImplicitArgumentsOnceTheTypeIsKnown) {
  // The solution is given in the empty context because ?0 was created there, although f itself
  // lives in ctx.
  solveMeta<TB>(tc, fType, polyId(), Ctx());
  runApplicationSolver(tc);
  EXPECT_TRUE(getActiveApplicationConstraints(tc).empty());
  E elaborated = substituted(tc, application.first, 1);
  const auto* a = elaborated.asApp();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->fun, bound(0));
  // One argument was written but two come back: the implicit one for A, then the literal 1.
  ASSERT_EQ(a->args.size(), 2u);
  EXPECT_TRUE(s::isImplicit(a->args[0].visibility));
  // The expression meta is solved before the type meta.
  std::string log = run.log();
  // The trailing " as" ends the number, so that a search for ?1 cannot match a line about ?10.
  std::size_t e = log.find("solved " + platform::layoutAsText(quorlan::pretty(exprMeta())) + " as");
  std::size_t t = log.find("solved " + platform::layoutAsText(quorlan::pretty(typeMeta())) + " as");
  ASSERT_NE(e, std::string::npos);
  ASSERT_NE(t, std::string::npos);
  EXPECT_LT(e, t);
}

TEST_F(DelayedApplication, WaitsAgainWhenTheTypeIsAnotherMeta) {
  // Taken before the solver runs, so that the comparison below shows the same constraint stored
  // again rather than a new one.
  ConstraintID id = getActiveApplicationConstraints(tc).front().contextOf.constraintID;
  MetaID other = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  solveMeta<TB>(tc, fType, metaE(other.id), Ctx());
  runApplicationSolver(tc);
  auto stored = getActiveApplicationConstraints(tc);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].contextOf.constraintID, id);
  // The blocking set has moved from the solved ?0 to the meta it was solved to.
  EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({other.id})});
}

TEST_F(DelayedApplication, NonFunctionTypeIsAMismatch) {
  solveMeta<TB>(tc, fType, natType(), Ctx());
  std::optional<CompileError> error;
  const TypingError<TB>* e = typingErrorFrom([&] { runApplicationSolver(tc); }, error);
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<FunctionTypeMismatch<TB>>(*e));
}

TEST_F(DelayedApplication, TypeMetaSolvedMeanwhileIsUnifiedNotSolvedAgain) {
  // The fallback rule unified the application's type with what was expected: Nat.
  solveMeta<TB>(tc, typeMeta(), natType(), ctx);
  solveMeta<TB>(tc, fType, E::Pi(noProvenance, binderOf(std::nullopt, natType()), natType()), Ctx());
  runApplicationSolver(tc);
  // Solving a solved meta again is a developer error, so this message is the evidence that the
  // solver compared the two solutions instead.
  EXPECT_NE(run.log().find("already so unifying"), std::string::npos);
  EXPECT_TRUE(getActiveConstraints(tc).empty());
}

TEST(DelayedApplications, DisagreeingSolutionsAreAUnificationFailure) {
  TypedRun run;
  Checker& tc = run.checker;
  MetaID fType = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  Ctx ctx = Ctx().cons(binderOf("f", metaE(fType.id)));
  auto [e, t] = inferExpr<TB>(tc, ctx, s::Relevant, app(bound(0), {natLit(1)}));
  // The type meta is given List Nat, while f : Nat -> Nat makes `f 1` a Nat. The two cannot unify,
  // so resuming the application must raise a typing error.
  solveMeta<TB>(tc, expandMeta(t).asApp()->fun.asMeta()->meta, app(E::Builtin(noProvenance, tb(TOp::TList)), {natType()}), ctx);
  solveMeta<TB>(tc, fType, E::Pi(noProvenance, binderOf(std::nullopt, natType()), natType()), Ctx());
  std::optional<CompileError> error;
  const TypingError<TB>* err = typingErrorFrom([&] { runApplicationSolver(tc); }, error);
  ASSERT_TRUE(err);
  EXPECT_TRUE(std::holds_alternative<FailedUnificationConstraints<TB>>(*err));
}

}  // namespace
}  // namespace quorlan::test
