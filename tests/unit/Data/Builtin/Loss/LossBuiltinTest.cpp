// The loss vocabulary: printing, conversion, equality, ordering and hashing, access views, and
// evaluation through the generic rules.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Builtin/Loss/Instances.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Logging/Instance.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using LV = Value<LossBuiltin>;
using LArg = ValueArg<LossBuiltin>;

std::string txt(const platform::Doc& d) { return platform::layoutAsText(d); }

// This helper and the two after it name the group a member belongs to. A test can pass loss::Sub{}
// directly: it converts to the group's variant, which is then wrapped as a LossBuiltin.
LossBuiltin fn(LossBuiltinFunction f) { return LossBuiltin(std::move(f)); }
LossBuiltin ty(LossBuiltinType t) { return LossBuiltin(std::move(t)); }
LossBuiltin con(LossBuiltinConstructor c) { return LossBuiltin(std::move(c)); }

LArg ex(LV v) { return LArg{noProvenance, s::Explicit, s::Relevant, std::move(v)}; }
// An implicit, irrelevant argument, the form in which the tensor operations below receive their
// dimensions.
LArg imIrr(LV v) { return LArg{noProvenance, s::Implicit(true), s::Irrelevant, std::move(v)}; }
LV nat(std::int64_t n) { return INatLiteral<LV>(n); }
LV rat(long n) { return IRatLiteral<LV>(mpq_class(n)); }
// Builds a two-operand tensor operation on scalars: the spine holds the dimensions first, here the
// empty list, and then both operands. The value is put together as it stands, without evaluating
// anything.
LV scalarOp(LossBuiltinFunction f, LV a, LV b) {
  return LV::VBuiltin(fn(std::move(f)), {imIrr(mkDims<LV>({})), ex(std::move(a)), ex(std::move(b))});
}

// Read back, for structural comparison (one variable in scope).
Expr<LossBuiltin> rb(const LV& v) { return quote<LossBuiltin, LossBuiltin>(noProvenance, Lv(1), v); }

// Applies the builtin to the spine through the normaliser.
LV run(const LV& f) {
  SilentLoggerT logger;
  // The argument must be a builtin with its spine. Such a value is built unevaluated, so head and
  // spine are taken apart and handed to evalApp, which applies the evaluation rules.
  const auto* b = f.asVBuiltin();
  return evalApp<LossBuiltin>(logger, FreeEnv<LossBuiltin>(), LV::VBuiltin(b->builtin), b->spine);
}

TEST(LossBuiltin, PrintedAndShownForms) {
  struct Case {
    std::string got;
    std::string expected;
  };
  // Printing the whole vocabulary names the group in front, while printing one group gives the
  // short surface form: "LossBuiltinFunction StackTensor" against "stack". The rows with 11 pass a
  // precedence that puts the whole text in parentheses. A negative literal such as -2 has its own
  // parentheses even without that.
  const std::vector<Case> cases{
      {txt(pretty(fn(loss::StackTensor{}))), "LossBuiltinFunction StackTensor"},
      {txt(pretty(LossBuiltinFunction{loss::StackTensor{}})), "stack"},
      {showLossBuiltin(fn(loss::PowRat{})), "LossBuiltinFunction PowRat"},
      {showLossBuiltin(con(loss::IndexLiteral{3})), "LossBuiltinConstructor (IndexLiteral 3)"},
      {showLossBuiltin(con(loss::NatLiteral{-2})), "LossBuiltinConstructor (NatLiteral (-2))"},
      {showLossBuiltin(con(loss::NatLiteral{-2}), 11), "(LossBuiltinConstructor (NatLiteral (-2)))"},
      {showLossBuiltin(fn(loss::Add{s::AddDomain::AddNat})),
       "LossBuiltinFunction (Add " + s::showAddDomain(s::AddDomain::AddNat) + ")"},
      {txt(pretty(LossBuiltinType{loss::RatType{}})), "RatElement"},
      {txt(pretty(LossBuiltinFunction{loss::At{}})), "!"},
      {txt(pretty(LossBuiltinFunction{loss::PowRat{}})), "**"},
      {txt(pretty(LossBuiltinConstructor{loss::Cons{}})), "::"},
      {txt(pretty(LossBuiltinFunction{loss::Add{s::AddDomain::AddNat}})),
       "add" + txt(s::prettyDomain(s::AddDomain::AddNat))},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
  // Every rational-tensor operation ends in the same domain form.
  std::string rationalDomain = txt(s::prettyDomain(s::AddDomain::AddRatTensor));
  for (const LossBuiltinFunction& f : std::vector<LossBuiltinFunction>{
           loss::Neg{}, loss::Sub{}, loss::Div{}, loss::Min{}, loss::Max{}, loss::Mul{s::MulDomain::MulRatTensor}}) {
    std::string printed = txt(pretty(f));
    // The names neg, sub, div, min, max and mul have three letters each, so cutting off three
    // characters leaves the domain. An operation with a longer name would not fit into this loop.
    EXPECT_EQ(printed.substr(3), rationalDomain) << printed;
  }
}

// Loss builtins convert to their standard counterparts, sometimes under another name: At becomes
// AtTensor.
TEST(LossBuiltin, ConvertsToTheStandardVocabulary) {
  Provenance p = noProvenance;
  EXPECT_EQ(convertBuiltin<Builtin>(p, ty(loss::RatType{})), Expr<Builtin>::Builtin(p, Builtin{s::BuiltinType{s::RatType{}}}));
  EXPECT_EQ(convertBuiltin<Builtin>(p, fn(loss::At{})),
            Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::AtTensor{}}}));
  EXPECT_EQ(convertBuiltin<Builtin>(p, fn(loss::Sub{})), Expr<Builtin>::Builtin(p, Builtin{s::BuiltinFunction{s::Sub{}}}));
  EXPECT_EQ(convertBuiltin<Builtin>(p, con(loss::NatLiteral{7})),
            Expr<Builtin>::Builtin(p, Builtin{s::BuiltinConstructor{s::NatLiteral{7}}}));
  // The search has no standard counterpart: a free variable of the standard library.
  EXPECT_EQ(convertBuiltin<Builtin>(p, fn(loss::SearchRatTensor{})),
            Expr<Builtin>::FreeVar(p, s::stdlibIdentifier("search")));
  // A bare function and the same function wrapped as a LossBuiltin have to convert alike.
  EXPECT_EQ(convertBuiltin<Builtin>(p, LossBuiltinFunction{loss::SearchRatTensor{}}),
            convertBuiltin<Builtin>(p, fn(loss::SearchRatTensor{})));
  EXPECT_FALSE(isDerivedBuiltin(fn(loss::PowRat{})).has_value());
  EXPECT_FALSE(coercionArgs(con(loss::NatLiteral{1})).has_value());
}

