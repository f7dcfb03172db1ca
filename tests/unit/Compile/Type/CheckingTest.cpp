// Bidirectional checking, inference and argument insertion.

#include <gtest/gtest.h>

#include "Compile/Type/Support/SolveHelper.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;

E op(TOp o) { return E::Builtin(noProvenance, tb(o)); }
E listOf(E a) { return app(op(TOp::TList), {std::move(a)}); }
// The defaults give a plain binder, explicit and relevant, so a test names a visibility or
// relevance just where it matters to the case.
ExprBinder<TB> binderOf(std::optional<std::string> name, E type, Visibility v = s::Explicit,
                        Relevance r = s::Relevant) {
  return ExprBinder<TB>{noProvenance, s::mkDefaultBinderDisplayForm(name), v, r, std::move(type)};
}
E piOf(std::optional<std::string> name, E dom, E body, Visibility v = s::Explicit) {
  return E::Pi(noProvenance, binderOf(std::move(name), std::move(dom), v), std::move(body));
}
E lamOf(std::optional<std::string> name, E dom, E body, Visibility v = s::Explicit) {
  return E::Lam(noProvenance, binderOf(std::move(name), std::move(dom), v), std::move(body));
}
// {A : Type} -> A -> A
E polyId() { return piOf("A", type0(), piOf(std::nullopt, bound(0), bound(1)), s::Implicit(false)); }
// The result type b is put under a nameless binder as it stands, without shifting. A closed type
// such as Nat needs no care, but a bound index in b has to count that extra binder already.
E arrow(E a, E b) { return piOf(std::nullopt, std::move(a), std::move(b)); }
// Each binder is consed onto the ones before it, so the last element of the vector ends up
// innermost. With {x, g}, bound(0) is g and bound(1) is x.
Ctx ctxWith(std::vector<ExprBinder<TB>> outermostFirst) {
  Ctx c;
  for (auto& b : outermostFirst) c = c.cons(std::move(b));
  return c;
}
// Accepts a bare meta or a meta applied to arguments, the two shapes a hole or a postponed
// application can take. Anything else breaks the precondition, as neither asApp() nor the head's
// asMeta() is tested before use.
bool solved(Checker& tc, const E& metaExpr) {
  const auto* m = metaExpr.asMeta();
  if (!m) m = metaExpr.asApp()->fun.asMeta();
  return getMetaInfo(tc, m->meta).metaSolution.has_value();
}
template <class Kind, class F>
const Kind* raises(F&& f, std::optional<CompileError>& holder) {
  // The result is null both when no typing error is found and when the error is of another kind
  // than the one asked for. The holder belongs to the caller, so it must stay alive and unchanged
  // for as long as the returned pointer is read.
  const TypingError<TB>* e = typingErrorFrom(std::forward<F>(f), holder);
  return e ? std::get_if<Kind>(e) : nullptr;
}

TEST(Checking, LambdaBinderHoleIsUnifiedAtOnceAndTakesThePiBinder) {
  TypedRun run;
  Checker& tc = run.checker;
  // The Pi and the lambda differ in name (y against x) and in relevance (irrelevant against
  // relevant), so the checks below can tell which side each part of the result came from: type and
  // relevance from the Pi, the name from the lambda.
  E expected = E::Pi(noProvenance, binderOf("y", natType(), s::Explicit, s::Irrelevant), natType());
  E lambda = lamOf("x", E::Hole(noProvenance, "_"), bound(0));
  E result = checkExpr<TB>(tc, Ctx(), s::Irrelevant, expected, lambda);
  const auto* lam = result.asLam();
  ASSERT_TRUE(lam);
  EXPECT_EQ(lam->binder.type, natType());
  EXPECT_EQ(lam->binder.relevance, s::Irrelevant);
  EXPECT_EQ(s::nameOf(lam->binder), std::optional<s::Name>("x"));
  // The hole's two metas: the type meta and the hole itself, solved without any solver run.
  EXPECT_TRUE(getMetaInfo(tc, MetaID(1)).metaSolution.has_value());
  EXPECT_TRUE(getActiveConstraints(tc).empty());
}

