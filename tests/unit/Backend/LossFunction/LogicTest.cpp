// Differentiable logic fields, translations and logic compilation.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Backend/LossFunction/Domain.hpp"
#include "Backend/LossFunction/LossTestSupport.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Print/Error.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/DSL.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan::test {
namespace {

using namespace loss_support;
using Logic = DifferentiableLogicID;
using D = dsl::DSLExpr<Builtin>;
using testing_support::RecordingLogger;

// How many log lines, indentation removed, start with `prefix`.
std::size_t countStarting(const RecordingLogger& logger, const std::string& prefix) {
  std::size_t n = 0;
  // Searching from position 0 backwards can only match at the start of the line, so this is a
  // starts-with test. The comparison yields 0 or 1, which is added to the count.
  for (const std::string& m : logger.trimmed()) n += m.rfind(prefix, 0) == 0;
  return n;
}

SV ratS(long c) { return IRatLiteral<SV>(mpq_class(c)); }

// Evaluates the closed expression stored for a field. Both environments are empty, so an entry may
// not refer to anything outside itself. The lookup result is dereferenced unchecked: the field
// must be present, and a deferred failure of the translation surfaces here as a developer error,
// before any evaluation.
SV entry(const LogicTranslation& t, BF f) {
  SilentLoggerT logger;
  return eval<Builtin>(logger, FreeEnv<Builtin>(), BoundEnv<Builtin>(), *t.lookup(f));
}
// Passes explicit arguments only, which is how the scalar entries take x and y. Compiled tensor
// fields differ: they expect an implicit dimension list first, which lossAt supplies.
SV apply(const SV& f, const std::vector<SV>& args) {
  SilentLoggerT logger;
  Spine<Builtin> spine;
  for (const SV& a : args) spine.push_back(s::explicitArg(a));
  return evalApp<Builtin>(logger, FreeEnv<Builtin>(), f, spine);
}

// ---- Fields -------------------------------------------------------------------------------------

TEST(LogicFields, EnumerationNamesAndSources) {
  // The order is checked along with the names because the numbering below follows it, and so does
  // the order in which fields are compiled. Counting from 0, PointwiseGe is 7 and
  // ReduceDisjunction is 12.
  std::vector<std::string> names;
  for (TF f : allTensorFields()) names.push_back(show(f));
  EXPECT_EQ(names, (std::vector<std::string>{"TruthityElement", "FalsityElement", "PointwiseConjunction",
                                             "PointwiseDisjunction", "PointwiseNegation", "PointwiseLe", "PointwiseLt",
                                             "PointwiseGe", "PointwiseGt", "PointwiseEq", "PointwiseNe",
                                             "ReduceConjunction", "ReduceDisjunction"}));
  // The mapping is many to one: a pointwise field and its reduction are both lifted from the same
  // scalar field, so one unsuitable scalar entry can fail at either of them.
  EXPECT_EQ(scalarSource(TF::ReduceConjunction), BF::Conjunction);
  EXPECT_EQ(scalarSource(TF::PointwiseConjunction), BF::Conjunction);
  EXPECT_EQ(scalarSource(TF::ReduceDisjunction), BF::Disjunction);
  EXPECT_EQ(scalarSource(TF::PointwiseLe), BF::LessEqual);
  EXPECT_EQ(scalarSource(TF::PointwiseLt), BF::LessThan);
  // Scalar fields serve as std::map keys, in customised for example, so they need a consistent
  // ordering.
  EXPECT_LT(BF::Truthity, BF::Falsity);
  EXPECT_LT(BF::Equal, BF::NotEqual);
  EXPECT_EQ(platform::layoutAsText(pretty(BF::Negation)), "Negation");
  EXPECT_EQ(platform::layoutAsText(pretty(std::vector<TF>{TF::PointwiseNe, TF::TruthityElement})),
            "[PointwiseNe, TruthityElement]");
  EXPECT_NE(hash(BF::Truthity), hash(BF::Falsity));
  EXPECT_EQ(tensorFieldFromEnum(12), TF::ReduceDisjunction);
  EXPECT_EQ(fromEnum(TF::PointwiseGe), 7);
  EXPECT_EQ(succ(TF::PointwiseLe), TF::PointwiseLt);
  // The first two values set the step. TruthityElement is 0 and PointwiseConjunction is 2, so the
  // sequence goes 0, 2, 4; the next value, 6, is past the limit PointwiseLe at 5 and is left out.
  EXPECT_EQ(enumFromThenTo(TF::TruthityElement, TF::PointwiseConjunction, TF::PointwiseLe),
            (std::vector<TF>{TF::TruthityElement, TF::PointwiseConjunction, TF::PointwiseNegation}));
  // The thirteen fields occupy 0 to 12, so 13 is the first number out of range. The two checks
  // after it cover stepping past either end, which fails instead of wrapping around.
  EXPECT_EQ(developerErrorOf([] { tensorFieldFromEnum(13); }),
            "TensorDifferentiableLogicField.toEnum: bad argument 13, outside the range (0,12)");
  EXPECT_EQ(developerErrorOf([] { succ(TF::ReduceDisjunction); }), "TensorDifferentiableLogicField.succ: bad argument");
  EXPECT_EQ(developerErrorOf([] { pred(TF::TruthityElement); }), "TensorDifferentiableLogicField.pred: bad argument");
}

TEST(LogicFields, TwoArgumentViewAndSearchDomain) {
  // Conjunction is two nested lambdas, so the view matches and exposes both binders. Negation has
  // a single lambda and a literal has none, so for those the view must be empty.
  SV two = entry(quorlanTranslation(), BF::Conjunction);
  std::optional<VLam2> view = matchVLam2(two);
  ASSERT_TRUE(view);
  EXPECT_EQ(s::nameOf(view->outerBinder), "x");
  EXPECT_EQ(s::nameOf(view->innerBinder), "y");
  EXPECT_FALSE(matchVLam2(entry(quorlanTranslation(), BF::Negation)));
  EXPECT_FALSE(matchVLam2(ratS(1)));
  // Both bounds come back as 0 here and the last argument is handed through unchanged. The same
  // pair of zeros reappears in the search term that a compiled quantifier produces.
  auto [domain, passed] = extractSearchDomain(1, 2, 3, std::string("p"));
  EXPECT_EQ(matchIRatLiteral(domain.lowerBound), mpq_class(0));
  EXPECT_EQ(matchIRatLiteral(domain.upperBound), mpq_class(0));
  EXPECT_EQ(passed, "p");
}

// ---- Translations -------------------------------------------------------------------------------

TEST(Translations, ShapesOfEntries) {
  // A lower loss means closer to true, so truth is the large negative number and falsity the large
  // positive one.
  EXPECT_EQ(matchIRatLiteral(entry(dslFor(Logic::QuorlanLoss), BF::Truthity)), mpq_class(-100000));
  EXPECT_EQ(matchIRatLiteral(entry(dslFor(Logic::QuorlanLoss), BF::Falsity)), mpq_class(100000));
  // DL2: LessThan and LessEqual are the same, max(0, x - y) with the constant first.
  Expr<Builtin> lt = *dl2Translation().lookup(BF::LessThan);
  EXPECT_EQ(lt, *dl2Translation().lookup(BF::LessEqual));
  const auto* x = lt.asLam();
  ASSERT_TRUE(x);
  EXPECT_EQ(s::nameOf(x->binder), "x");
  EXPECT_TRUE(x->binder.visibility.kind == s::VisibilityKind::Explicit);
  const auto* y = x->body.asLam();
  ASSERT_TRUE(y);
  EXPECT_EQ(s::nameOf(y->binder), "y");
  const auto* body = y->body.asApp();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->fun, Expr<Builtin>::Builtin(noProvenance, Builtin{s::BuiltinFunction{s::Max{}}}));
  // The three arguments are the dimensions, the constant 0 and the difference. The constant is
  // therefore at index 1, not 0.
  ASSERT_EQ(body->args.size(), 3u);
  EXPECT_EQ(matchIRatLiteral(body->args[1].expr), mpq_class(0));
  // Every translation but STL has all eleven keys.
  for (Logic l : {Logic::QuorlanLoss, Logic::DL2Loss, Logic::GodelLoss, Logic::LukasiewiczLoss, Logic::ProductLoss,
                  Logic::YagerLoss})
    EXPECT_EQ(dslFor(l).keys().size(), 11u) << show(l);
  // Deferred failures are raised on use only; selecting STL does not fail, using it does.
  EXPECT_TRUE(godelTranslation().lookup(BF::Conjunction).has_value());
  // The error comes from the lookup of this one field. The lookup of Conjunction just before it
  // succeeds on the same translation, which shows that a missing operation does not spoil the
  // rest.
  EXPECT_EQ(developerErrorOf([] { godelTranslation().lookup(BF::Equal); }),
            "Translating == not yet supported for Godel logic");
  EXPECT_EQ(developerErrorOf([] { godelTranslation().lookup(BF::NotEqual); }),
            "Translating != not yet supported for Godel logic");
  const LogicTranslation& stl = dslFor(Logic::STLLoss);
  EXPECT_EQ(developerErrorOf([&] { stl.lookup(BF::Truthity); }), "STL logic not yet implemented");
}