TEST(LossBuiltin, EqualityOrderingAndHash) {
  LossBuiltinFunction addNat = loss::Add{s::AddDomain::AddNat};
  LossBuiltinFunction addRat = loss::Add{s::AddDomain::AddRatTensor};
  LossBuiltinFunction mulNat = loss::Mul{s::MulDomain::MulNat};
  // Within one operation the domain decides the order. The next line shows that the operation
  // comes first: rational addition sorts before natural multiplication, whatever the domains are.
  EXPECT_LT(addNat, addRat);
  EXPECT_LT(addRat, mulNat);
  EXPECT_LT(LossBuiltinConstructor{loss::NatLiteral{1}}, LossBuiltinConstructor{loss::NatLiteral{2}});
  EXPECT_NE(fn(addNat), fn(addRat));
  // One half written as 1/2 and as 2/4 has to be one literal. GMP does not reduce a fraction when
  // it is constructed, so this rests on the value being reduced before the comparison.
  EXPECT_EQ(con(loss::RatTensorLiteral{s::ConstantTensor(s::TensorShape{}, mpq_class(1, 2))}),
            con(loss::RatTensorLiteral{s::ConstantTensor(s::TensorShape{}, mpq_class(2, 4))}));
  using T = BuiltinTraits<LossBuiltin>;
  EXPECT_EQ(T::hash(fn(addNat)), T::hash(fn(loss::Add{s::AddDomain::AddNat})));
  // Different hashes are not something a hash function has to give in general. These checks show
  // that the domain, the alternative and the group enter the hash for the chosen samples.
  EXPECT_NE(T::hash(fn(addNat)), T::hash(fn(addRat)));
  EXPECT_NE(T::hash(fn(loss::SearchRatTensor{})), T::hash(fn(loss::At{})));
  // A type and a literal from another group, which shows that values of different groups are kept
  // apart.
  EXPECT_NE(T::hash(ty(loss::NatType{})), T::hash(con(loss::NatLiteral{0})));
}

