// Loss compilation: standard values to loss values under a compiled logic.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/LossFunction/LossTestSupport.hpp"
#include "Backend/Prelude/TestServices.hpp"
#include "Compile/Print/Error.hpp"
#include "Data/Builtin/Standard/Normalisable.hpp"
#include "Data/Code/ExprFixture.hpp"
#include "Data/Code/TypedView.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::test {
namespace {

using namespace loss_support;
using Logic = DifferentiableLogicID;
using testing_support::RecordingLogger;
using SArg = ValueArg<Builtin>;

// Compiles a logic on first use and shares the result between tests. The returned reference stays
// valid when other logics are added later, because inserting into a std::map does not move
// existing elements.
const CompiledLogic& compiled(Logic l) {
  static std::map<Logic, CompiledLogic> cache;
  auto it = cache.find(l);
  if (it == cache.end()) {
    SilentLoggerT logger;
    it = cache.emplace(l, compileLogic(logger, l, dslFor(l))).first;
  }
  return it->second;
}

DeclarationSite property() { return {s::userIdentifier("p"), noProvenance}; }

// Converts one standard value under the chosen logic. A null logger means silence. The bound
// context starts empty even when the value contains bound variables, so the caller must read the
// result back at a depth greater than the highest level used.
LV convert(const SV& v, Logic l = Logic::QuorlanLoss, Logger* logger = nullptr, FreeEnv<Builtin> env = {}) {
  SilentLoggerT silent;
  LossContext ctx{logger ? *logger : silent, std::move(env), BoundContext<std::monostate>(),
                  LossEnv{property(), compiled(l)}};
  return convertValue(ctx, v);
}

SV sb(Builtin b, Spine<Builtin> spine = {}) { return SV::VBuiltin(std::move(b), std::move(spine)); }
SV fnS(s::BuiltinFunction f, Spine<Builtin> spine = {}) { return sb(Builtin{std::move(f)}, std::move(spine)); }
SArg exS(SV v) { return s::explicitArg(std::move(v)); }
SArg imIrrS(SV v) { return SArg{noProvenance, s::Implicit(true), s::Irrelevant, std::move(v)}; }
// Takes a level, counted from the outermost binder, while the expected expressions use indices
// counted from the innermost. The two agree only by way of the depth given to lossE.
SV bvS(std::int64_t l) { return SV::VBoundVar(Lv(l)); }
SV ratS(long c) { return IRatLiteral<SV>(mpq_class(c)); }
SV scalarDims() { return mkDims<SV>({}); }
SV boolS(bool b) { return IBoolLiteral<SV>(b); }
SV scalarType() {
  return sb(Builtin{s::BuiltinType{s::TensorType{}}},
            {exS(sb(Builtin{s::BuiltinType{s::RatType{}}})), SArg{noProvenance, s::Explicit, s::Irrelevant, scalarDims()}});
}
// The closure has an empty environment, so the body may refer to the parameter, as index 0, but to
// no other bound variable.
SV lamS(const std::string& name, Expr<Builtin> body, SV type = scalarType()) {
  ValueBinder<Builtin> b{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant, std::move(type)};
  return SV::VLam(std::move(b), Closure<Builtin>{BoundEnv<Builtin>(), std::move(body)});
}
SV compare(s::ComparisonOp op, SV a, SV b) {
  return fnS(s::CompareRatTensorPointwise{op}, {imIrrS(scalarDims()), exS(std::move(a)), exS(std::move(b))});
}
SV andS(SV a, SV b) { return fnS(s::And{}, {imIrrS(scalarDims()), exS(std::move(a)), exS(std::move(b))}); }

// Reading back at depth d turns level l into index d - l - 1. At depth 1, level 0 becomes index 0;
// at depth 2 it becomes index 1.
LE lossE(const LV& v, std::int64_t depth = 0) { return quote<LossBuiltin, LossBuiltin>(noProvenance, Lv(depth), v); }

// Returns a marker text when the conversion succeeds or fails with another compile error, so a
// mismatch in the comparison shows what happened instead.
std::string unsupportedOperation(const SV& v) {
  try {
    convert(v);
  } catch (const CompileError& e) {
    if (const auto* u = e.as<errors::UnsupportedLossOperation>()) return platform::layoutAsText(u->operation);
    return "other compile error " + compileErrorKindName(e);
  }
  return "<converted>";
}

// Expected names are taken from the printer, so the tests follow its spelling. The value must be a
// builtin application, since the result of the view is dereferenced unchecked.
std::string txt(const SV& v) {
  return platform::layoutAsText(s::prettyBuiltin(v.asVBuiltin()->builtin));
}

TEST(LossCompilation, BuiltinsCarriedOverOrReplaced) {
  LE D0 = lossE(mkDims<LV>({}));
  struct Case {
    const char* name;
    SV input;
    LE expected;
  };
  LE x = LE::BoundVar(noProvenance, Ix(0));  // read back at depth 1
  // Connectives and comparisons are replaced by applying the compiled field and evaluating the
  // result. With a bound variable the operation remains, so x <= 1 becomes x - 1; with literals it
  // computes, so the conjunction of 1 and 2 is max(1, 2) = 2.
  const std::vector<Case> cases{
      {"And under QuorlanLoss becomes Max", andS(bvS(0), bvS(0)), op(loss::Max{}, D0, {x, x})},
      {"And of literals computes", andS(ratS(1), ratS(2)), ratE(2)},
      {"Sub keeps its domain", fnS(s::Sub{}, {imIrrS(scalarDims()), exS(bvS(0)), exS(ratS(1))}),
       op(loss::Sub{}, D0, {x, ratE(1)})},
      {"AddNat is kept", fnS(s::Add{s::AddDomain::AddNat}, {exS(bvS(0)), exS(INatLiteral<SV>(1))}),
       LE::UnsafeApp(lossB(LossBuiltinFunction{loss::Add{s::AddDomain::AddNat}}),
                     {s::explicitArg(x), s::explicitArg(lossB(LossBuiltinConstructor{loss::NatLiteral{1}}))})},
      {"AtTensor becomes At", fnS(s::AtTensor{}, {exS(bvS(0))}),
       LE::UnsafeApp(lossB(LossBuiltinFunction{loss::At{}}), {s::explicitArg(x)})},
      {"PowRat is kept", fnS(s::PowRat{}, {exS(bvS(0)), exS(ratS(1))}),
       LE::UnsafeApp(lossB(LossBuiltinFunction{loss::PowRat{}}), {s::explicitArg(x), s::explicitArg(ratE(1))})},
      {"ReduceMaxRatTensor is kept", fnS(s::ReduceMaxRatTensor{}, {exS(bvS(0))}),
       LE::UnsafeApp(lossB(LossBuiltinFunction{loss::ReduceMaxRatTensor{}}), {s::explicitArg(x)})},
      {"a pointwise comparison is its field", compare(s::ComparisonOp::Le, bvS(0), ratS(1)),
       op(loss::Sub{}, D0, {x, ratE(1)})},
      {"ReduceAndTensor is ReduceConjunction", fnS(s::ReduceAndTensor{}, {imIrrS(bvS(0)), exS(bvS(0)), exS(bvS(0))}),
       op(loss::ReduceMaxRatTensor{}, x, {x, x})},
      {"the standard Bool is a tensor of rationals", sb(Builtin{s::BuiltinType{s::TensorType{}}},
                                                         {exS(sb(Builtin{s::BuiltinType{s::BoolType{}}})), exS(scalarDims())}),
       LE::UnsafeApp(lossB(LossBuiltinType{loss::TensorType{}}),
                     {s::explicitArg(lossB(LossBuiltinType{loss::RatType{}})), s::explicitArg(D0)})},
      {"BoolType drops its arguments", sb(Builtin{s::BuiltinType{s::BoolType{}}}, {exS(ratS(1))}),
       lossB(LossBuiltinType{loss::RatType{}})},
      {"a rank-0 boolean literal is the element", boolS(false), ratE(100000)},
      {"free variables keep their name", SV::VFreeVar(s::userIdentifier("f"), {exS(boolS(true))}),
       LE::UnsafeApp(LE::FreeVar(noProvenance, s::userIdentifier("f")), {s::explicitArg(ratE(-100000))})},
  };
  // Depth 1 covers the single bound variable, level 0, that the inputs use. The name in the
  // message tells which row failed.
  for (const Case& c : cases) EXPECT_EQ(lossE(convert(c.input), 1), c.expected) << c.name;

  // Standard builtins the loss vocabulary lacks name the property.
  struct Unsupported {
    SV input;
    std::string operation;
  };
  const std::vector<Unsupported> unsupported{
      {fnS(s::If{}), "if"},
      {fnS(s::CompareNat{s::ComparisonOp::Le}), txt(fnS(s::CompareNat{s::ComparisonOp::Le}))},
      {fnS(s::CompareIndex{s::ComparisonOp::Lt}), txt(fnS(s::CompareIndex{s::ComparisonOp::Lt}))},
      {fnS(s::Iterate{}), txt(fnS(s::Iterate{}))},
      {fnS(s::AtVector{}), txt(fnS(s::AtVector{}))},
      {fnS(s::FoldList{}), txt(fnS(s::FoldList{}))},
      {fnS(s::MapList{}), txt(fnS(s::MapList{}))},
      {sb(Builtin{s::BuiltinConstructor{s::VectorLiteral{}}}), txt(sb(Builtin{s::BuiltinConstructor{s::VectorLiteral{}}}))},
      {sb(Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}}}),
       txt(sb(Builtin{s::BuiltinCast{s::FromNat{s::FromNatDomain::FromNatToRat}}}))},
  };
  // The operation named in the error must be the standard builtin that was given, not a loss-side
  // counterpart.
  for (const Unsupported& u : unsupported) EXPECT_EQ(unsupportedOperation(u.input), u.operation);
  // The loop above has already required `if` to be rejected. This block adds the rendered message
  // and checks that the error carries the property's identifier from the context.
  try {
    convert(fnS(s::If{}));
  } catch (const CompileError& e) {
    EXPECT_EQ(platform::layoutAsText(pretty(details(e))),
              "Error in <no location>: Loss functions do not yet support compilation of 'if' .");
    EXPECT_EQ(e.as<errors::UnsupportedLossOperation>()->site.identifier, s::userIdentifier("p"));
  }

  // Forms that never reach a loss program end the run.
  struct Developer {
    SV input;
    std::string prefix;
  };
  // An empty text only requires that some developer error is raised. The last two rows are
  // malformed quantifiers: one lacks its predicate, the other has a literal where a lambda is
  // expected.
  const std::vector<Developer> developer{
      {fnS(s::ForeachTensor{}), "Conversion of `foreach` not yet supported"},
      {fnS(s::ForeachVector{}), "Conversion of `foreach` not yet supported"},
      {sb(Builtin{s::BuiltinType{s::VectorType{}}}), "Vector not yet supported"},
      {SV::VMeta(MetaID(0)), ""},
      {fnS(s::Implies{}), ""},
      {sb(Builtin{s::TypeClass{s::HasAdd{}}}), ""},
      {fnS(s::QuantifyRatTensor{s::Quantifier::Exists}, {imIrrS(scalarDims())}), ""},
      {fnS(s::QuantifyRatTensor{s::Quantifier::Exists}, {imIrrS(scalarDims()), exS(ratS(1))}), ""},
  };
  for (const Developer& d : developer) {
    std::string text = developerErrorOf([&] { convert(d.input); });
    EXPECT_NE(text, "<no developer error>");
    if (!d.prefix.empty()) {
      EXPECT_EQ(text, d.prefix);
    }
  }
  // A malformed quantifier reports its spine, so the message is searched for that part instead of
  // being compared as a whole.
  EXPECT_NE(developerErrorOf([&] {
              convert(fnS(s::QuantifyRatTensor{s::Quantifier::Exists}, {imIrrS(scalarDims())}));
            }).find("quantifier spine:"),
            std::string::npos);
}