// F(x, y) = Conjunction(LessEqual(x, y), Disjunction(GreaterThan(x, 0), Negation(y))).
SV formulaF(const LogicTranslation& t, long x, long y) {
  // Worked for x = 1, y = 2. QuorlanLoss: the comparison is 1 - 2 = -1, the disjunction is min(0 -
  // 1, -2) = -2, and the conjunction max(-1, -2) gives -1. DL2Loss: the comparison is max(0, -1) =
  // 0, the disjunction is 0 * 1/2 = 0, and the sum is 0.
  SV le = apply(entry(t, BF::LessEqual), {ratS(x), ratS(y)});
  SV gt = apply(entry(t, BF::GreaterThan), {ratS(x), ratS(0)});
  SV negation = apply(entry(t, BF::Negation), {ratS(y)});
  return apply(entry(t, BF::Conjunction), {le, apply(entry(t, BF::Disjunction), {gt, negation})});
}

TEST(Translations, EvaluatedOnRationals) {
  // One row per logic that has entries. An empty equalityError means that the logic translates
  // equality, so its value is checked; otherwise the text is the exact error expected from the
  // lookup.
  struct Case {
    Logic logic;
    std::optional<long> f;  // nothing: F(1, 2) does not reduce to a literal
    std::string equalityError;
  };
  const std::vector<Case> cases{
      {Logic::QuorlanLoss, -1, ""},
      {Logic::DL2Loss, 0, ""},
      {Logic::GodelLoss, 1, "Translating == not yet supported for Godel logic"},
      {Logic::LukasiewiczLoss, 0, "Translating == not yet supported for Lukasiewicz logic"},
      {Logic::ProductLoss, 1, "Translating == not yet supported for Product logic"},
      {Logic::YagerLoss, std::nullopt, "Translating == not yet supported for Yager logic"},
  };
  for (const Case& c : cases) {
    const LogicTranslation& t = dslFor(c.logic);
    SV f = formulaF(t, 1, 2);
    if (c.f) {
      EXPECT_EQ(matchIRatLiteral(f), mpq_class(*c.f)) << show(c.logic);
    } else {
      // The power applied to two explicit arguments is not the record its rule reads.
      const auto* app = f.asVBuiltin();
      // The evaluation stops at a builtin application instead of failing, so the result is checked
      // for not being a literal and for still showing the power when printed.
      EXPECT_FALSE(matchIRatLiteral(f));
      EXPECT_TRUE(app != nullptr);
      EXPECT_NE(showValue(f, 0).find("PowRat"), std::string::npos);
    }
    // For operands 2 and 3, QuorlanLoss gives max(2 - 3, 3 - 2) = 1 and DL2Loss gives max(0, -1) +
    // max(0, 1) = 1, so one pair of expected values serves both logics.
    if (c.equalityError.empty()) {
      // Equality has the least loss when the operands are equal.
      EXPECT_EQ(matchIRatLiteral(apply(entry(t, BF::Equal), {ratS(2), ratS(2)})), mpq_class(0)) << show(c.logic);
      EXPECT_EQ(matchIRatLiteral(apply(entry(t, BF::Equal), {ratS(2), ratS(3)})), mpq_class(1)) << show(c.logic);
    } else {
      EXPECT_EQ(developerErrorOf([&] { entry(t, BF::Equal); }), c.equalityError);
    }
  }
  // The first lookup inside formulaF already raises the error, so nothing of the formula gets
  // evaluated.
  EXPECT_EQ(developerErrorOf([] { formulaF(stlTranslation(), 1, 2); }), "STL logic not yet implemented");
}