TEST(Checking, ImplicitPiInsertsALambdaOverTheShiftedExpression) {
  TypedRun run;
  Checker& tc = run.checker;
  Ctx ctx = ctxWith({binderOf("f", arrow(natType(), natType()))});
  E expected = piOf("A", type0(), arrow(natType(), natType()), s::Implicit(false));
  // In this context bound(0) is f, which is not a lambda. Checking it against an implicit Pi has
  // to build the lambda for A first and then check f under it.
  E result = checkExpr<TB>(tc, ctx, s::Relevant, expected, bound(0));
  ASSERT_TRUE(result.asLam());
  EXPECT_EQ(s::nameOf(result.asLam()->binder), std::optional<s::Name>("A"));
  EXPECT_TRUE(s::isImplicit(result.asLam()->binder.visibility));
  // One more binder, A, now stands between the expression and f, so the index of f goes from 0 to
  // 1. Without the shift the body would refer to A.
  EXPECT_EQ(result.asLam()->body, bound(1));
  EXPECT_NE(run.log().find("inserting-binder"), std::string::npos);

  // A Pi binder without a name gets the bound context's fresh name.
  E unnamed = piOf(std::nullopt, type0(), arrow(natType(), natType()), s::Instance(false));
  E result2 = checkExpr<TB>(tc, ctx, s::Relevant, unnamed, bound(0));
  ASSERT_TRUE(result2.asLam());
  EXPECT_EQ(s::nameOf(result2.asLam()->binder), std::optional<s::Name>("_x1"));
}

TEST(Checking, NoLambdaIsInsertedForAnotherVisibilityOrBehindASolvedMeta) {
  {
    // An implicit lambda against an explicit Pi: inferred, then the Pi types disagree.
    TypedRun run;
    std::optional<CompileError> error;
    EXPECT_TRUE(raises<FailedUnificationConstraints<TB>>(
        [&] {
          checkExpr<TB>(run.checker, Ctx(), s::Relevant, arrow(natType(), natType()),
                        lamOf("x", natType(), bound(0), s::Implicit(false)));
        },
        error));
  }
  {
    // The expected type is a meta solved to an implicit Pi: tested as it arrives, so no lambda.
    TypedRun run;
    Checker& tc = run.checker;
    // The meta is created and solved before the check starts, so its solution is there to be
    // found. The case shows that the choice to insert a lambda does not look it up.
    MetaID m = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
    solveMeta<TB>(tc, m, polyId(), Ctx());
    std::optional<CompileError> error;
    EXPECT_TRUE(raises<FailedUnificationConstraints<TB>>(
        [&] { checkExpr<TB>(tc, Ctx(), s::Relevant, metaE(m.id), natLit(1)); }, error));
    // The kind of error alone would not tell whether a lambda had been inserted before the
    // failure, so the log is searched as well.
    EXPECT_EQ(run.log().find("inserting-binder"), std::string::npos);
  }
}

TEST(Checking, HoleBecomesAMetaWhoseTypeIsUnifiedWithTheExpectedType) {
  TypedRun run;
  Checker& tc = run.checker;
  E result = checkExpr<TB>(tc, Ctx(), s::Relevant, listOf(natType()), E::Hole(noProvenance, "_"));
  EXPECT_TRUE(result.asMeta());
  // The type recorded for the hole can itself be a meta, so the solutions are substituted in
  // before comparing it with List Nat.
  EXPECT_EQ(substituted(tc, getMetaType(tc, result.asMeta()->meta)), listOf(natType()));
  // Checking settles the type of the hole but not its value, so the meta for the hole is still
  // open.
  EXPECT_FALSE(getMetaInfo(tc, result.asMeta()->meta).metaSolution.has_value());
}