TEST(LossCompilation, MissingFieldsAreCompileErrors) {
  SilentLoggerT logger;
  // The logic is built by hand with an empty field map, so the first field that the conversion
  // asks for is missing.
  LossContext ctx{logger, FreeEnv<Builtin>(), BoundContext<std::monostate>(),
                  LossEnv{property(), CompiledLogic{Logic::QuorlanLoss, {}}}};
  try {
    // Both operands are literals that convert without trouble elsewhere, which leaves the absent
    // conjunction field as the cause of the error.
    convertValue(ctx, andS(ratS(1), ratS(2)));
    FAIL() << "converted";
  } catch (const CompileError& e) {
    ASSERT_TRUE(e.as<errors::DevError>());
    EXPECT_EQ(platform::layoutAsText(e.as<errors::DevError>()->doc), "Non-compiled logic field 'PointwiseConjunction' found");
  }
}

TEST(LossCompilation, BooleanLiteralStacks) {
  // The shape {2} has to agree with the two elements listed.
  SV literal = IBoolTensorLiteral<SV>(s::Tensor<bool>::denseUnchecked({2}, {true, false}));
  LV v = convert(literal);
  const auto* stack = v.asVBuiltin();
  ASSERT_TRUE(stack);
  EXPECT_EQ(stack->builtin, LossBuiltin(LossBuiltinFunction{loss::StackTensor{}}));
  // Three leading arguments precede the elements: the first is the outer size 2 and the second the
  // dimensions of one element, here empty. The elements start at index 3, so a vector of two gives
  // a spine of five.
  ASSERT_EQ(stack->spine.size(), 5u);
  EXPECT_EQ(matchINatLiteral(stack->spine[0].expr), 2);
  EXPECT_EQ(getDims(stack->spine[1].expr), std::vector<std::int64_t>{});
  // The order of the elements is kept: true comes first as the QuorlanLoss truth value -100000,
  // then false as 100000.
  EXPECT_EQ(ratOf(stack->spine[3].expr), mpq_class(-100000));
  EXPECT_EQ(ratOf(stack->spine[4].expr), mpq_class(100000));
  EXPECT_EQ(stack->spine[3].visibility.kind, s::VisibilityKind::Explicit);
}

