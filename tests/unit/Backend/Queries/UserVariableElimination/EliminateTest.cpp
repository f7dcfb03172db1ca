// The elimination of one property position over hand-built quantified values: decided results and
// the flip of negated sets, query sets over network outputs, and the errors of quantifiers.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Eliminate.hpp"
#include "Backend/Queries/UserVariableElimination/EliminationFixture.hpp"
#include "Backend/Queries/UserVariableElimination/Print.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Interface/EvalFixtures.hpp"

namespace quorlan::eliminatetest {
namespace {

namespace ev = quorlan::evaltest;
using ev::V;
using syntax::ComparisonOp;
using syntax::Quantifier;
using testing::HasSubstr;
using testing_support::RecordingLogger;
using testing_support::RecordingStdIO;

// Builds property values by hand and runs them through eliminateUserVariables or, for the body of
// a query set, compileBody. The small builders here make scalar operations, comparisons and
// network applications, and quantify wraps a body in a closure. Binding levels are passed
// explicitly, so a nested quantifier must be given its own depth. Tests then look at whether the
// plan is decided, at the query sets it holds or at the error raised.
TensorOp2Args<V> scalar2(V a, V b) { return TensorOp2Args<V>{ev::dims({}), std::move(a), std::move(b)}; }
V cmp(ComparisonOp op, V a, V b) { return fromBoolValue(VCompareRatTensorReduced{op, scalar2(std::move(a), std::move(b))}); }
V net(const std::string& f, V input) { return fromRatTensorValue(VNetworkApp{syntax::userIdentifier(f), std::move(input)}); }

// The type has an empty list of dimensions, which makes the bound variable a single rational.
ValueBinder<Builtin> scalarBinder(const std::string& name) {
  V type = fromTypeValue(VRatTensorType{mkDims<V>({})});
  return ValueBinder<Builtin>{noProvenance, syntax::mkDefaultBinderDisplayForm(name), syntax::Explicit, syntax::Relevant, type};
}

// A quantifier over a scalar named `name` at binding depth `depth` (the enclosing quantifiers' variables
// are the levels below it, held by the closure's environment); `body` builds the body from the bound
// variable's value.
template <class Body>
V quantify(Quantifier q, const std::string& name, std::int64_t depth, Body&& body) {
  // The body is built as a value over the level of the new variable and then quoted with that
  // variable in scope, hence depth + 1. For y at depth 1 the body may use level 0 for x and level
  // 1 for y, and is quoted under two binders.
  Expr<Builtin> quoted = unnormalise<Builtin>(Lv(depth + 1), body(V::VBoundVar(Lv(depth))));
  BoundEnv<Builtin> env = emptyBoundEnv<Builtin>();
  // The environment must hold exactly one entry per enclosing quantifier, or the quoted body would
  // refer to the wrong variables. The shared name "outer" is only a filler for these entries.
  for (std::int64_t lv = 0; lv < depth; ++lv) env = extendEnvWithBound<Builtin>(Lv(lv), scalarBinder("outer"), env);
  return fromBoolValue(VQuantifyRatTensor{q, ev::im(mkDims<V>({})), scalarBinder(name), Closure<Builtin>{env, quoted}});
}

// Holds all that one run needs, including a network f that takes one scalar and returns one
// scalar. Tests make a new Fixture where they need a fresh supply and empty logs.
struct Fixture {
  Fixture() {
    meta.networkCtx["f"] = NetworkContextInfo{"f.onnx", NetworkType{{NetworkBaseType::NetworkRatType, {}},
                                                                   {NetworkBaseType::NetworkRatType, {}}}};
  }
  RecordingLogger logger{LoggingLevel::MaxDetail};
  RecordingStdIO console;
  FreeEnv<Builtin> freeEnv;
  PropertyMetaData meta = elimination_test::metaData();
  Supply supply = Supply::countingFrom(1);
  // Must stay after the members it is built from, because members are initialised in the order of
  // their declaration.
  PositionContext context{ElimContext{logger, freeEnv, meta}, console, supply};