TEST(Checking, InferenceOfUniversesVariablesAndLets) {
  TypedRun run;
  Checker& tc = run.checker;
  // A universe is given itself as its type: level 3 comes back as level 3, not as level 4.
  auto [u, ut] = inferExpr<TB>(tc, Ctx(), s::Relevant, E::Universe(noProvenance, UniverseLevel(3)));
  EXPECT_EQ(ut, E::Universe(noProvenance, UniverseLevel(3)));

  // A let binding a type name whose body is annotated with that name: the type mentions the bound
  // expression instead of the variable.
  E let = E::Let(noProvenance, natType(), binderOf("T", type0()), lamOf("y", bound(0), bound(0)));
  auto [e, t] = inferExpr<TB>(tc, Ctx(), s::Relevant, let);
  EXPECT_EQ(t, piOf("y", natType(), natType()));
}

// `let a0 : _ = _ in ... let a(n-1) : _ = _ in _`: every hole is a meta over all the variables in
// scope, so substituting each bound expression into the body's type copies the ones before it.
E holeLets(std::size_t n) {
  E e = E::Hole(noProvenance, "_");
  // The chain is built from the inside out: the first round wraps the body in a(n-1) and the last
  // one adds a0 as the outermost let. For n = 0 the result is the bare hole.
  for (std::size_t i = 0; i < n; ++i)
    e = E::Let(noProvenance, E::Hole(noProvenance, "_"), binderOf("a" + std::to_string(n - 1 - i), E::Hole(noProvenance, "_")), e);
  return e;
}

// Counts the node itself plus what lies below it. Forms without a branch here, such as metas,
// variables and builtins, count as one, so Nat -> Nat has 3 nodes. A subexpression is counted
// again each time it is reached, even if its storage is shared, which makes copying by
// substitution visible.
std::size_t nodes(const E& e) {
  std::size_t n = 1;
  if (const auto* a = e.asApp()) {
    n += nodes(a->fun);
    for (const auto& arg : a->args) n += nodes(arg.expr);
  } else if (const auto* pi = e.asPi()) {
    n += nodes(pi->binder.type) + nodes(pi->result);
  } else if (const auto* let = e.asLet()) {
    n += nodes(let->bound) + nodes(let->binder.type) + nodes(let->body);
  } else if (const auto* lam = e.asLam()) {
    n += nodes(lam->binder.type) + nodes(lam->body);
  }
  return n;
}

// Where the type of a let is only unified with an expected type, the substitution of the bound
// expressions is left pending: the type of a chain of lets grows with the chain, where carrying
// the substitutions out doubles it at every let. Carried out, it is the type inference gives.
TEST(Checking, LetChainTypesGrowLinearlyWhenOnlyUnified) {
  // Each call has a run of its own, so the numbering of metas starts afresh and the types from
  // separate calls can be compared. The final `true` asks for the bound expressions to be left
  // pending as lets in the type.
  auto pendingType = [](std::size_t n) {
    TypedRun run;
    return bidir_detail::inferExprWith<TB>(run.checker, Ctx(), s::Relevant, holeLets(n), true).second;
  };
  const std::size_t eight = nodes(pendingType(8)), sixteen = nodes(pendingType(16));
  // Twice the lets may give anything below four times the nodes, which leaves room for metas that
  // carry more variables the deeper they sit. A doubling at each of the eight added lets would
  // instead be a factor of about 256.
  EXPECT_LT(sixteen, 4 * eight) << eight << " nodes for 8 lets, " << sixteen << " for 16";
  // Makes sure that the chain is one where substitution is costly: four more lets more than double
  // the size once the pending ones are carried out. Without this the bound above could hold for a
  // harmless example.
  EXPECT_GT(nodes(substitutePendingLets<TB>(pendingType(8))), 2 * nodes(substitutePendingLets<TB>(pendingType(4))));

  TypedRun inferred;
  E type = inferExpr<TB>(inferred.checker, Ctx(), s::Relevant, holeLets(4)).second;
  // The two types come from different runs, so their equality also needs both ways of inferring to
  // create the same metas in the same order.
  EXPECT_EQ(type, substitutePendingLets<TB>(pendingType(4)));
  EXPECT_EQ(type.asLet(), nullptr);
}