TEST(LossCompilation, DerivedFunctionsUnfold) {
  // leRatTensorReduced = λ{dims}. λxs. λys. reduceAnd{dims} True (xs <=. ys), as in the standard library.
  Identifier le = s::identifierOf(s::DerivedFunction{s::CompareRatTensorReduced{s::ComparisonOp::Le}});
  using E = Expr<Builtin>;
  auto bE = [](s::BuiltinFunction f) { return E::Builtin(noProvenance, Builtin{std::move(f)}); };
  // The indices are those seen from inside the three lambdas of the definition, so dims, the
  // outermost, is 2 and ys, the innermost, is 0.
  E dims = E::BoundVar(noProvenance, Ix(2)), xs = E::BoundVar(noProvenance, Ix(1)), ys = E::BoundVar(noProvenance, Ix(0));
  E body = E::UnsafeApp(bE(s::ReduceAndTensor{}),
                        {{noProvenance, s::Implicit(true), s::Irrelevant, dims},
                         s::explicitArg(E::Builtin(noProvenance, Builtin{s::BuiltinConstructor{s::BoolTensorLiteral{
                                                                     s::ConstantTensor(s::TensorShape{}, true)}}})),
                         s::explicitArg(E::UnsafeApp(bE(s::CompareRatTensorPointwise{s::ComparisonOp::Le}),
                                                     {{noProvenance, s::Implicit(true), s::Irrelevant, dims},
                                                      s::explicitArg(xs), s::explicitArg(ys)}))});
  auto binder = [](const std::string& n, s::Visibility v) {
    return ExprBinder<Builtin>{noProvenance, s::mkDefaultBinderDisplayForm(n), v, s::Relevant, E::Universe(noProvenance, UniverseLevel(0))};
  };
  E definition = E::Lam(noProvenance, binder("dims", s::Implicit(false)),
                        E::Lam(noProvenance, binder("xs", s::Explicit), E::Lam(noProvenance, binder("ys", s::Explicit), body)));
  SilentLoggerT logger;
  SV value = eval<Builtin>(logger, FreeEnv<Builtin>(), BoundEnv<Builtin>(), definition);
  // The context entry carries the function twice, as an expression and as an evaluated value. Both
  // use the same identifier, which is also the key under which the entry is inserted.
  GenericDecl<Value<Builtin>> evaluated = s::DefFunction<Value<Builtin>>{noProvenance, le, {}, SV::VUniverse(UniverseLevel(0)), value};
  GenericDecl<Expr<Builtin>> decl = s::DefFunction<Expr<Builtin>>{noProvenance, le, {}, E::Universe(noProvenance, UniverseLevel(0)), definition};
  FreeEnv<Builtin> env(FreeCtx<Builtin>().insert(le, DeclCtxEntry<Builtin>{decl, evaluated}));
  // The derived function is applied to scalar dimensions and two distinct variables, so that an
  // exchange of the operands would show in the result.
  SV application = sb(Builtin{s::DerivedFunction{s::CompareRatTensorReduced{s::ComparisonOp::Le}}},
                      {imIrrS(scalarDims()), exS(bvS(0)), exS(bvS(1))});
  LV v = convert(application, Logic::QuorlanLoss, nullptr, env);
  LE D0 = lossE(mkDims<LV>({}));
  // The definition reduces a pointwise comparison, but over empty dimensions the reduction
  // disappears and only x - y is left. At depth 2, level 0 reads back as index 1 and level 1 as
  // index 0.
  EXPECT_EQ(lossE(v, 2), op(loss::Sub{}, D0, {LE::BoundVar(noProvenance, Ix(1)), LE::BoundVar(noProvenance, Ix(0))}));
  // Without a definition: the lookup's developer error.
  EXPECT_NE(developerErrorOf([&] { convert(application); }), "<no developer error>");
}