// ---- Logic compilation --------------------------------------------------------------------------

CompiledLogic compile(Logic logic, const LogicTranslation& t) {
  SilentLoggerT logger;
  return compileLogic(logger, logic, t);
}

TEST(LogicCompilation, WorkingLogicsCompileEveryField) {
  // De Bruijn indices count outwards from the innermost binder. Under the three lambdas of a
  // binary field, the dimensions are 2, the first argument 1 and the second 0. In the reduction
  // rows X and Y stand for e and xs.
  const LE D2 = var(2), X = var(1), Y = var(0);
  // The larger of the two differences is the distance between the operands: 0 when they are equal
  // and positive otherwise.
  auto qEq = op(loss::Max{}, D2, {op(loss::Sub{}, D2, {X, Y}), op(loss::Sub{}, D2, {Y, X})});
  // DL2 conjoins the two clamped comparisons by adding them. One of the differences is at most 0
  // and is clamped away, so the sum is again the distance.
  auto dEq = op(lAdd(), D2,
                {op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {X, Y})}),
                 op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {Y, X})})});
  struct Row {
    TF field;
    LE quorlan;
    LE dl2;
  };
  // The greater-than rows reuse the less-than shapes with the operands exchanged. The inequality
  // rows wrap the whole equality body in Neg under both logics, although DL2 translates Negation
  // itself as a division.
  const std::vector<Row> rows{
      {TF::PointwiseConjunction, op(loss::Max{}, D2, {X, Y}), op(lAdd(), D2, {X, Y})},
      {TF::PointwiseDisjunction, op(loss::Min{}, D2, {X, Y}), op(lMul(), D2, {X, Y})},
      {TF::PointwiseLe, op(loss::Sub{}, D2, {X, Y}), op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {X, Y})})},
      {TF::PointwiseLt, op(loss::Sub{}, D2, {X, Y}), op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {X, Y})})},
      {TF::PointwiseGe, op(loss::Sub{}, D2, {Y, X}), op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {Y, X})})},
      {TF::PointwiseGt, op(loss::Sub{}, D2, {Y, X}), op(loss::Max{}, D2, {K(0, D2), op(loss::Sub{}, D2, {Y, X})})},
      {TF::PointwiseEq, qEq, dEq},
      {TF::PointwiseNe, op(loss::Neg{}, D2, {qEq}), op(loss::Neg{}, D2, {dEq})},
      {TF::ReduceConjunction, op(loss::ReduceMaxRatTensor{}, D2, {X, Y}), op(loss::ReduceAddRatTensor{}, D2, {X, Y})},
      {TF::ReduceDisjunction, op(loss::ReduceMinRatTensor{}, D2, {X, Y}), op(loss::ReduceMulRatTensor{}, D2, {X, Y})},
  };
  CompiledLogic quorlan = compile(Logic::QuorlanLoss, quorlanTranslation());
  CompiledLogic dl2 = compile(Logic::DL2Loss, dl2Translation());
  // Ten fields are covered by the rows; negation and the two elements have fewer binders and are
  // checked separately after the loop.
  EXPECT_EQ(quorlan.fields.size(), 13u);
  EXPECT_EQ(dl2.fields.size(), 13u);
  for (const Row& r : rows) {
    // Reductions name their parameters differently from pointwise fields: the first is the
    // starting element e and the second the tensor xs.
    bool reduction = r.field == TF::ReduceConjunction || r.field == TF::ReduceDisjunction;
    std::vector<std::string> binders = reduction ? std::vector<std::string>{"dims", "e", "xs"}
                                                 : std::vector<std::string>{"dims", "xs", "ys"};
    // Reading back turns the compiled value into an expression, and underLambdas strips the three
    // binders so that the body can be compared with indices counted from inside them.
    auto [qBody, qNames] = underLambdas(readBack(quorlan.fields.at(r.field)), 3);
    EXPECT_EQ(qNames, binders) << show(r.field);
    EXPECT_EQ(qBody, r.quorlan) << show(r.field) << ": " << showExpr(qBody, 0);
    auto [dBody, dNames] = underLambdas(readBack(dl2.fields.at(r.field)), 3);
    EXPECT_EQ(dBody, r.dl2) << show(r.field) << ": " << showExpr(dBody, 0);
  }
  // Negation takes one tensor, so there are only two lambdas and the dimensions move from index 2
  // to index 1.
  const LE D1 = var(1), X1 = var(0);
  auto [qNeg, qNegNames] = underLambdas(readBack(quorlan.fields.at(TF::PointwiseNegation)), 2);
  EXPECT_EQ(qNegNames, (std::vector<std::string>{"dims", "xs"}));
  EXPECT_EQ(qNeg, op(loss::Neg{}, D1, {X1}));
  auto [dNeg, dNegNames] = underLambdas(readBack(dl2.fields.at(TF::PointwiseNegation)), 2);
  EXPECT_EQ(dNeg, op(loss::Div{}, D1, {K(1, D1), X1}));
  // The element fields are plain literals without a lambda for the dimensions, so they are
  // compared directly.
  EXPECT_EQ(readBack(quorlan.fields.at(TF::TruthityElement)), ratE(-100000));
  EXPECT_EQ(readBack(quorlan.fields.at(TF::FalsityElement)), ratE(100000));
  EXPECT_EQ(readBack(dl2.fields.at(TF::TruthityElement)), ratE(0));
  EXPECT_EQ(readBack(dl2.fields.at(TF::FalsityElement)), ratE(1));
}