TEST(Checking, IrrelevantVariablesOnlyInIrrelevantPositions) {
  // Runs once with a named variable and once with a nameless one, because the error has to report
  // some name in both cases.
  for (std::optional<std::string> name : {std::optional<std::string>("x"), std::optional<std::string>()}) {
    TypedRun run;
    Ctx ctx = ctxWith({binderOf(name, natType(), s::Explicit, s::Irrelevant)});
    std::optional<CompileError> error;
    const auto* e = raises<RelevantUseOfIrrelevantVariable>(
        [&] { inferExpr<TB>(run.checker, ctx, s::Relevant, bound(0)); }, error);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->error.irrelevantVariableName, name ? *name : "<unknown>");
    // The same variable in the same context is accepted as soon as the position is irrelevant, so
    // the error above comes from the use and not from the variable.
    EXPECT_NO_THROW(inferExpr<TB>(run.checker, ctx, s::Irrelevant, bound(0)));
  }
  // As the argument of an irrelevant binder.
  TypedRun run;
  E g = E::Pi(noProvenance, binderOf("y", natType(), s::Explicit, s::Irrelevant), natType());
  Ctx ctx = ctxWith({binderOf("x", natType(), s::Explicit, s::Irrelevant), binderOf("g", g)});
  // This is g applied to x: g was added last and is bound(0), x is bound(1). The application as a
  // whole is checked as relevant, but the binder of g is irrelevant, and so is the position of x.
  EXPECT_NO_THROW(checkExpr<TB>(run.checker, ctx, s::Relevant, natType(), app(bound(0), {bound(1)})));
}

TEST(Checking, EntryAndExitLinesComeInPairs) {
  TypedRun run;
  checkExpr<TB>(run.checker, Ctx(), s::Relevant, natType(), natLit(1));
  std::size_t checkExits = 0, inferExits = 0;
  for (const auto& m : run.logger.trimmed()) {
    // rfind with position 0 can match at the start of the message and nowhere else, which makes it
    // a prefix test. The space after the word keeps longer words with the same beginning from
    // being counted.
    if (m.rfind("check-exit ", 0) == 0) ++checkExits;
    if (m.rfind("infer-exit ", 0) == 0) ++inferExits;
  }
  EXPECT_EQ(checkExits, 2u);
  EXPECT_EQ(inferExits, 1u);
  EXPECT_EQ(run.logger.trimmed().front().rfind("check-entry", 0), 0u);
}

TEST(Checking, AQuietRunElaboratesSolvesAndNumbersAsADetailedOne) {
  // Without the detailed log, types equal without metas are not unified step by step: the
  // elaborated expression, the metas' solutions and the constraints' numbers stay the same.
  struct Outcome {
    E elaborated;
    // One slot per meta in the order of their numbers, empty where the meta is unsolved. Comparing
    // two of these lists therefore also compares how many metas were created.
    std::vector<std::optional<E>> solutions;
    // The next free number shows how many constraints were numbered, including those that are no
    // longer active, which the list of active ones would miss.
    ConstraintID next;
    std::vector<ConstraintID> active;
    std::string log;
  };
  auto checkAt = [](LoggingLevel level) {
    TypedRun run(level);
    Checker& tc = run.checker;
    E e = checkExpr<TB>(tc, Ctx(), s::Relevant, natType(), surface(tc, "1 + 2 + 3"));
    Outcome out{e, {}, tc.getTypeCheckerState().nextConstraintID, {}, run.log()};
    // Metas are numbered from 0 without gaps, so counting up to the number created visits each of
    // them.
    for (std::size_t m = 0; m < getNumberOfMetasCreated(tc); ++m) {
      const auto& solution = getMetaInfo(tc, MetaID(static_cast<std::int64_t>(m))).metaSolution;
      out.solutions.push_back(solution ? std::optional<E>(solution->unnormalised()) : std::nullopt);
    }
    for (const auto& c : getActiveConstraints(tc)) out.active.push_back(c.contextOf.constraintID);
    return out;
  };
  Outcome quiet = checkAt(LoggingLevel::NoDetail), detailed = checkAt(LoggingLevel::MaxDetail);
  EXPECT_EQ(quiet.elaborated, detailed.elaborated);
  EXPECT_EQ(quiet.solutions, detailed.solutions);
  EXPECT_EQ(quiet.next, detailed.next);
  EXPECT_EQ(quiet.active, detailed.active);
  // Guards the comparison above: two empty lists would be equal without showing anything about the
  // numbers.
  EXPECT_FALSE(quiet.active.empty());
  // Proves that the detailed run did take the step-by-step route, so that the equalities compare
  // two different paths.
  EXPECT_NE(detailed.log.find("unifying Nat ~ Nat"), std::string::npos);
}

