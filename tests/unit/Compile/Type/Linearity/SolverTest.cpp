// One step of the linearity solver on a stored relation constraint: solved with its unifications,
// put back blocked on exactly one meta, or a developer error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Error.hpp"
#include "Compile/Type/Linearity/Instances.hpp"
#include "Compile/Type/Linearity/System.hpp"

namespace quorlan::linearity {
namespace {

namespace s = syntax;
using namespace typecheck;
using L = LinearityBuiltin;
using E = Expr<L>;
using V = Value<L>;

// Runs the linearity solver one step at a time and checks what comes back. A SolverRun holds a
// logger, an instance database and a type checker; its step stores a relation as an auxiliary
// constraint, decides it and keeps the outcome, which the accessors then read as unifications, a
// solved linearity or the metas it waits on. Other tests use the same checker to convert standard
// expressions into linearity expressions and to restrict the types of declarations.
Provenance at(std::int32_t line) { return Provenance{s::Range{{line, 1}, {line, 2}}, nullptr}; }

// The sample proofs differ in position, name and kind, so a result shows which operand its proof
// came from.
const LinearityProof q1 = quantifiedVariableProof(at(1), "x");
const LinearityProof q2 = quantifiedVariableProof(at(2), "y");
const NonLinearityProof x1 = DivideByLinear{at(3), q1};
const NonLinearityProof x2 = PowLinearBase{at(4), q2};

E lin(const Linearity& l) { return E::Builtin(noProvenance, L(l)); }

struct SolverRun {
  explicit SolverRun(LoggingLevel level = LoggingLevel::NoDetail) : logger(level) {}
  testing_support::RecordingLogger logger;
  InstanceDatabase<L> db = emptyInstanceDatabase<L>();
  // Declared after logger and db because members are initialised in declaration order and this one
  // is built from both.
  TypeChecker<L> tc{logger, FreeCtx<L>(), db, emptyTypeCheckerState<L>()};

  // The context is empty, so the meta stands alone without arguments and the tests can read its id
  // through asMeta().
  E meta() { return freshMetaExpr<L>(tc, noProvenance, E::Universe(noProvenance, UniverseLevel(0)), BoundCtx<E>()); }

  // Stores the relation applied to the arguments and runs one step on it.
  void step(const LinearityRelation& r, const std::vector<ExprArg<L>>& args) {
    InstanceConstraintOrigin<L> origin = ArgOrigin<L>{E::Builtin(at(9), L(r)), {}, lin(Constant{}), lin(Constant{})};
    // The constraint is placed at at(9); the function test expects that position in the proof the
    // solver makes.
    createFreshInstanceConstraint<L>(tc, true, BoundCtx<E>(), at(9), origin, s::Irrelevant,
                                     E::UnsafeApp(E::Builtin(at(9), L(r)), args));
    result = decideLinearityConstraint(tc, getActiveAuxiliaryInstanceConstraints(tc).back());
  }
  // Empty until step has run; the accessors dereference it, so step has to come before any of
  // them.
  std::optional<AuxiliaryConstraintProgress<L>> result;