// Builds a quantifier over a lambda whose body sees the quantified variable as index 0. The
// dimensions are passed separately from the variable's type, so a caller changing one must change
// the other to match.
SV quantified(s::Quantifier q, SV varType, Expr<Builtin> body, SV dims = scalarDims()) {
  return fnS(s::QuantifyRatTensor{q}, {imIrrS(std::move(dims)), exS(lamS("x", std::move(body), std::move(varType)))});
}

TEST(LossCompilation, Quantifiers) {
  using E = Expr<Builtin>;
  // exists x. x <= 1
  E le = E::UnsafeApp(E::Builtin(noProvenance, Builtin{s::BuiltinFunction{s::CompareRatTensorPointwise{s::ComparisonOp::Le}}}),
                      {{noProvenance, s::Implicit(true), s::Irrelevant, quote<Builtin, Builtin>(noProvenance, Lv(0), scalarDims())},
                       s::explicitArg(E::BoundVar(noProvenance, Ix(0))),
                       s::explicitArg(quote<Builtin, Builtin>(noProvenance, Lv(0), ratS(1)))});
  // Full detail is needed because the entry, exit and field substitution lines are checked at the
  // end of this part.
  RecordingLogger logger(LoggingLevel::MaxDetail);
  LV exists = convert(quantified(s::Quantifier::Exists, scalarType(), le), Logic::QuorlanLoss, &logger);
  const auto* search = exists.asVBuiltin();
  ASSERT_TRUE(search);
  EXPECT_EQ(search->builtin, LossBuiltin(LossBuiltinFunction{loss::SearchRatTensor{}}));
  // The spine holds, in order, the dimensions, the reduction that joins the losses, the lower
  // bound, the upper bound and the predicate.
  ASSERT_EQ(search->spine.size(), 5u);
  EXPECT_EQ(search->spine[0].visibility.kind, s::VisibilityKind::Implicit);
  EXPECT_EQ(getDims(search->spine[0].expr), std::vector<std::int64_t>{});
  // R: the compiled ReduceDisjunction at the dimensions, awaiting e and xs.
  auto [reduce, names] = underLambdas(lossE(search->spine[1].expr), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"e", "xs"}));
  // An existential is a disjunction over candidates, so under QuorlanLoss the losses are joined by
  // the minimum. The dimensions are read back at depth 2 to match a body taken from under two
  // lambdas.
  EXPECT_EQ(reduce, op(loss::ReduceMinRatTensor{}, lossE(mkDims<LV>({}), 2), {var(1), var(0)}));
  EXPECT_EQ(ratOf(search->spine[2].expr), mpq_class(0));
  EXPECT_EQ(ratOf(search->spine[3].expr), mpq_class(0));
  auto [predicate, xName] = underLambdas(lossE(search->spine[4].expr), 1);
  EXPECT_EQ(xName, std::vector<std::string>{"x"});
  // The predicate is converted beneath its binder: x <= 1 has become the difference x - 1, with x
  // still bound by the lambda.
  EXPECT_EQ(predicate, op(loss::Sub{}, lossE(mkDims<LV>({}), 1), {var(0), ratE(1)}));
  EXPECT_EQ(logger.count("convert-exists"), 1u);
  // The flags only record that such lines occurred at least once; the exact number of visits is
  // left open.
  bool enter = false, exit = false, subst = false;
  for (const std::string& m : logger.trimmed()) {
    enter |= m.rfind("enter-loss : ", 0) == 0;
    exit |= m.rfind("exit-loss :  ", 0) == 0;
    subst |= m.rfind("subst-field PointwiseLe: ", 0) == 0;
  }
  EXPECT_TRUE(enter && exit && subst);

  // forall (x : Tensor Rat [2]) . False under DL2: 1 / search(..., 1 / 1): scalar negations both.
  SV vectorType = sb(Builtin{s::BuiltinType{s::TensorType{}}},
                     {exS(sb(Builtin{s::BuiltinType{s::RatType{}}})), exS(mkDims<SV>({2}))});
  // The body is a closed literal, so it can be read back at level 0 and still be placed under the
  // quantifier's lambda.
  E falsity = quote<Builtin, Builtin>(noProvenance, Lv(0), boolS(false));
  // A universal is handled as the negation of an existential over the negated body. DL2 negates x
  // as 1 / x, so two divisions are involved: one around the search and one inside its predicate.
  LV forall = convert(quantified(s::Quantifier::Forall, vectorType, falsity, mkDims<SV>({2})), Logic::DL2Loss);
  const auto* negation = forall.asVBuiltin();
  ASSERT_TRUE(negation);
  EXPECT_EQ(negation->builtin, LossBuiltin(LossBuiltinFunction{loss::Div{}}));
  ASSERT_EQ(negation->spine.size(), 3u);
  // The outer negation acts on the single loss that the search returns, so its dimensions are
  // empty although the quantified variable has shape [2]. The search itself keeps [2].
  EXPECT_EQ(getDims(negation->spine[0].expr), std::vector<std::int64_t>{});
  EXPECT_EQ(ratOf(negation->spine[1].expr), mpq_class(1));
  const auto* inner = negation->spine[2].expr.asVBuiltin();
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->builtin, LossBuiltin(LossBuiltinFunction{loss::SearchRatTensor{}}));
  EXPECT_EQ(getDims(inner->spine[0].expr), std::vector<std::int64_t>{2});
  // The predicate: 1 / 1 (not False) has been computed: the scalar 1.
  auto [notFalse, ignored] = underLambdas(lossE(inner->spine[4].expr), 1);
  // False is 1 under DL2 and its negation 1 / 1 is also 1, so the inner division has been computed
  // away.
  EXPECT_EQ(notFalse, ratE(1));
}

TEST(LossCompilation, DeepChainsConvert) {
  // The term nests ten thousand conjunctions, more than recursion on an ordinary stack can be
  // relied on to handle, so the building and the conversion both run inside onDeepStack.
  onDeepStack([] {
    SV chain = compare(s::ComparisonOp::Le, bvS(0), bvS(1));
    // The chain grows in the second operand, so the nesting depth equals the number of iterations.
    for (int i = 0; i < 10000; ++i) chain = andS(compare(s::ComparisonOp::Le, bvS(0), bvS(1)), chain);
    LV v = convert(chain);
    // The variables keep the comparisons from becoming literals, so the outermost conjunction must
    // still be there as Max. Checking only the head avoids walking the whole result again.
    EXPECT_EQ(v.asVBuiltin()->builtin, LossBuiltin(LossBuiltinFunction{loss::Max{}}));
  });
}

}  // namespace
}  // namespace quorlan::test