  PlanStructure run(const V& v) { return eliminateUserVariables(context, v); }
};

// Reduces a plan to one word, so that a case which unexpectedly stays undecided fails with
// "queries" in the message.
std::string decided(const PlanStructure& p) { return p.isTrivial() ? (p.trivialValue() ? "True" : "False") : "queries"; }

TEST(EliminateUserVariables, DecidedPropertiesAndTheFlipOfNegatedSets) {
  struct Case {
    std::string name;
    V value;
    std::string expected;
  };
  // A forall is solved as the negation of an exists. For "all x have x <= 3" the search is for
  // some x > 3; that is a lower bound alone, so eliminating x leaves True, and the flip makes the
  // property False. Nested foralls merge into one search for x > y with a single flip at the end.
  std::vector<Case> cases{
      {"literal", ev::boolean(false), "False"},
      // Eliminating x leaves no constraint: some x exists, and a counterexample to "all x" exists.
      {"exists", quantify(Quantifier::Exists, "x", 0, [](V x) { return cmp(ComparisonOp::Le, x, ev::rat(3)); }), "True"},
      {"forall, negated set found true", quantify(Quantifier::Forall, "x", 0, [](V x) { return cmp(ComparisonOp::Le, x, ev::rat(3)); }),
       "False"},
      {"forall over forall is one negated set",
       quantify(Quantifier::Forall, "x", 0,
                [](V x) { return quantify(Quantifier::Forall, "y", 1, [&](V y) { return cmp(ComparisonOp::Le, x, y); }); }),
       "False"},
  };
  for (const Case& c : cases) {
    Fixture fx;
    EXPECT_EQ(decided(fx.run(c.value)), c.expected) << c.name;
  }
}

TEST(EliminateUserVariables, NetworkOutputsGiveQuerySetsInSourceOrder) {
  Fixture fx;
  V first0 = cmp(ComparisonOp::Le, net("f", ev::rat(1)), ev::rat(0));
  V second0 = cmp(ComparisonOp::Ge, net("f", ev::rat(2)), ev::rat(0));
  V both = fromBoolValue(VAnd{scalar2(first0, second0)});
  PlanStructure plan = fx.run(both);
  // Fatal checks come first because a trivial plan has no payload to inspect.
  ASSERT_FALSE(plan.isTrivial());
  // The conjunction joins two separate query sets, so it stays in the plan's boolean structure and
  // is not merged into one set.
  ASSERT_EQ(plan.payload().kind(), BooleanExpr<QuerySet<QueryMetaData>>::Kind::Conjunct);
  const auto& sets = plan.payload().conjuncts().unConjunctAll;
  ASSERT_EQ(sets.size(), 2u);
  auto it = sets.begin();
  const auto& first = it->atom();
  ++it;
  const auto& second = it->atom();
  // There is no forall in the property, so neither set was negated.
  EXPECT_FALSE(first.negated);
  EXPECT_FALSE(second.negated);
  // The second part of a query address grows as queries are made. The comparison on f(1) must
  // therefore have been compiled before the one on f(2), as well as listed before it.
  EXPECT_LT(first.queries.unDisjunctAll.begin()->queryAddress.second, second.queries.unDisjunctAll.begin()->queryAddress.second);

  // A comparison of a network output with a constant, without a quantifier, is one set.
  Fixture free;
  PlanStructure unquantified = free.run(cmp(ComparisonOp::Le, net("f", ev::rat(1)), ev::rat(0)));
  ASSERT_FALSE(unquantified.isTrivial());
  // The payload is the query itself, not a conjunction with one member.
  ASSERT_EQ(unquantified.payload().kind(), BooleanExpr<QuerySet<QueryMetaData>>::Kind::Query);
  EXPECT_FALSE(unquantified.payload().atom().negated);
}

TEST(EliminateUserVariables, LongChainsDoNotRecurseDeeply) {
  // Chains of 200,000 conjunctions or disjunctions nested on the right, at the top of a property
  // and in the body of a query set.
  auto chain = [](const V& leaf, bool conjunction) {
    V v = leaf;
    // The previous chain becomes the right operand each time, so the depth grows by one per step.
    // A walk that recursed into the right operand would need 200,000 nested calls and could
    // exhaust the stack.
    for (int i = 0; i < 200000; ++i) v = conjunction ? fromBoolValue(VAnd{scalar2(leaf, v)}) : fromBoolValue(VOr{scalar2(leaf, v)});
    return v;
  };
  // Below MaxDetail, so that nothing prints the chain.
  RecordingLogger quiet(LoggingLevel::NoDetail);
  Fixture fx;
  // The fixture's own context cannot be used here, as its logger records at MaxDetail.
  PositionContext context{ElimContext{quiet, fx.freeEnv, fx.meta}, fx.console, fx.supply};
  for (bool conjunction : {true, false}) {
    SCOPED_TRACE(conjunction ? "and" : "or");
    const bool leaf = !conjunction;  // a leaf that leaves the whole chain to be walked
    // All leaves of a chain are the same constant, so the chain as a whole has the value of its
    // leaf.
    EXPECT_EQ(decided(eliminateUserVariables(context, chain(ev::boolean(leaf), conjunction))), leaf ? "True" : "False");
    // Compiling a body is a separate route from the top of a property, so an equal chain is built
    // again and passed to it directly.
    QuerySetState state{emptyGlobalCtx(), {}};
    MaybeTrivialPartitions body = compileBody(context.elim, state, chain(ev::boolean(leaf), conjunction));
    ASSERT_TRUE(body.isTrivial());
    EXPECT_EQ(body.trivialValue(), leaf);
  }
}

// A conjunction in a query set's body combines its operands as the general conjunction of
// partitions does, folded from the last operand: comparisons, a decided operand, a disjunction and
// an operand whose partition carries a step.
TEST(EliminateUserVariables, ConjunctionsCombineLikeTheGeneralFold) {
  // Level 0 must agree with the context below, where x is the first variable added.
  const V x = V::VBoundVar(Lv(0));
  // Eliminating y from x <= y and y <= 4 leaves x <= 4 and records a step for y, which makes this
  // the operand that carries a trace.
  const V inner = quantify(Quantifier::Exists, "y", 1, [&](V y) {
    return fromBoolValue(VAnd{scalar2(cmp(ComparisonOp::Le, x, y), cmp(ComparisonOp::Le, y, ev::rat(4)))});
  });
  const std::vector<V> operands{cmp(ComparisonOp::Le, x, ev::rat(1)),
                                ev::boolean(true),
                                cmp(ComparisonOp::Ge, x, ev::rat(0)),
                                fromBoolValue(VOr{scalar2(cmp(ComparisonOp::Le, x, ev::rat(5)), cmp(ComparisonOp::Ge, x, ev::rat(7)))}),
                                inner,
                                cmp(ComparisonOp::Le, x, ev::rat(9)),
                                cmp(ComparisonOp::Ge, x, ev::rat(-3))};
  V conjunction = operands.back();
  // The last operand is the seed and the loop runs from the one before it down to index 0, since
  // the test in the condition also decrements. With seven operands i takes the values 5 to 0,
  // giving a conjunction nested on the right.
  for (std::size_t i = operands.size() - 1; i-- > 0;) conjunction = fromBoolValue(VAnd{scalar2(operands[i], conjunction)});

  // Turns partitions into text, one line each with the steps before the constraint, so that two
  // results can be compared together with their traces.
  auto print = [](const QuerySetState& state, const MaybeTrivialPartitions& p) {
    if (p.isTrivial()) return std::string(p.trivialValue() ? "True" : "False");
    const NamedBoundCtx names = getNamedBoundCtx(state.ctx);
    std::string out;
    for (const auto& [trace, expr] : p.payload()) {
      for (const CompilationStep& step : trace) out += platform::layoutAsText(prettyStepInCtx(names, step)) + "; ";
      out += platform::layoutAsText(prettyAssertionsInCtx(names, NonTrivial(expr))) + "\n";
    }
    return out;
  };
  Fixture fx;
  const GlobalCtx withX = addUserVarToGlobalContext("x", {}, emptyGlobalCtx()).second;
  QuerySetState whole{withX, {}};
  // The state is passed by reference and its context is read only inside print, after compilation.
  // The names therefore include the y added while compiling the inner quantifier.
  const std::string got = print(whole, compileBody(fx.context.elim, whole, conjunction));

  // A second state with the same starting context keeps the two compilations independent, so y
  // gets the same level in both and the texts can match.
  QuerySetState apart{withX, {}};
  std::vector<MaybeTrivialPartitions> compiled;
  for (const V& operand : operands) compiled.push_back(compileBody(fx.context.elim, apart, operand));
  MaybeTrivialPartitions expected = compiled.back();
  // Repeats the nesting of the single conjunction, with each operand on the left of the result so
  // far. Another order could change the order of the printed constraints.
  for (std::size_t i = compiled.size() - 1; i-- > 0;) expected = andMaybePartitions(compiled[i], expected);
  EXPECT_EQ(got, print(apart, expected));
  // The comparison above would also pass if both sides had lost the step for y, so its presence is
  // checked separately.
  EXPECT_THAT(got, HasSubstr("y below by"));
}

TEST(EliminateUserVariables, QuantifierErrors) {
  // Returns the name of the compile error, or "(none)" when the run succeeds. Only CompileError is
  // caught here, so other exceptions still reach the test framework.
  auto errorKind = [](const V& v) -> std::string {
    Fixture fx;
    try {
      (void)fx.run(v);
    } catch (const CompileError& e) {
      return compileErrorKindName(e);
    }
    return "(none)";
  };
  V alternating = quantify(Quantifier::Exists, "x", 0, [](V x) {
    return quantify(Quantifier::Forall, "y", 1, [&](V y) { return cmp(ComparisonOp::Le, x, y); });
  });
  V forallExists = quantify(Quantifier::Forall, "x", 0, [](V x) {
    return quantify(Quantifier::Exists, "y", 1, [&](V y) { return cmp(ComparisonOp::Le, x, y); });
  });
  // Both quantifiers bind the name "x" at different levels. The levels alone would tell them
  // apart, so the error is about the names.
  V duplicate = quantify(Quantifier::Exists, "x", 0, [](V x) {
    return quantify(Quantifier::Exists, "x", 1, [&](V y) { return cmp(ComparisonOp::Le, x, y); });
  });
  EXPECT_EQ(errorKind(alternating), "UnsupportedAlternatingQuantifiers");
  EXPECT_EQ(errorKind(forallExists), "UnsupportedAlternatingQuantifiers");
  EXPECT_EQ(errorKind(duplicate), "DuplicateQuantifierNames");

  Fixture fx;
  V pointwise = fromBoolValue(VCompareRatTensorPointwise{ComparisonOp::Le, scalar2(ev::rat(1), ev::var("z"))});
  // This failure is a developer error and not a CompileError, so it is checked through its text
  // instead of errorKind.
  EXPECT_THAT(ev::developerErrorText([&] { (void)fx.run(pointwise); }), HasSubstr("Compile pointwise comparison not supported"));
}

}  // namespace
}  // namespace quorlan::eliminatetest