TEST(ArgumentInsertion, ImplicitArgumentsAreInsertedOrTakenAsWritten) {
  // The context gives f the type {A : Type} -> A -> A. Applying it to a literal leaves A to be
  // filled in, and the blocks below vary who fills it.
  Ctx ctx = ctxWith({binderOf("f", polyId())});
  {
    TypedRun run;
    Checker& tc = run.checker;
    auto [e, t] = inferExpr<TB>(tc, ctx, s::Relevant, app(bound(0), {natLit(1)}));
    const auto* a = e.asApp();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->args.size(), 2u);
    EXPECT_TRUE(s::isImplicit(a->args[0].visibility));
    // This flag is what tells an argument put in by the checker from an implicit one written in
    // the source.
    EXPECT_TRUE(a->args[0].visibility.inserted);
    // The result type A has been replaced by the inserted meta, bare or applied to the variables
    // in scope. It reads as Nat only after the solution found from the literal is substituted.
    EXPECT_TRUE(t.asMeta() || t.asApp());
    EXPECT_EQ(substituted(tc, t, 1), natType());
  }
  {
    TypedRun run;
    Checker& tc = run.checker;
    E written = App(bound(0), {ExprArg<TB>{noProvenance, s::Implicit(false), s::Relevant, natType()},
                              s::explicitArg(natLit(1))});
    auto [e, t] = inferExpr<TB>(tc, ctx, s::Relevant, written);
    // The written Nat takes the place of A, so nothing is left to invent, and the result type is
    // Nat at once without any substitution.
    EXPECT_EQ(getNumberOfMetasCreated(tc), 0u);
    EXPECT_EQ(t, natType());
  }
  {
    // With no arguments: the function applied to a fresh meta, typed by the explicit Pi left.
    TypedRun run;
    Checker& tc = run.checker;
    auto [e, t] = elaborateApplication<TB>(tc, ctx, s::Relevant, bound(0), polyId(), {});
    ASSERT_TRUE(e.asApp());
    EXPECT_EQ(e.asApp()->args.size(), 1u);
    EXPECT_TRUE(t.asPi());
  }
}

TEST(ArgumentInsertion, InstanceBinderBecomesAnInstanceConstraint) {
  TypedRun run;
  Checker& tc = run.checker;
  // Kept in a variable because the address of its argument list is compared further down. Writing
  // the expression directly into the call would leave nothing to compare with.
  const E written = surface(tc, "1 + 1");
  checkExpr<TB>(tc, Ctx(), s::Relevant, natType(), written);
  auto instances = getActiveInstanceConstraints(tc);
  ASSERT_FALSE(instances.empty());
  const auto& c = instances.front().objectIn;
  EXPECT_EQ(c.instanceGoal.goalHead, tb(TOp::THasAdd));
  const auto* origin = std::get_if<ArgOrigin<TB>>(&c.instanceOrigin.get());
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->checkedInstanceOp, op(TOp::TAddTC));
  EXPECT_EQ(origin->checkedInstanceOpArgs.size(), 2u);
  // The origin reads the arguments as written from the application's own node, not from a copy.
  ASSERT_TRUE(written.asApp());
  EXPECT_EQ(&origin->checkedInstanceOpArgs.get(), &written.asApp()->args);
  // A list made anew is held on its own, and copies share it.
  SharedArgs<TB> made(std::vector<ExprArg<TB>>{s::explicitArg(natLit(1))});
  SharedArgs<TB> copy = made;
  EXPECT_EQ(&copy.get(), &made.get());
  EXPECT_EQ(made.size(), 1u);
  EXPECT_TRUE(SharedArgs<TB>().empty());
  // The literals' domain constraints went to the auxiliary solver.
  EXPECT_EQ(getActiveAuxiliaryInstanceConstraints(tc).size(), 2u);
}

