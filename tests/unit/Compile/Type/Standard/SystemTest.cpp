// The standard type system: declaration-type restriction, the auxiliary-constraint test, one step
// of index-constraint solving, and the defaulting of stuck index constraints.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Compile/Type/Standard/StandardFixture.hpp"

namespace quorlan::test::standard {
namespace {

namespace s = syntax;

// The edge value for the overflow tests: adding anything positive to it as a plain 64-bit integer
// would be signed overflow, so it shows whether size sums stay in range and whether defaulting
// avoids computing k + 1.
constexpr std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();

E builtinE(const Builtin& b, Provenance p = noProvenance) { return E::Builtin(std::move(p), b); }
E unitLiteral() { return builtinE(Builtin{s::BuiltinConstructor{s::UnitLiteral{}}}); }

// ---- Restriction -----------------------------------------------------------------------------------

TEST(StandardTypeSystem, RestrictionAddsOneValidityGoalNamingTheDeclaration) {
  // One row per declaration sort: the sort handed to the restriction, the validity class its goal
  // must have at the head, and a type to restrict.
  struct Case {
    RestrictedDecl sort;
    s::TypeClass validity;
    SD type;
  };
  const std::vector<Case> cases = {
      {RestrictedParameter{s::ParameterSort::NonInferable}, s::ValidParameterType{s::ParameterSort::NonInferable},
       ratTensorD({2})},
      {RestrictedParameter{s::ParameterSort::Inferable}, s::ValidParameterType{s::ParameterSort::Inferable},
       indexD(litD(3))},
      {RestrictedProperty{}, s::ValidPropertyType{}, natD()},
      {RestrictedNetwork{}, s::ValidNetworkType{}, dsl::arrow<Builtin>(ratTensorD({2}), ratTensorD({1}))},
      {RestrictedDataset{}, s::ValidDatasetType{}, dsl::tList<Builtin>(natD())},
  };
  // The two provenances differ on purpose. The constraint's context and the goal's head must carry
  // the declaration's, while the origin pairs the declaration's name with the type's, so a mix-up
  // of the two fails the test.
  const Provenance declProv = prov(3, 1);
  const Provenance typeProv = prov(3, 5);
  for (const Case& c : cases) {
    // A fresh checker for each row, so that the count of exactly one stored constraint below
    // covers this row alone.
    StdRun run(LoggingLevel::NoDetail);
    StdChecker& tc = run.checker;
    E type = dsl::fromDSL<Builtin>(typeProv, c.type);
    E back = TypeSystem<Builtin>::restrictDeclType(tc, c.sort, {ident("x"), declProv}, type);
    EXPECT_EQ(back, type);
    EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(tc).empty());
    auto stored = getActiveInstanceConstraints(tc);
    // This must stop the test on a mismatch, because taking the front of an empty vector is
    // undefined.
    ASSERT_EQ(stored.size(), 1u);
    const Stored& k = stored.front();
    EXPECT_TRUE(k.contextOf.boundContext.empty());
    EXPECT_EQ(k.contextOf.creationProvenance, declProv);
    EXPECT_EQ(k.objectIn.instanceRelevance, s::Irrelevant);
    // Null when the constraint has some other kind of origin, hence the assertion before the
    // fields are read.
    const auto* origin = typecheck::typeRestrictionOf<Builtin>(k.objectIn.instanceOrigin.get());
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->origin.restrictedDeclProv.first, ident("x"));
    EXPECT_EQ(origin->origin.restrictedDeclProv.second, typeProv);
    EXPECT_EQ(origin->origin.restrictedDeclSort.value(), c.sort);
    EXPECT_EQ(origin->origin.restrictedDeclType, type);
    EXPECT_EQ(k.objectIn.instanceGoal.goalHead, Builtin{c.validity});
    // The goal as written: the class at the declaration, applied to the type.
    E goal = getMetaType(tc, k.objectIn.instanceSolution);
    EXPECT_EQ(goal, E::UnsafeApp(builtinE(Builtin{c.validity}, declProv),
                                 {EArg{noProvenance, s::Explicit, s::Relevant, type}}));
    // The head's provenance is compared on its own, so the check holds whether or not expression
    // equality looks at provenances.
    EXPECT_EQ(provenanceOf(goal.asApp()->fun), declProv);
  }
}