// The compiled field at the empty dimension list and two scalars.
mpq_class lossAt(const CompiledLogic& logic, TF f, long x, long y) {
  SilentLoggerT logger;
  // The dimension argument must come first and be implicit and irrelevant, matching the dims
  // parameter of the compiled field. An empty list makes the tensors scalars, so the application
  // can compute down to a literal.
  Spine<LossBuiltin> args{{noProvenance, s::Implicit(true), s::Irrelevant, mkDims<LV>({})},
                          s::explicitArg(IRatLiteral<LV>(mpq_class(x))), s::explicitArg(IRatLiteral<LV>(mpq_class(y)))};
  LV v = evalApp<LossBuiltin>(logger, FreeEnv<LossBuiltin>(), logic.fields.at(f), args);
  std::optional<mpq_class> q = ratOf(v);
  EXPECT_TRUE(q) << showValue(v, 0);
  // A result that is not a literal has already been recorded as a failure; returning 0 lets the
  // remaining cases run instead of dereferencing an empty optional.
  return q.value_or(0);
}

TEST(LogicCompilation, SatisfiedComparisonsHaveTheLowerLoss) {
  struct Case {
    TF field;
    std::pair<long, long> satisfied, violated;
  };
  // Each pair satisfies or violates its comparison outright. For PointwiseNe both logics give -1
  // at (2, 3) and 0 at (2, 2), so the satisfied case is still strictly lower.
  const std::vector<Case> cases{
      {TF::PointwiseLt, {1, 2}, {2, 1}}, {TF::PointwiseLe, {1, 2}, {2, 1}}, {TF::PointwiseGt, {2, 1}, {1, 2}},
      {TF::PointwiseGe, {2, 1}, {1, 2}}, {TF::PointwiseEq, {2, 2}, {2, 3}}, {TF::PointwiseNe, {2, 3}, {2, 2}},
  };
  for (Logic l : {Logic::QuorlanLoss, Logic::DL2Loss}) {
    CompiledLogic logic = compile(l, dslFor(l));
    for (const Case& c : cases)
      EXPECT_LT(lossAt(logic, c.field, c.satisfied.first, c.satisfied.second),
                lossAt(logic, c.field, c.violated.first, c.violated.second))
          << show(l) << " " << show(c.field);
    EXPECT_LT(*ratOf(logic.fields.at(TF::TruthityElement)), *ratOf(logic.fields.at(TF::FalsityElement)));
  }
}