TEST(ArgumentInsertion, MissingExplicitArgumentAndTooManyArguments) {
  TypedRun run;
  Checker& tc = run.checker;
  MetaID result = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
  solveMeta<TB>(tc, result, natType(), Ctx());
  // Gives double the type Nat -> ?result, with ?result already solved to Nat. This lets the second
  // error below show whether it reports the meta or its solution.
  Ctx ctx = ctxWith({binderOf("double", arrow(natType(), metaE(result.id)))});
  std::optional<CompileError> error;
  const auto* missing = raises<MissingExplicitArg<TB>>(
      [&] {
        // The one argument is written as implicit while double takes an explicit one. It cannot
        // fill that binder, and the error names it as the argument found instead.
        inferExpr<TB>(tc, ctx, s::Relevant,
                      App(bound(0), {ExprArg<TB>{noProvenance, s::Implicit(false), s::Relevant, natLit(1)}}));
      },
      error);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->error.nonExplicitArg.expr, natLit(1));

  // The literal 1 uses up the only Pi, which leaves 2 to be applied at a type that is not a
  // function. The same holder is handed over again here, so `missing` must not be read from this
  // point on.
  const auto* mismatch = raises<FunctionTypeMismatch<TB>>(
      [&] { inferExpr<TB>(tc, ctx, s::Relevant, app(bound(0), {natLit(1), natLit(2)})); }, error);
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->error.currentExpectedType, metaE(result.id));  // before normalisation
  ASSERT_EQ(mismatch->error.currentUncheckedArgs.size(), 1u);
  EXPECT_EQ(mismatch->error.currentUncheckedArgs[0].expr, natLit(2));
}

TEST(ArgumentInsertion, FunctionTypesAreNormalisedOrWaitedFor) {
  {
    // A solved meta standing for a Pi type is unfolded.
    TypedRun run;
    Checker& tc = run.checker;
    MetaID m = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
    solveMeta<TB>(tc, m, arrow(natType(), natType()), Ctx());
    // The type of f is a meta and not a Pi as it stands. Its solution Nat -> Nat supplies the
    // binder for the literal and the result type.
    auto [e, t] = inferExpr<TB>(tc, ctxWith({binderOf("f", metaE(m.id))}), s::Relevant, app(bound(0), {natLit(1)}));
    EXPECT_EQ(t, natType());
  }
  {
    // An unsolved one: fresh metas for the application, an application constraint waiting on it.
    TypedRun run;
    Checker& tc = run.checker;
    MetaID m = freshMeta<TB>(tc, noProvenance, type0(), Ctx()).first;
    auto [e, t] = inferExpr<TB>(tc, ctxWith({binderOf("f", metaE(m.id))}), s::Relevant, app(bound(0), {natLit(1)}));
    auto stored = getActiveApplicationConstraints(tc);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].contextOf.blockedBy, BlockingStatus{metaSet({m.id})});
    // The expression returned is itself a meta that stands for the whole application, and it stays
    // open while the constraint waits for the type of f.
    EXPECT_FALSE(solved(tc, e));
  }
}

TEST(Checking, InfiniteTypeIsAUnificationFailure) {
  // \x -> x :: x has no type: the list's element would contain itself.
  TypedRun run(LoggingLevel::NoDetail);
  Checker& tc = run.checker;
  std::optional<CompileError> error;
  EXPECT_TRUE(raises<FailedUnificationConstraints<TB>>(
      [&] {
        // Both uses are the same x, but cons wants an element of type A on the left and a List A
        // on the right, which asks for A = List A.
        E cons = app(op(TOp::TCons), {bound(0), bound(0)});
        inferExpr<TB>(tc, Ctx(), s::Relevant, lamOf("x", E::Hole(noProvenance, "_"), cons));
        // The solver runs inside the same callable as the inference, so the test accepts the error
        // from either stage.
        solveUntilStable(tc);
      },
      error));
}