TEST(StandardTypeSystem, AuxiliaryConstraintsAreAppliedDomainConstraints) {
  const E domain = builtinE(Builtin{s::NatInDomainConstraint{}});
  struct Case {
    std::string name;
    E goal;
    bool auxiliary;
  };
  // Both conditions matter: the head must be the domain constraint and it must have arguments. The
  // bare head fails the second, while the applied class and the type fail the first.
  const std::vector<Case> cases = {
      {"applied", app(domain, {fromD(litD(1)), fromD(natD())}), true},
      {"bare", domain, false},
      {"a class", fromD(dsl::hasNatLits<Builtin>(natD())), false},
      {"a type", fromD(natD()), false},
  };
  for (const Case& c : cases) EXPECT_EQ(TypeSystem<Builtin>::isAuxiliaryConstraint(c.goal), c.auxiliary) << c.name;
}

// ---- One index-solving step ------------------------------------------------------------------------

struct Step {
  // Stays false when the step raises an error, since the solution meta is only inspected after a
  // normal return.
  bool solved = false;
  // Empty when the step kept no constraint, and also when it kept one without blocking metas, so a
  // set value means the step is waiting.
  std::optional<MetaSet> blockedOn;
  std::string error;  // the typing error's kind, or the developer error's text
  std::optional<CompileError> raised;
};

// Runs one solving step and reads its outcome off the checker's state. It expects no auxiliary
// constraint to be stored beforehand: the tests pass the constraint in directly, so whatever is
// stored afterwards was put there by the step.
Step step(StdChecker& tc, const Stored& c) {
  Step out;
  try {
    solveIndexConstraint(tc, c);
  } catch (const CompileError& e) {
    // The error is copied because the caught object ends with the handler, while the tests later
    // take pointers into the error's fields through this result.
    out.raised = e;
    if (const auto* t = typingErrorOf<Builtin>(e))
      out.error = typingErrorKindName<Builtin>(*t);
    else if (const auto* d = e.as<errors::DevError>())
      out.error = platform::layoutAsText(d->doc);
    return out;
  }
  auto stored = getActiveAuxiliaryInstanceConstraints(tc);
  if (!stored.empty()) out.blockedOn = stored.back().contextOf.blockedBy.metas;
  const auto& info = getMetaInfo(tc, c.objectIn.instanceSolution);
  // Being solved is not enough: a meta solved to anything but the unit literal, such as another
  // meta, does not count.
  out.solved = info.metaSolution && info.metaSolution->unnormalised() == unitLiteral();
  return out;
}