  // Gives an empty list when the step made no progress. Progress must not bring new auxiliary
  // constraints along.
  std::vector<WithCtx<L, Unify<L>>> unifications() const {
    const auto* p = std::get_if<Progress<L>>(&*result);
    if (!p) return {};
    EXPECT_TRUE(p->auxiliaries.empty());
    return p->unifications;
  }
  // The linearity the only new unification gives its result.
  std::optional<Linearity> solvedTo() const {
    auto us = unifications();
    if (us.size() != 1) return std::nullopt;
    const auto* b = us[0].objectIn.second.asVBuiltin();
    if (!b) return std::nullopt;
    return std::get<Linearity>(b->builtin.value);
  }
  // The metas the constraint waits on.
  std::optional<MetaSet> stuckOn() const {
    if (const auto* stuck = std::get_if<Stuck>(&*result)) return stuck->metas;
    return std::nullopt;
  }
};

ExprArg<L> ex(const E& e) { return ExprArg<L>{noProvenance, s::Explicit, s::Relevant, e}; }
// Serves as a leading argument that the solver must leave out when it picks the operands: the
// other tests omit it and still get their answers.
ExprArg<L> im(const E& e) { return ExprArg<L>{noProvenance, s::Implicit(true), s::Relevant, e}; }

TEST(LinearitySolver, CombinesConcreteLinearities) {
  // The four combination tables, cell by cell: rows are the first operand (Constant, Linear q1,
  // NonLinear x1), columns the second (Constant, Linear q2, NonLinear x2).
  const Provenance p = at(7);
  const Linearity c{Constant{}};
  const Linearity l1{Linear{q1}}, l2{Linear{q2}};
  const Linearity n1{NonLinear{x1}}, n2{NonLinear{x2}};
  const std::vector<Linearity> firsts{c, l1, n1};
  const std::vector<Linearity> seconds{c, l2, n2};
  // These four results are found in neither operand. Their proofs carry p, the position held by
  // the relation, and not the constraint's own at(9).
  const Linearity times{NonLinear{LinearTimesLinear{p, q1, q2}}};
  const Linearity byLinear{NonLinear{DivideByLinear{p, q2}}};
  const Linearity linearBase{NonLinear{PowLinearBase{p, q1}}};
  const Linearity linearExponent{NonLinear{PowLinearExponent{p, q2}}};
  struct Table {
    std::string name;
    LinearityRelation relation;
    std::vector<std::vector<Linearity>> cells;
  };
  // Max takes the stronger operand, and the first one on a tie. Mul differs only for linear by
  // linear, which is non-linear. In div the numerator counts only over a constant denominator, so
  // Constant over Linear is already non-linear. In pow a linear base gives the same result
  // whatever the exponent; otherwise a linear exponent decides, even over a non-linear base, and a
  // non-linear base wins over a non-linear exponent.
  const std::vector<Table> tables{
      {"max", MaxLinearity{}, {{c, l2, n2}, {l1, l1, n2}, {n1, n1, n1}}},
      {"mul", MulLinearity{p}, {{c, l2, n2}, {l1, times, n2}, {n1, n1, n1}}},
      {"div", DivLinearity{p}, {{c, byLinear, n2}, {l1, byLinear, n2}, {n1, byLinear, n2}}},
      {"pow", PowLinearity{p}, {{c, linearExponent, n2}, {linearBase, linearBase, linearBase}, {n1, linearExponent, n1}}},
  };
  for (const Table& t : tables)
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        SCOPED_TRACE(t.name + " " + show(firsts[i]) + " " + show(seconds[j]));
        SolverRun run;
        E res = run.meta();
        run.step(t.relation, {im(lin(Constant{})), ex(lin(firsts[i])), ex(lin(seconds[j])), ex(res)});
        std::optional<Linearity> out = run.solvedTo();
        ASSERT_TRUE(out);
        EXPECT_TRUE(sameStructure(*out, t.cells[i][j])) << show(*out);
        auto us = run.unifications();
        EXPECT_TRUE(us[0].objectIn.first.asVMeta());  // the result on the left
        EXPECT_TRUE(std::holds_alternative<InstanceConstraintOrigin<L>>(us[0].objectIn.origin));
      }
}

TEST(LinearitySolver, IdentitiesAndWaiting) {
  {
    SolverRun run;  // a constant factor: the other operand is the result at once
    E m = run.meta();
    E res = run.meta();
    // The Constant row of the mul table returns the second operand whatever it is, so nothing has
    // to be known about m and the result meta can be unified with it.
    run.step(MulLinearity{at(1)}, {ex(lin(Constant{})), ex(m), ex(res)});
    auto us = run.unifications();
    ASSERT_EQ(us.size(), 1u);
    EXPECT_TRUE(us[0].objectIn.first.asVMeta());
  }
  struct Case {
    std::string name;
    LinearityRelation relation;
    bool firstIsMeta;
    std::optional<Linearity> other;  // nothing: a second meta
    bool waits;
  };
  // A case waits when the unknown operand picks the cell: Constant over a meta may be Constant or
  // non-linear. A meta over Constant is solved, because that column hands back the numerator. A
  // linear base waits for its exponent too, although its row in the pow table holds one result
  // throughout.
  const std::vector<Case> cases{
      {"div over a meta denominator", DivLinearity{at(1)}, false, Constant{}, true},
      {"div of a meta numerator by a constant", DivLinearity{at(1)}, true, Constant{}, false},
      {"pow constant to a meta", PowLinearity{at(1)}, false, Constant{}, true},
      {"pow linear to a meta", PowLinearity{at(1)}, false, Linear{q1}, true},
      {"two metas", MaxLinearity{}, true, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SolverRun run;
    E m = run.meta();
    E other = c.other ? lin(*c.other) : run.meta();
    E res = run.meta();
    if (c.firstIsMeta)
      run.step(c.relation, {ex(m), ex(other), ex(res)});
    else
      run.step(c.relation, {ex(other), ex(m), ex(res)});
    if (c.waits) {
      std::optional<MetaSet> metas = run.stuckOn();
      ASSERT_TRUE(metas);
      // The wait is on m alone, not on the result meta. With two metas m is the first operand, so
      // the second is not reported either.
      EXPECT_EQ(*metas, MetaSet::singleton(m.asMeta()->meta));
    } else {
      EXPECT_EQ(run.unifications().size(), 1u);
    }
  }
}

TEST(LinearitySolver, FunctionPositionsWrapLinearProofs) {
  SolverRun run;
  E res = run.meta();
  // Function relations take one operand and a result. A linear operand gets its proof wrapped with
  // the function position and the constraint's place at(9); the second run shows a non-linear one
  // passing through unchanged.
  run.step(FunctionLinearity{s::FunctionInput{"f", 0}}, {ex(lin(Linear{q1})), ex(res)});
  std::optional<Linearity> out = run.solvedTo();
  ASSERT_TRUE(out);
  EXPECT_TRUE(sameStructure(*out, Linear{linFunctionProof(at(9), q1, s::FunctionInput{"f", 0})}));

  SolverRun passing;
  E res2 = passing.meta();
  passing.step(FunctionLinearity{s::FunctionOutput{"f"}}, {ex(lin(NonLinear{x1})), ex(res2)});
  out = passing.solvedTo();
  ASSERT_TRUE(out);
  EXPECT_TRUE(sameStructure(*out, NonLinear{x1}));
}

TEST(LinearitySolver, AQuantifiedVariableIsLinearAndTheFormulaTakesItsBodysLinearity) {
  SolverRun run;
  E variable = run.meta();
  E res = run.meta();
  ExprBinder<L> binder{at(5), s::mkDefaultBinderDisplayForm(std::string("x")), s::Explicit, s::Relevant, variable};
  // The predicate is a function type: the linearity of the quantified variable on the left, that
  // of the body on the right. Two unifications follow, first the variable's meta with Linear,
  // proved by the binder's position at(5) and name, then the result meta with the body's
  // linearity.
  E predicate = E::Pi(at(5), binder, lin(NonLinear{x1}));
  run.step(QuantifierLinearity{Quantifier::Exists}, {ex(predicate), ex(res)});
  auto us = run.unifications();
  ASSERT_EQ(us.size(), 2u);
  EXPECT_TRUE(us[0].objectIn.first.asVMeta());
  const auto* quantified = us[0].objectIn.second.asVBuiltin();
  ASSERT_NE(quantified, nullptr);
  EXPECT_TRUE(sameStructure(std::get<Linearity>(quantified->builtin.value), Linear{quantifiedVariableProof(at(5), "x")}));
  EXPECT_TRUE(us[1].objectIn.first.asVMeta());
  EXPECT_EQ(std::get<Linearity>(us[1].objectIn.second.asVBuiltin()->builtin.value), Linearity{NonLinear{x1}});

  SolverRun waiting;
  E unknown = waiting.meta();
  E res2 = waiting.meta();
  // With the whole predicate unknown there is no binder to read, so the constraint waits on the
  // predicate's own meta.
  waiting.step(QuantifierLinearity{Quantifier::Forall}, {ex(unknown), ex(res2)});
  ASSERT_TRUE(waiting.stuckOn());
  EXPECT_EQ(*waiting.stuckOn(), MetaSet::singleton(unknown.asMeta()->meta));
}

TEST(LinearitySolver, MalformedConstraintsAreDeveloperErrors) {
  struct Case {
    std::string name;
    LinearityRelation relation;
    int explicitArgs;
  };
  // One argument short and one too many: mul needs two operands and a result, a function relation
  // one operand and a result.
  for (const Case& c : std::vector<Case>{{"mul with two", MulLinearity{at(1)}, 2},
                                         {"function with three", FunctionLinearity{s::FunctionOutput{"f"}}, 3}}) {
    SCOPED_TRACE(c.name);
    SolverRun run;
    std::vector<ExprArg<L>> args;
    for (int i = 0; i < c.explicitArgs; ++i) args.push_back(ex(lin(Constant{})));
    try {
      run.step(c.relation, args);
      ADD_FAILURE() << "no error";
    } catch (const CompileError& e) {
      const auto* dev = e.as<errors::DevError>();
      ASSERT_NE(dev, nullptr);
      // Searching backwards from position 0 can match only there, so this tests the prefix and
      // leaves the rest of the message open.
      EXPECT_EQ(platform::layoutAsText(dev->doc).rfind("Malformed auxiliary constraint:", 0), 0u);
    }
  }
}

// ---- Conversion and restriction ----------------------------------------------------------------

using SE = Expr<Builtin>;

SE standard(const Builtin& b) { return SE::Builtin(at(3), b); }
SE standardApp(const Builtin& b, std::vector<SE> args) {
  std::vector<ExprArg<Builtin>> as;
  for (auto& a : args) as.push_back(ExprArg<Builtin>{noProvenance, s::Explicit, s::Relevant, std::move(a)});
  return SE::UnsafeApp(standard(b), std::move(as));
}

TEST(LinearityTypeSystem, ConvertsPreparedStandardExpressions) {
  SolverRun run;
  auto convert = [&](const SE& e) { return TypeSystem<L>::convertFromStandardBuiltins(run.tc, e); };
  EXPECT_EQ(convert(standard(s::BuiltinType{s::UnitType{}})), lin(Constant{}));
  E rat1 = convert(standard(s::BuiltinType{s::RatType{}}));
  E rat2 = convert(standard(s::BuiltinType{s::NatType{}}));
  ASSERT_TRUE(rat1.asMeta() && rat2.asMeta());
  // Rat and Nat are converted to two different metas, so their linearities can be solved
  // independently.
  EXPECT_NE(rat1.asMeta()->meta, rat2.asMeta()->meta);
  E element = convert(standardApp(s::BuiltinType{s::ListType{}}, {standard(s::BuiltinType{s::UnitType{}})}));
  EXPECT_EQ(element, lin(Constant{}));

  SE lit = standard(s::BuiltinConstructor{s::NatLiteral{1}});
  for (const Builtin& stacking : {Builtin{s::BuiltinFunction{s::StackTensor{}}}, Builtin{s::BuiltinConstructor{s::VectorLiteral{}}}}) {
    E stacked = convert(standardApp(stacking, {lit, lit, lit}));
    const auto* app = stacked.asApp();
    ASSERT_NE(app, nullptr);
    // Three elements become four arguments: the conversion puts the element count, the literal 3,
    // in front as an implicit argument without a position.
    ASSERT_EQ(app->args.size(), 4u);
    EXPECT_TRUE(s::isImplicit(app->args[0].visibility));
    EXPECT_EQ(app->args[0].relevance, s::Relevant);
    EXPECT_TRUE(app->args[0].provenance.isEmpty());
    EXPECT_EQ(app->args[0].expr.asBuiltin()->builtin, L(LinearityConstructor{s::NatLiteral{3}}));
  }
  E derived = convert(standardApp(s::DerivedFunction{s::QuantifyIndex{Quantifier::Forall}}, {lit}));
  ASSERT_NE(derived.asApp(), nullptr);
  ASSERT_NE(derived.asApp()->fun.asFreeVar(), nullptr);
  EXPECT_EQ(derived.asApp()->fun.asFreeVar()->identifier, s::identifierOf(s::DerivedFunction{s::QuantifyIndex{Quantifier::Forall}}));
}

TEST(LinearityTypeSystem, RestrictsDeclarations) {
  const std::pair<Identifier, Provenance> decl{s::userIdentifier("f"), at(8)};
  {
    SolverRun run;  // a parameter of unknown linearity is constant
    E m = run.meta();
    EXPECT_EQ(TypeSystem<L>::restrictDeclType(run.tc, RestrictedParameter{s::ParameterSort::NonInferable}, decl, m), m);
    EXPECT_FALSE(getUnsolvedMetas(run.tc).member(m.asMeta()->meta));
  }
  {
    SolverRun run;  // a property adds nothing
    E m = run.meta();
    EXPECT_EQ(TypeSystem<L>::restrictDeclType(run.tc, RestrictedProperty{}, decl, m), m);
    EXPECT_TRUE(getUnsolvedMetas(run.tc).member(m.asMeta()->meta));
  }
  {
    SolverRun run;  // a function type cannot be constant
    ExprBinder<L> binder{at(8), s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, lin(Constant{})};
    EXPECT_THROW(TypeSystem<L>::restrictDeclType(run.tc, RestrictedDataset{}, decl, E::Pi(at(8), binder, lin(Constant{}))),
                 CompileError);
  }
  {
    SolverRun run(LoggingLevel::MaxDetail);  // a network's output is tied to its input and to Linear
    E t = run.meta();
    // The result is an instance argument, MaxLinearity (Linear p) input output, in front of input
    // -> output, where p is the proof for the output of network f at at(8). By the max table the
    // output is then at least linear, and non-linear when the input is.
    E out = TypeSystem<L>::restrictDeclType(run.tc, RestrictedNetwork{}, decl, t);
    EXPECT_EQ(run.logger.count("Appending `MaxLinearity` constraint to network type"), 1u);
    const auto* relation = out.asPi();
    ASSERT_NE(relation, nullptr);
    EXPECT_TRUE(s::isInstance(relation->binder.visibility));
    EXPECT_EQ(relation->binder.relevance, s::Irrelevant);
    const auto* goal = relation->binder.type.asApp();
    ASSERT_NE(goal, nullptr);
    EXPECT_EQ(goal->fun.asBuiltin()->builtin, L(LinearityRelation{MaxLinearity{}}));
    ASSERT_EQ(goal->args.size(), 3u);
    const auto* l = std::get_if<Linearity>(&goal->args[0].expr.asBuiltin()->builtin.value);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(sameStructure(*l, Linear{networkOutputProof(at(8), "f")}));
    const auto* function = relation->result.asPi();
    ASSERT_NE(function, nullptr);
    // Comparing the domain and the result with the relation's arguments is what proves the tie:
    // the constraint speaks of the very linearities of this function type.
    EXPECT_EQ(function->binder.type, goal->args[1].expr);
    EXPECT_EQ(function->result, goal->args[2].expr);
    EXPECT_FALSE(getUnsolvedMetas(run.tc).member(t.asMeta()->meta));
  }
}


TEST(LinearitySolver, AQuantifiedPredicateWhoseBinderHasNoNameAborts) {
  SolverRun run;
  E res = run.meta();
  // The proof for a quantified variable includes its name, so a binder without one cannot be given
  // a linearity.
  ExprBinder<L> unnamed{at(5), s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant, run.meta()};
  try {
    run.step(QuantifierLinearity{Quantifier::Forall}, {ex(E::Pi(at(5), unnamed, lin(Constant{}))), ex(res)});
    ADD_FAILURE() << "no abort";
  } catch (const platform::DeveloperError& e) {
    // This failure arrives as platform::DeveloperError, not as a CompileError holding a DevError
    // like the malformed constraints.
    EXPECT_EQ(platform::layoutAsText(e.doc()), "Binder unexpectedly does not appear to have a name");
  }
}

TEST(LinearitySolver, TheForcedConstraintIsLoggedOnlyAtMaxDetail) {
  for (LoggingLevel level : {LoggingLevel::MaxDetail, LoggingLevel::MidDetail}) {
    SCOPED_TRACE(level == LoggingLevel::MaxDetail ? "max" : "mid");
    SolverRun run(level);
    E operand = run.meta();
    E res = run.meta();
    // The constraint is stored by hand because step would store and decide it in one go, leaving
    // no moment to solve the operand in between.
    InstanceConstraintOrigin<L> origin = ArgOrigin<L>{E::Builtin(at(9), L(LinearityRelation{MaxLinearity{}})), {}, lin(Constant{}), lin(Constant{})};
    createFreshInstanceConstraint<L>(run.tc, true, BoundCtx<E>(), at(9), origin, s::Irrelevant,
                                     E::UnsafeApp(E::Builtin(at(9), L(LinearityRelation{MaxLinearity{}})),
                                                  {ex(operand), ex(lin(Linear{q1})), ex(res)}));
    // The operand is solved after the constraint was stored: the logged goal shows the solution.
    solveMeta<L>(run.tc, operand.asMeta()->meta, lin(Constant{}), BoundCtx<E>());
    // Drops what creating and solving logged, so that only the solver's own messages are searched.
    run.logger.messages.clear();
    solveLinearityConstraint(run.tc, getActiveAuxiliaryInstanceConstraints(run.tc).back());
    std::vector<std::string> forced;
    for (const std::string& m : run.logger.trimmed())
      if (m.rfind("Forced:", 0) == 0) forced.push_back(m);
    if (level == LoggingLevel::MidDetail) {
      EXPECT_TRUE(forced.empty());
      continue;
    }
    ASSERT_EQ(forced.size(), 1u);
    EXPECT_NE(forced[0].find("MaxLinearity Constant Linear"), std::string::npos) << forced[0];
  }
}

TEST(LinearityTypeSystem, ConversionAbortsOnWhatMonomorphisationRemoves) {
  // Conversion expects monomorphised input, and these constructs should be gone from it. For the
  // list the missing element matters: applied to its element it converts, as an earlier test
  // shows, but bare it aborts.
  const std::vector<std::pair<std::string, SE>> cases{
      {"a list type without its element", standard(s::BuiltinType{s::ListType{}})},
      {"a tensor type with its dimensions",
       standardApp(s::BuiltinType{s::TensorType{}},
                   {standard(s::BuiltinType{s::RatType{}}), standard(s::BuiltinConstructor{s::Nil{}})})},
      {"a cast", standardApp(s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}},
                             {standard(s::BuiltinConstructor{s::NatLiteral{1}})})},
      {"a type class", standard(s::TypeClass{})},
      {"a type-class operation", standard(s::TypeClassOp{})},
      {"the in-domain constraint", standard(s::NatInDomainConstraint{})},
  };
  for (const auto& [name, e] : cases) {
    SCOPED_TRACE(name);
    SolverRun run;
    try {
      TypeSystem<L>::convertFromStandardBuiltins(run.tc, e);
      ADD_FAILURE() << "no abort";
    } catch (const platform::DeveloperError& error) {
      EXPECT_EQ(platform::layoutAsText(error.doc()).rfind("Monomorphisation should have got rid of '", 0), 0u)
          << platform::layoutAsText(error.doc());
    }
  }
}

}  // namespace
}  // namespace quorlan::linearity