TEST(LogicCompilation, UnsupportedLogicsFailAtTheirField) {
  for (auto [logic, name] : std::vector<std::pair<Logic, std::string>>{
           {Logic::GodelLoss, "Godel"}, {Logic::LukasiewiczLoss, "Lukasiewicz"}, {Logic::ProductLoss, "Product"}}) {
    // This level is detailed enough to record the start and finish lines of single fields, which
    // the counts below rely on.
    RecordingLogger logger(LoggingLevel::MidDetail);
    EXPECT_EQ(developerErrorOf([&] { compileLogic(logger, logic, dslFor(logic)); }),
              "Translating == not yet supported for " + name + " logic");
    // Every field up to PointwiseGt was compiled; PointwiseEq was started.
    EXPECT_EQ(countStarting(logger, "Finished compiling tensor-field 'PointwiseGt'"), 1u) << name;
    EXPECT_EQ(countStarting(logger, "Starting compiling tensor-field 'PointwiseEq'"), 1u) << name;
    EXPECT_EQ(countStarting(logger, "Finished compiling tensor-field 'PointwiseEq'"), 0u) << name;
  }
  try {
    compile(Logic::YagerLoss, yagerTranslation());
    // Reaching this line means that no exception was thrown. Without it the test would pass
    // silently, since the checks are all in the handler.
    FAIL() << "Yager compiled";
  } catch (const CompileError& e) {
    const auto* lift = e.as<errors::UnableToLiftLogicFieldToTensors>();
    ASSERT_TRUE(lift);
    // The two element fields come first and are literals, so the pointwise conjunction is the
    // first field where something has to be lifted, and there the power stops it.
    EXPECT_EQ(lift->tensorField, TF::PointwiseConjunction);
    EXPECT_EQ(lift->scalarField.first, BF::Conjunction);
    const auto* pow = lift->failedAt->asVBuiltin();
    ASSERT_TRUE(pow);
    EXPECT_EQ(pow->builtin, Builtin{s::BuiltinFunction{s::PowRat{}}});
    EXPECT_EQ(pow->spine.size(), 2u);
    // Only the beginning of the message is compared, because the rest is a printout of the term
    // that could not be lifted.
    std::string rendered = platform::layoutAsText(pretty(details(e)));
    EXPECT_EQ(rendered.rfind("Error in <no location>: While compiling the logic 'YagerLoss' unable to lift "
                             "differentiable logic field\n  'Conjunction': ",
                             0),
              0u)
        << rendered;
  }
  RecordingLogger logger(LoggingLevel::MinDetail);
  EXPECT_EQ(developerErrorOf([&] { compileLogic(logger, Logic::STLLoss, stlTranslation()); }),
            "STL logic not yet implemented");
  // The start of the logic is logged before its first field is looked up, so the line is there
  // although the compilation fails.
  EXPECT_EQ(countStarting(logger, "Starting compiling logic 'STLLoss'"), 1u);
}