TEST(StandardIndexSolver, OneStepPerShape) {
  struct Case {
    std::string name;
    // Builds (x, T) on the checker; the metas it creates are 0, 1, ... after the solution meta.
    std::function<std::pair<SV, SV>(StdChecker&, std::vector<MetaID>&)> build;
    // Any text other than the two keywords is compared as a prefix, which lets a row give only the
    // opening words of a longer developer error.
    std::string outcome;  // "solved", "blocked", or the start of the error
    std::vector<int> blockers = {};  // positions in the metas the case made
  };
  // Captures the description by value and evaluates it only when given a checker, as each row runs
  // on its own checker, created later.
  auto type = [](const SD& d) { return [d](StdChecker& tc) { return valueOf(tc, d); }; };
  auto lit = [](std::int64_t k) { return vLit(k); };
  // An index k fits a size n when k < n, so 3 fits 5 but 5 does not. The rows cover both sides of
  // that bound, sizes and types that are still unknown, types without a size, and sizes that
  // cannot be analysed.
  const std::vector<Case> cases = {
      {"3 at Index 5", [&](StdChecker& tc, auto&) { return std::pair{lit(3), type(indexD(litD(5)))(tc)}; }, "solved"},
      {"5 at Index 5", [&](StdChecker& tc, auto&) { return std::pair{lit(5), type(indexD(litD(5)))(tc)}; },
       "FailedIndexConstraintTooBig"},
      {"5 at Index (2 + ?m)",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         // The known part of the size is 2, and 5 is not below it. Whether 5 fits depends on the
         // meta, so the step must wait for it rather than fail.
         ms.push_back(newMeta(tc, fromD(natD())));
         return std::pair{lit(5), type(indexD(dsl::addNat<Builtin>(litD(2), exprD(E::Meta(noProvenance, ms[0])))))(tc)};
       },
       "blocked", {0}},
      {"1 at Index (2 + ?m)",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         // Here 1 is already below the known part 2, and a natural number can only raise the size,
         // so the constraint is solved without waiting for the meta.
         ms.push_back(newMeta(tc, fromD(natD())));
         return std::pair{lit(1), type(indexD(dsl::addNat<Builtin>(litD(2), exprD(E::Meta(noProvenance, ms[0])))))(tc)};
       },
       "solved"},
      {"4 at Index ?m",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         ms.push_back(newMeta(tc, fromD(natD())));
         return std::pair{lit(4), type(indexD(exprD(E::Meta(noProvenance, ms[0]))))(tc)};
       },
       "blocked", {0}},
      {"?x at Index 3",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         // The size is known but the index is not, so the blocker comes from the value's side.
         ms.push_back(newMeta(tc, fromD(natD())));
         return std::pair{vMetaOf(ms[0]), type(indexD(litD(3)))(tc)};
       },
       "blocked", {0}},
      {"4 at ?T",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         // With the whole type unknown the step cannot tell whether there is a size to check at
         // all, so it waits for the type's meta.
         ms.push_back(newMeta(tc));
         return std::pair{lit(4), vMetaOf(ms[0])};
       },
       "blocked", {0}},
      {"4 at Nat", [&](StdChecker& tc, auto&) { return std::pair{lit(4), type(natD())(tc)}; }, "solved"},
      {"4 at the scalar", [&](StdChecker& tc, auto&) { return std::pair{lit(4), type(scalarD())(tc)}; }, "solved"},
      {"4 at Rat", [&](StdChecker& tc, auto&) { return std::pair{lit(4), type(dsl::tRat<Builtin>())(tc)}; },
       "Malformed auxiliary constraint:"},
      {"4 at Tensor Rat [2]", [&](StdChecker& tc, auto&) { return std::pair{lit(4), type(ratTensorD({2}))(tc)}; },
       "Malformed auxiliary constraint:"},
      {"0 at Index n",
       [&](StdChecker&, auto&) {
         // A declared name counts as 0 towards the lower bound and is no meta to wait for. The
         // test becomes 0 < 0, which fails for good, so the result is an error and not a block.
         return std::pair{lit(0), SV::VBuiltin(Builtin{s::BuiltinType{s::IndexType{}}},
                                               {s::explicitArg(SV::VFreeVar(ident("n")))})};
       },
       "FailedIndexConstraintTooBig"},
      {"0 at Index (n * 2)",
       [&](StdChecker&, auto&) {
         // A multiplication is not a shape the size analysis handles, so the error says the size
         // is unknown instead of claiming the index is too big.
         SV size = SV::VBuiltin(Builtin{s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}}},
                                {s::explicitArg(SV::VFreeVar(ident("n"))), s::explicitArg(vLit(2))});
         return std::pair{lit(0), SV::VBuiltin(Builtin{s::BuiltinType{s::IndexType{}}}, {s::explicitArg(size)})};
       },
       "FailedIndexConstraintUnknown"},
  };
  for (const Case& c : cases) {
    StdRun run(LoggingLevel::NoDetail);
    StdChecker& tc = run.checker;
    std::vector<MetaID> metas;
    // The metas must exist before the constraint is made from them; the blocker positions refer to
    // this vector, not to meta numbers.
    auto [x, t] = c.build(tc, metas);
    Step r = step(tc, inDomain(tc, x, t));
    if (c.outcome == "solved") {
      EXPECT_TRUE(r.solved) << c.name << ": " << r.error;
      EXPECT_FALSE(r.blockedOn) << c.name;
    } else if (c.outcome == "blocked") {
      ASSERT_TRUE(r.blockedOn) << c.name << ": " << r.error;
      std::vector<MetaID> expected;
      for (int i : c.blockers) expected.push_back(metas[static_cast<std::size_t>(i)]);
      // Compared as sets, so the order in which the step found the metas does not matter.
      EXPECT_EQ(*r.blockedOn, MetaSet::fromList(expected)) << c.name;
      EXPECT_FALSE(r.solved) << c.name;
    } else {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      // A step that raised nothing leaves the text empty and fails here.
      EXPECT_EQ(r.error.rfind(c.outcome, 0), 0u) << c.name << ": " << r.error;
    }
  }
}