TEST(Checking, LongChainsCheckOnTheLargeStack) {
  const int n = 10000;
  // The sum starts with one literal and its loop starts at 1, so both texts have 10000 literals:
  // 10000 cons cells before nil, and 9999 additions.
  std::string cons, sum = "1";
  for (int i = 0; i < n; ++i) cons += "1 :: ";
  cons += "nil";
  for (int i = 1; i < n; ++i) sum += " + 1";
  for (const std::string* text : {&cons, &sum}) {
    // The terms are nested thousands of levels deep, and code that recurses over them needs stack
    // in proportion. The logger, the instances and the checker are all set up within this call.
    platform::runWithLargeStack([&] {
      testing_support::RecordingLogger logger(LoggingLevel::NoDetail);
      InstanceDatabase<TB> db = testInstanceDatabase<true>();
      runTypeCheckerT<TB>(logger, {}, db, {}, [&](Checker& tc) {
        // The address of the string tells which text is being checked: the list is expected to be
        // a List Nat, the sum a Nat.
        E expected = text == &cons ? listOf(natType()) : natType();
        EXPECT_NO_THROW(checkExpr<TB>(tc, Ctx(), s::Relevant, expected, surface(tc, *text)));
      });
    });
  }
}

}  // namespace
}  // namespace quorlan::test

namespace quorlan::test {
namespace {

// A declaration context holding `F : Type = Nat -> Nat`.
struct DeclaredFunctionType : ::testing::Test {
  testing_support::RecordingLogger logger;
  InstanceDatabase<TB> db = testInstanceDatabase<true>();
  Identifier f = syntax::userIdentifier("F");
  // The initialiser runs at once and reads logger and f, so both have to be declared above it.
  // Members are initialised in the order of their declaration.
  FreeCtx<TB> decls = [&] {
    E nat = E::Builtin(noProvenance, tb(TOp::TNat));
    E body = E::Pi(noProvenance,
                   ExprBinder<TB>{noProvenance, syntax::mkDefaultBinderDisplayForm(std::nullopt), syntax::Explicit,
                                  syntax::Relevant, nat},
                   nat);
    syntax::GenericDecl<E> decl = syntax::DefFunction<E>{noProvenance, f, {}, type0(), body};
    // The entry is made under an empty environment, which is enough because the type and the body
    // of F use no other declaration.
    return addDeclEntry(FreeCtx<TB>(), mkDeclCtxEntry(logger, FreeEnv<TB>(FreeCtx<TB>()), decl));
  }();
  // Comes last because it is built from the logger, the declarations and the instances above.
  Checker tc{logger, decls, db, {}};
};

TEST_F(DeclaredFunctionType, ArgumentsMeetTheUnfoldedBinders) {
  Ctx ctx = Ctx().cons(ExprBinder<TB>{noProvenance, syntax::mkDefaultBinderDisplayForm("g"), syntax::Explicit,
                                      syntax::Relevant, E::FreeVar(noProvenance, f)});
  // The type of g is the name F, which shows no binder. F has to be unfolded to Nat -> Nat before
  // the literal has anything to be checked against.
  auto [e, t] = inferExpr<TB>(tc, ctx, syntax::Relevant, app(bound(0), {natLit(1)}));
  EXPECT_EQ(t, natType());
}

TEST_F(DeclaredFunctionType, ALambdaCheckedAgainstTheNameIsInferredAndUnified) {
  E lambda = E::Lam(noProvenance,
                    ExprBinder<TB>{noProvenance, syntax::mkDefaultBinderDisplayForm("x"), syntax::Explicit,
                                   syntax::Relevant, E::Hole(noProvenance, "_")},
                    bound(0));
  // F is not a Pi as written, so the lambda is not matched with a binder. Its own type, with a
  // meta for the hole, is inferred and unified with F, whose unfolding Nat -> Nat then solves the
  // hole.
  checkExpr<TB>(tc, Ctx(), syntax::Relevant, E::FreeVar(noProvenance, f), lambda);
  EXPECT_TRUE(getActiveConstraints(tc).empty());
  // No solver was run, so unification during the check must have solved the metas of the hole by
  // itself.
  EXPECT_TRUE(getUnsolvedMetas(tc).null());
}

}  // namespace
}  // namespace quorlan::test