// A translation made of QuorlanLoss's entries with some replaced or removed.
LogicTranslation customised(const std::map<BF, std::optional<D>>& changes) {
  std::map<BF, Expr<Builtin>> entries;
  // Dereferencing is fine for this translation since it has an entry for all of its keys. Starting
  // from a translation with deferred failures would raise them here.
  for (BF f : quorlanTranslation().keys()) entries.emplace(f, *quorlanTranslation().lookup(f));
  for (const auto& [f, e] : changes) {
    // The old entry has to go first because emplace leaves an existing key untouched. When the
    // change carries no expression, the field simply stays removed.
    entries.erase(f);
    if (e) entries.emplace(f, dsl::fromDSL<Builtin>(noProvenance, *e));
  }
  return LogicTranslation(entries);
}

D scalarT() { return dsl::tRatTensor<Builtin>(dsl::dimNil<Builtin>()); }
// Max takes its dimensions as an implicit, irrelevant first argument, so a and b end up at
// positions 1 and 2 of the application.
D maxOf(const D& a, const D& b) {
  return dsl::app<Builtin>(dsl::builtinFunction<Builtin>(s::Max{}), {{s::Implicit(true), s::Irrelevant, dsl::dimNil<Builtin>()},
                                                                     {s::Explicit, s::Relevant, a},
                                                                     {s::Explicit, s::Relevant, b}});
}