TEST(StandardIndexSolver, ErrorFields) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  {
    Stored c = inDomain(tc, vLit(5), valueOf(tc, indexD(litD(5))));
    Step r = step(tc, c);
    ASSERT_TRUE(r.raised);
    // Both lookups give null on a mismatch, so an error of another kind stops at the next
    // assertion instead of being read as this one.
    const auto* tooBig = std::get_if<FailedIndexConstraintTooBig<Builtin>>(typingErrorOf<Builtin>(*r.raised));
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->index, 5);
    EXPECT_EQ(tooBig->size, 5);
    EXPECT_EQ(tooBig->context.constraintID, c.contextOf.constraintID);
  }
  {
    SV n = SV::VFreeVar(ident("n"));
    Stored c = inDomain(tc, vLit(7), SV::VBuiltin(Builtin{s::BuiltinType{s::IndexType{}}}, {s::explicitArg(n)}));
    Step r = step(tc, c);
    ASSERT_TRUE(r.raised);
    const auto* tooBig = std::get_if<FailedIndexConstraintTooBig<Builtin>>(typingErrorOf<Builtin>(*r.raised));
    ASSERT_TRUE(tooBig);
    EXPECT_EQ(tooBig->index, 7);
    // The reported size is the lower bound the analysis found, 0 for a lone declared name, and not
    // the size as written.
    EXPECT_EQ(tooBig->size, 0);
  }
  {
    SV size = SV::VBuiltin(Builtin{s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}}},
                           {s::explicitArg(SV::VFreeVar(ident("n"))), s::explicitArg(vLit(2))});
    // Inside an addition, the error still carries the whole size.
    SV whole = accessAddNat<SV>().mkExpr(Op2Args<SV>{vLit(1), size});
    // The size is 1 + n * 2. Its literal part alone would admit index 0, since 0 < 1, but one
    // operand that cannot be analysed makes the whole size unknown, so the step raises an error.
    Stored c = inDomain(tc, vLit(0), SV::VBuiltin(Builtin{s::BuiltinType{s::IndexType{}}}, {s::explicitArg(whole)}));
    Step r = step(tc, c);
    ASSERT_TRUE(r.raised);
    const auto* unknown = std::get_if<FailedIndexConstraintUnknown<Builtin>>(typingErrorOf<Builtin>(*r.raised));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(showValue<Builtin>(unknown->size), showValue<Builtin>(whole));
    EXPECT_EQ(showValue<Builtin>(unknown->index), showValue<Builtin>(vLit(0)));
  }
}

TEST(StandardIndexSolver, SolvedSolutionMetaGetsAUnificationAndTheStepIsLogged) {
  StdRun run;
  StdChecker& tc = run.checker;
  Stored c = inDomain(tc, vLit(3), valueOf(tc, indexD(litD(5))));
  // Solving the solution meta first forces the step down its other path: with a solution already
  // in place, it must add a unification instead of solving the meta again.
  solveMeta<Builtin>(tc, c.objectIn.instanceSolution, unitLiteral(), BoundCtx<E>());
  // Counted after the meta is solved and before the step, so the difference is the step's own
  // work.
  std::size_t before = getActiveUnificationConstraints(tc).size();
  solveIndexConstraint(tc, c);
  EXPECT_EQ(getActiveUnificationConstraints(tc).size(), before + 1);
  EXPECT_TRUE(getActiveAuxiliaryInstanceConstraints(tc).empty());
  std::string log = run.log();
  std::size_t forced = log.find("Forced:\n");
  ASSERT_NE(forced, std::string::npos) << log;
  // The search starts at the heading found above, so a comparison logged earlier cannot satisfy
  // it.
  EXPECT_NE(log.find("<=", forced), std::string::npos) << log;
}