TEST(LossBuiltin, AccessViewsRecogniseExactlyTheirBuiltin) {
  EXPECT_FALSE(accessAddNatBuiltin<LossBuiltin>().getExpr(fn(loss::Add{s::AddDomain::AddRatTensor})));
  EXPECT_FALSE(accessAddRatTensorBuiltin<LossBuiltin>().getExpr(fn(loss::Add{s::AddDomain::AddNat})));
  EXPECT_EQ(accessNatLitBuiltin<LossBuiltin>().getExpr(con(loss::NatLiteral{5})), 5);
  // The same number 5 in an index literal is refused, because the constructor decides and not the
  // payload.
  EXPECT_FALSE(accessNatLitBuiltin<LossBuiltin>().getExpr(con(loss::IndexLiteral{5})));
  EXPECT_EQ(accessNatTypeBuiltin<LossBuiltin>().mkExpr(unit), ty(loss::NatType{}));
  EXPECT_FALSE(functionAccessor(loss::Add{s::AddDomain::AddNat}).getExpr(fn(loss::Add{s::AddDomain::AddRatTensor})));
  EXPECT_TRUE(typeAccessor(loss::NatType{}).getExpr(ty(loss::NatType{})));
  EXPECT_FALSE(typeAccessor(loss::NatType{}).getExpr(ty(loss::IndexType{})));
  // The generic interface speaks of AtTensor. In this vocabulary that is the At function.
  EXPECT_EQ(accessAtTensorBuiltin<LossBuiltin>().mkExpr(unit), fn(loss::At{}));
  // The primitive tables.
  ASSERT_EQ(tensorOp1s<LossBuiltin>().size(), 1u);
  // A fatal check of the size, since front and back on an empty table would be undefined. The two
  // lines after it fix the ends of the table: rational addition first and maximum last.
  ASSERT_EQ(tensorOp2s<LossBuiltin>().size(), 6u);
  EXPECT_TRUE(tensorOp2s<LossBuiltin>().front().accessor.getExpr(scalarOp(loss::Add{s::AddDomain::AddRatTensor}, rat(1), rat(2))));
  EXPECT_TRUE(tensorOp2s<LossBuiltin>().back().accessor.getExpr(scalarOp(loss::Max{}, rat(1), rat(2))));
  EXPECT_EQ(tensorLiterals<LossBuiltin>().size(), 2u);
}

TEST(LossBuiltin, Evaluation) {
  struct Case {
    const char* name;
    LV input;
    LV expected;
  };
  // Natural operations take two explicit operands, while the tensor operations also carry their
  // dimensions. In the last row the reduction has nothing to run over and combines its two
  // operands directly: the minimum of 9 and 4 is 4.
  const std::vector<Case> cases{
      {"natural addition", LV::VBuiltin(fn(loss::Add{s::AddDomain::AddNat}), {ex(nat(2)), ex(nat(3))}), nat(5)},
      {"natural multiplication", LV::VBuiltin(fn(loss::Mul{s::MulDomain::MulNat}), {ex(nat(2)), ex(nat(3))}), nat(6)},
      {"rational subtraction", scalarOp(loss::Sub{}, rat(1), rat(3)), rat(-2)},
      {"rational maximum", scalarOp(loss::Max{}, rat(1), rat(3)), rat(3)},
      {"rational negation", LV::VBuiltin(fn(loss::Neg{}), {imIrr(mkDims<LV>({})), ex(rat(4))}), rat(-4)},
      {"reduction over no dimensions", scalarOp(loss::ReduceMinRatTensor{}, rat(9), rat(4)), rat(4)},
  };
  // Both sides are read back to expressions first, and those are compared by structure.
  for (const Case& c : cases) EXPECT_EQ(rb(run(c.input)), rb(c.expected)) << c.name;
  // A search never reduces, whatever its arguments.
  LV search = LV::VBuiltin(fn(loss::SearchRatTensor{}), {ex(rat(0)), ex(rat(0))});
  EXPECT_EQ(rb(run(search)), rb(search));
  // Natural addition of a non-literal stays neutral.
  LV open = LV::VBuiltin(fn(loss::Add{s::AddDomain::AddNat}), {ex(LV::VBoundVar(Lv(0))), ex(nat(1))});
  // The variable has level 0 and rb reads back with one variable in scope, so it becomes index 1 -
  // 1 - 0 = 0. At level 0 it would be out of scope.
  EXPECT_EQ(rb(run(open)), rb(open));
  // Division by zero has to raise an error. A result or an unevaluated division would not pass.
  EXPECT_THROW(run(scalarOp(loss::Div{}, rat(1), rat(0))), ArithmeticError);
}

TEST(LossBuiltin, BlockingStatusIsADeveloperError) {
  // One sample from each of the three groups, since the error must not depend on the kind of
  // builtin.
  for (const LossBuiltin& b : {fn(loss::Sub{}), con(loss::Nil{}), ty(loss::NatType{})}) {
    // Written with try and catch because the message is checked as well as the type of the
    // exception. Reaching FAIL means that the call returned normally.
    try {
      blockingStatus(b, {});
      FAIL() << "no error";
    } catch (const platform::DeveloperError& e) {
      EXPECT_EQ(platform::layoutAsText(e.doc()), "Blocking arguments not yet implemented for LossBuiltin");
    }
  }
}

}  // namespace
}  // namespace quorlan::test