TEST(LogicCompilation, CustomTranslations) {
  D swapped = dsl::explLam<Builtin>("x", scalarT(), [](const D& x) {
    // The inner function captures x by copy, so it does not depend on how long the reference given
    // to the outer function lives.
    return dsl::explLam<Builtin>("y", scalarT(), [x](const D& y) { return maxOf(y, x); });
  });
  RecordingLogger logger(LoggingLevel::MidDetail);
  try {
    // Swapping the operands does no harm pointwise, since max(y, x) lifts like any other body. A
    // reduction needs the operator applied to its parameters in their own order, so the failure
    // appears only at ReduceConjunction.
    compileLogic(logger, Logic::QuorlanLoss, customised({{BF::Conjunction, swapped}}));
    FAIL() << "compiled";
  } catch (const CompileError& e) {
    const auto* lift = e.as<errors::UnableToLiftLogicFieldToTensors>();
    ASSERT_TRUE(lift);
    EXPECT_EQ(lift->tensorField, TF::ReduceConjunction);
    // The whole body, max(y, x): the parameters in the other order.
    const auto* body = lift->failedAt->asVBuiltin();
    ASSERT_TRUE(body);
    ASSERT_EQ(body->spine.size(), 3u);
    // Levels count from the outermost binder, the reverse of indices: y has level 1 and x level 0.
    // Position 0 of the spine holds the dimensions.
    EXPECT_EQ(body->spine[1].expr.asVBoundVar()->level.unLv, 1);
    EXPECT_EQ(body->spine[2].expr.asVBoundVar()->level.unLv, 0);
    EXPECT_EQ(lift->failedAt->asVBuiltin()->builtin, Builtin{s::BuiltinFunction{s::Max{}}});
  }
  EXPECT_EQ(countStarting(logger, "Finished compiling tensor-field 'PointwiseConjunction'"), 1u);

  D oneArgument = dsl::explLam<Builtin>("x", scalarT(), [](const D& x) { return x; });
  std::string arity = developerErrorOf(
      [&] { compile(Logic::QuorlanLoss, customised({{BF::Conjunction, oneArgument}})); });
  // The message ends with the printed function, so the fixed part is compared as a prefix and the
  // printout is only searched for the parameter name.
  EXPECT_EQ(arity.rfind("Expecting arity 2 function for Conjunction but found ", 0), 0u) << arity;
  EXPECT_NE(arity.find('x'), std::string::npos) << arity;

  // The missing value removes LessThan from the translation, which makes this an absent entry, as
  // opposed to one whose lookup raises a deferred failure.
  EXPECT_EQ(developerErrorOf([&] { compile(Logic::QuorlanLoss, customised({{BF::LessThan, std::nullopt}})); }),
            "Non-compiled logic field 'LessThan' found");
  EXPECT_EQ(developerErrorOf([&] {
              compile(Logic::QuorlanLoss, customised({{BF::Truthity, dsl::boolLit<Builtin>(true)}}));
            }),
            "Boolean literals must currently be converted to Rat literals");
}

TEST(LogicCompilation, Logs) {
  RecordingLogger logger(LoggingLevel::MaxDetail);
  compileLogic(logger, Logic::DL2Loss, dl2Translation());
  std::vector<std::string> passes;
  for (const std::string& m : logger.trimmed())
    if (m.rfind("Starting compiling tensor-field '", 0) == 0) passes.push_back(m);
  ASSERT_EQ(passes.size(), 13u);
  EXPECT_EQ(passes.front(), "Starting compiling tensor-field 'TruthityElement'");
  EXPECT_EQ(passes.back(), "Starting compiling tensor-field 'ReduceDisjunction'");
  std::size_t enterLiftOp2 = 0, enterLiftOp1 = 0, enterReduction = 0, tensorResults = 0, lossResults = 0;
  for (const std::string& m : logger.trimmed()) {
    enterLiftOp2 += m.rfind("enter-liftOp2: ", 0) == 0;
    enterLiftOp1 += m.rfind("enter-liftOp1: ", 0) == 0;
    enterReduction += m.rfind("enter-reduction: ", 0) == 0;
    tensorResults += m.rfind("tensor-result: ", 0) == 0;
    lossResults += m.rfind("loss-tensor-result: ", 0) == 0;
  }
  // Eight DL2 fields are lifted as binary operations: conjunction, disjunction and the six
  // comparisons. Their bodies have subterms that are visited too, so the count must exceed one
  // visit per field.
  EXPECT_GT(enterLiftOp2, 8u);
  // 1 / x: the division, the constant and the variable.
  EXPECT_EQ(enterLiftOp1, 3u);
  // There are exactly two reduction fields, and each is entered once, without visits to subterms.
  EXPECT_EQ(enterReduction, 2u);
  EXPECT_EQ(tensorResults, 13u);
  EXPECT_EQ(lossResults, 13u);
  // Nested visits are indented one level deeper than their parent.
  std::vector<std::string> negation;
  // The raw messages are used here because trimming would remove the indentation being measured.
  for (const std::string& m : logger.messages)
    if (m.find("enter-liftOp1: ") != std::string::npos) negation.push_back(m);
  ASSERT_EQ(negation.size(), 3u);
  // The first visit is the division. The constant and the variable are its operands, so they are
  // indented further than it and equally far.
  EXPECT_LT(negation[0].find("enter"), negation[1].find("enter"));
  EXPECT_EQ(negation[1].find("enter"), negation[2].find("enter"));
}

}  // namespace
}  // namespace quorlan::test