TEST(StandardIndexSolver, MetasSolvedSinceStoringAreSubstitutedFirst) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID m = newMeta(tc, fromD(natD()));
  Stored c = inDomain(tc, vLit(4), valueOf(tc, indexD(exprD(E::Meta(noProvenance, m)))));
  // The constraint was built while the size was still a meta. Read as stored, 4 at an unknown size
  // would block; with 9 put in, 4 < 9 solves it.
  solveMeta<Builtin>(tc, m, fromD(litD(9)), BoundCtx<E>());
  EXPECT_TRUE(step(tc, c).solved);
}

// The step reads only the goal and the solution meta; the rest of the constraint is substituted
// when it is shown or kept. Whatever it does must be what substituting the whole constraint first
// gives, which is what the step does when the detailed log shows that constraint: each case runs
// at both levels and must leave the same trace. Every constraint's origin holds a meta solved
// since, which anything kept must show replaced.
std::string originOp(const typecheck::InstanceConstraintOrigin<Builtin>& o) {
  const auto* arg = std::get_if<ArgOrigin<Builtin>>(&o);
  return arg ? platform::layoutAsText(prettyVerbose(arg->checkedInstanceOp)) : "<other origin>";
}

// Runs the step, then writes its visible effects as text: the error, the constraints kept with
// their blockers, the unifications added and the solutions of the given metas. Text lets runs on
// separate checkers be compared, which works because both runs create their metas in the same
// order and so give them the same numbers.
std::string traceOfStep(StdChecker& tc, const Stored& c, const std::vector<MetaID>& metas) {
  std::string out = "error: " + step(tc, c).error + "\n";
  for (const Stored& k : getActiveAuxiliaryInstanceConstraints(tc)) {
    out += "kept ?" + std::to_string(k.objectIn.instanceSolution.id) + " " + originOp(k.objectIn.instanceOrigin);
    for (const auto& a : k.objectIn.instanceGoal.goalSpine) out += " " + showValue<Builtin>(a.expr);
    if (k.contextOf.blockedBy.metas)
      for (MetaID m : k.contextOf.blockedBy.metas->toList()) out += " blocked ?" + std::to_string(m.id);
    out += "\n";
  }
  for (const auto& u : getActiveUnificationConstraints(tc)) {
    const auto* o = std::get_if<typecheck::InstanceConstraintOrigin<Builtin>>(&u.objectIn.origin);
    out += "unify " + showValue<Builtin>(u.objectIn.first) + " = " + showValue<Builtin>(u.objectIn.second) + " " +
           (o ? originOp(*o) : "<other origin>") + "\n";
  }
  for (MetaID m : metas) {
    const auto& info = getMetaInfo(tc, m);
    if (info.metaSolution)
      out += "?" + std::to_string(m.id) + " := " + platform::layoutAsText(prettyVerbose(info.metaSolution->unnormalised())) + "\n";
  }
  return out;
}

TEST(StandardIndexSolver, TheStepActsAsIfTheWholeConstraintWereSubstitutedFirst) {
  using Build = std::function<Stored(StdChecker&, std::vector<MetaID>&)>;
  // Records each new meta in the case's list, so that its solution appears in the trace.
  auto meta = [](StdChecker& tc, std::vector<MetaID>& ms, const E& type) {
    ms.push_back(newMeta(tc, type));
    return ms.back();
  };
  auto solve = [](StdChecker& tc, MetaID m, const E& e) { solveMeta<Builtin>(tc, m, e, BoundCtx<E>()); };
  auto metaE = [](MetaID m) { return E::Meta(noProvenance, m); };
  struct Case {
    std::string name;
    Build build;
    std::string expected;  // a part of the trace
  };
  const std::vector<Case> cases = {
      {"kept, waiting for its type",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         MetaID x = meta(tc, ms, fromD(natD()));
         MetaID t = meta(tc, ms, type0());
         Stored c = inDomain(tc, vMetaOf(x), vMetaOf(t));
         // Solved only after the constraint is built, so the constraint still holds the old meta.
         // The type stays unsolved, which makes the step keep the constraint, and the kept goal
         // must show 4 in place of the meta. The other cases rely on the same order.
         solve(tc, x, fromD(litD(4)));
         return c;
       },
       "kept"},
      {"kept, waiting for part of a computed size",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         MetaID n = meta(tc, ms, fromD(natD()));
         MetaID k = meta(tc, ms, fromD(natD()));
         SD size = dsl::addNat<Builtin>(exprD(metaE(n)), exprD(metaE(k)));
         Stored c = inDomain(tc, vLit(5), valueOf(tc, indexD(size)));
         // The size becomes 2 plus an unsolved meta. As 5 is not below 2, the step keeps the
         // constraint, and only the second meta may remain as a blocker.
         solve(tc, n, fromD(litD(2)));
         return c;
       },
       "kept"},
      {"solution meta solved already",
       [&](StdChecker& tc, std::vector<MetaID>&) {
         Stored c = inDomain(tc, vLit(3), valueOf(tc, natD()));
         solve(tc, c.objectIn.instanceSolution, unitLiteral());
         return c;
       },
       "unify"},
      {"solution meta renamed to an unsolved one",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         Stored c = inDomain(tc, vLit(3), valueOf(tc, natD()));
         MetaID u = meta(tc, ms, type0());
         // The solution meta now points to another meta that has no solution. The step must follow
         // the link and give the unit literal to the meta at its end.
         solve(tc, c.objectIn.instanceSolution, metaE(u));
         return c;
       },
       ":= UnitLiteral"},
      {"solution meta renamed to a solved one",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         Stored c = inDomain(tc, vLit(3), valueOf(tc, natD()));
         MetaID u = meta(tc, ms, type0());
         solve(tc, c.objectIn.instanceSolution, metaE(u));
         // The same link, but its end is solved too, so a unification is due as if the solution
         // meta itself held the literal.
         solve(tc, u, unitLiteral());
         return c;
       },
       "unify"},
      {"malformed", [&](StdChecker& tc, std::vector<MetaID>&) { return inDomain(tc, vLit(4), valueOf(tc, dsl::tRat<Builtin>())); },
       "error: Malformed auxiliary constraint:"},
      {"too big once the size is known",
       [&](StdChecker& tc, std::vector<MetaID>& ms) {
         MetaID n = meta(tc, ms, fromD(natD()));
         Stored c = inDomain(tc, vLit(5), valueOf(tc, indexD(dsl::addNat<Builtin>(litD(1), exprD(metaE(n))))));
         // The size becomes 1 + 2 = 3 with no meta left, so 5 is rejected outright. Without the
         // substitution the step would wait for a meta that is already solved.
         solve(tc, n, fromD(litD(2)));
         return c;
       },
       "error: FailedIndexConstraintTooBig"},
  };
  const E solvedOp = fromD(natD());
  for (const Case& c : cases) {
    std::vector<std::string> traces;
    std::string opText;  // the origin's solved meta, which nothing kept may show
    // The order fixes the indices below: the first trace is from the detailed run, the second from
    // the quiet one.
    for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::NoDetail}) {
      StdRun run(level);
      StdChecker& tc = run.checker;
      std::vector<MetaID> metas;
      Stored k = c.build(tc, metas);
      MetaID op = newMeta(tc);
      // Takes a copy of the origin, changes it and puts it back. The lookup throws if the
      // constraint has another kind of origin, so each case must build one with an argument
      // origin.
      ArgOrigin<Builtin> origin = std::get<ArgOrigin<Builtin>>(k.objectIn.instanceOrigin.get());
      origin.checkedInstanceOp = E::Meta(noProvenance, op);
      k.objectIn.instanceOrigin = std::move(origin);
      solveMeta<Builtin>(tc, op, solvedOp, BoundCtx<E>());
      opText = platform::layoutAsText(prettyVerbose(E::Meta(noProvenance, op)));
      // The origin's meta is left out of this list on purpose: the trace can then name it only if
      // something kept still holds it unreplaced.
      metas.push_back(k.objectIn.instanceSolution);
      traces.push_back(traceOfStep(tc, k, metas));
    }
    EXPECT_NE(traces[1].find(c.expected), std::string::npos) << c.name << ":\n" << traces[1];
    EXPECT_EQ(traces[1].find(opText), std::string::npos) << c.name << ":\n" << traces[1];
    // The expected part is looked for in the quiet run alone; this equality carries it over to the
    // detailed one.
    EXPECT_EQ(traces[0], traces[1]) << c.name;
  }
}

TEST(StandardIndexSolver, SizeAnalysisOfLongChainsAndHugeSums) {
  // 100,000 nested natural additions of 1, walked without recursion.
  SV chain = vLit(0);
  // Each round wraps the previous chain as the first operand, so the nesting grows by one level
  // per addition.
  for (int i = 0; i < 100000; ++i) chain = accessAddNat<SV>().mkExpr(Op2Args<SV>{chain, vLit(1)});
  std::optional<IndexSizeBound> bound = analyseIndexSize(chain);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->lowerBound, 100000);
  EXPECT_TRUE(bound->metas.null());
  // A sum past the largest 64-bit integer stays there.
  bound = analyseIndexSize(accessAddNat<SV>().mkExpr(Op2Args<SV>{vLit(maxInt), vLit(maxInt)}));
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound->lowerBound, maxInt);
  // An addition with a meta and a declared name: the meta, and the literal as the bound.
  bound = analyseIndexSize(accessAddNat<SV>().mkExpr(
      Op2Args<SV>{SV::VMeta(MetaID(4)), accessAddNat<SV>().mkExpr(Op2Args<SV>{SV::VFreeVar(ident("n")), vLit(3)})}));
  ASSERT_TRUE(bound);
  // The meta and the name each add 0, giving 0 + (0 + 3) = 3. The name is not among the metas
  // below, as nothing will ever solve it.
  EXPECT_EQ(bound->lowerBound, 3);
  EXPECT_EQ(bound->metas, MetaSet::singleton(MetaID(4)));
  // `Add` with the wrong number of arguments is not understood.
  EXPECT_FALSE(analyseIndexSize(SV::VBuiltin(Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddNat}}},
                                             {s::explicitArg(vLit(1))})));
}

// ---- Defaulting -------------------------------------------------------------------------------------

// The unifications the defaulting added, as "left = right" in the debug form of values.
std::vector<std::string> addedUnifications(StdChecker& tc) {
  // Lists every active unification, so it shows only what defaulting added as long as the test
  // made none before.
  std::vector<std::string> out;
  for (const auto& u : getActiveUnificationConstraints(tc))
    out.push_back(showValue<Builtin>(u.objectIn.first) + " = " + showValue<Builtin>(u.objectIn.second));
  return out;
}

TEST(StandardDefaulting, SizesOfStuckIndexConstraintsBecomeOneMoreThanTheLiteral) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID m1 = newMeta(tc, fromD(natD()));
  MetaID m2 = newMeta(tc, fromD(natD()));
  SV x = SV::VFreeVar(ident("x"));
  Stored literal = inDomain(tc, vLit(4), valueOf(tc, indexD(exprD(E::Meta(noProvenance, m1)))));
  Stored variable = inDomain(tc, x, valueOf(tc, indexD(exprD(E::Meta(noProvenance, m2)))));
  addAuxiliaryInstanceConstraints<Builtin>(tc, {literal, variable});
  EXPECT_TRUE(TypeSystem<Builtin>::generateDefaultAuxiliaryConstraint(tc));
  // With a variable index there is no number to compute, so the default is the addition itself,
  // whereas literal 4 becomes the literal 5.
  SV xPlusOne = accessAddNat<SV>().mkExpr(Op2Args<SV>{x, vLit(1)});
  EXPECT_EQ(addedUnifications(tc),
            (std::vector<std::string>{showValue<Builtin>(vMetaOf(m1)) + " = " + showValue<Builtin>(vLit(5)),
                                      showValue<Builtin>(vMetaOf(m2)) + " = " + showValue<Builtin>(xPlusOne)}));
  // The constraints stay; each unification sits beside its constraint, unblocked, with its origin.
  EXPECT_EQ(getActiveAuxiliaryInstanceConstraints(tc).size(), 2u);
  for (const auto& u : getActiveUnificationConstraints(tc)) {
    EXPECT_FALSE(u.contextOf.blockedBy.metas);
    EXPECT_TRUE(std::holds_alternative<InstanceConstraintOrigin<Builtin>>(u.objectIn.origin));
  }
}

TEST(StandardDefaulting, TheLargestLiteralDefaultsWithoutOverflow) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID m = newMeta(tc, fromD(natD()));
  addAuxiliaryInstanceConstraints<Builtin>(
      tc, {inDomain(tc, vLit(maxInt), valueOf(tc, indexD(exprD(E::Meta(noProvenance, m)))))});
  EXPECT_TRUE(addNewStandardAuxiliaryConstraintUsingDefaults(tc));
  // One more than the largest literal does not fit in 64 bits, so the expected default is an
  // addition left unevaluated.
  SV plusOne = accessAddNat<SV>().mkExpr(Op2Args<SV>{vLit(maxInt), vLit(1)});
  EXPECT_EQ(addedUnifications(tc),
            (std::vector<std::string>{showValue<Builtin>(vMetaOf(m)) + " = " + showValue<Builtin>(plusOne)}));
}

TEST(StandardDefaulting, NothingToDefaultAnswersFalseAndAddsNothing) {
  struct Case {
    std::string name;
    std::function<std::vector<Stored>(StdChecker&)> stored;
  };
  // Defaulting needs a domain constraint whose type is an index type with an unsolved size. Each
  // row lacks one part of that: no constraint, no known type, a type without a size, or a
  // different class over an index type that would otherwise qualify.
  const std::vector<Case> cases = {
      {"no constraint", [](StdChecker&) { return std::vector<Stored>{}; }},
      {"the type is still a meta",
       [](StdChecker& tc) { return std::vector<Stored>{inDomain(tc, vLit(4), vMetaOf(newMeta(tc)))}; }},
      {"the type is Nat", [](StdChecker& tc) { return std::vector<Stored>{inDomain(tc, vLit(4), valueOf(tc, natD()))}; }},
      {"another class",
       [](StdChecker& tc) {
         return std::vector<Stored>{goalConstraint(tc, Builtin{s::TypeClass{s::HasNatLits{}}},
                                                   {valueOf(tc, indexD(exprD(E::Meta(noProvenance, newMeta(tc)))))})};
       }},
  };
  for (const Case& c : cases) {
    StdRun run(LoggingLevel::NoDetail);
    StdChecker& tc = run.checker;
    addAuxiliaryInstanceConstraints<Builtin>(tc, c.stored(tc));
    EXPECT_FALSE(addNewStandardAuxiliaryConstraintUsingDefaults(tc)) << c.name;
    EXPECT_TRUE(getActiveUnificationConstraints(tc).empty()) << c.name;
  }
}

// With a current declaration whose signature mentions the size, the filter keeps the constraint
// back and nothing is defaulted.
TEST(StandardDefaulting, ConstraintsTiedToTheSignatureAreKept) {
  StdRun run(LoggingLevel::NoDetail);
  StdChecker& tc = run.checker;
  MetaID m = newMeta(tc, fromD(natD()));
  // The signature mentions the same meta as the constraint's size. Without a current declaration,
  // this constraint would default the size to 5, as in the first defaulting test.
  E signature = fromD(indexD(exprD(E::Meta(noProvenance, m))));
  // The declaration has to be set before defaulting runs, as the filter compares the constraints
  // with its signature.
  setCurrentDecl<Builtin>(tc, std::pair{syntax::GenericDecl<E>(syntax::DefFunction<E>{prov(1), ident("f"), {}, signature, fromD(litD(0))}), false});
  addAuxiliaryInstanceConstraints<Builtin>(tc, {inDomain(tc, vLit(4), valueOf(tc, indexD(exprD(E::Meta(noProvenance, m)))))});
  EXPECT_FALSE(addNewStandardAuxiliaryConstraintUsingDefaults(tc));
  EXPECT_TRUE(getActiveUnificationConstraints(tc).empty());
}

}  // namespace
}  // namespace quorlan::test::standard
