// Conversion of loss values and programs into JSON loss programs, and back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/LossFunction/JSON/Conversion.hpp"
#include "Backend/LossFunction/JSON/Encoding.hpp"
#include "Platform/Stack.hpp"
#include "Backend/LossFunction/LossTestSupport.hpp"
#include "Compile/Error.hpp"
#include "Prelude/Logging/Instance.hpp"

namespace quorlan::test {
namespace {

using namespace loss_support;
using LArg = ValueArg<LossBuiltin>;

// The spine holds the arguments in order, implicit ones included, and is empty for a built-in that
// stands alone.
LV lb(LossBuiltin b, Spine<LossBuiltin> spine = {}) { return LV::VBuiltin(std::move(b), std::move(spine)); }
LArg ex(LV v) { return s::explicitArg(std::move(v)); }
// Implicit arguments are put into the test values to show that the conversion leaves them out of
// built-in applications.
LArg im(LV v) { return LArg{noProvenance, s::Implicit(true), s::Irrelevant, std::move(v)}; }
// The empty shape makes this a tensor of rank zero, that is, a single rational number.
LV ratV(const mpq_class& q) {
  return lb(LossBuiltinConstructor{loss::RatTensorLiteral{s::ConstantTensor(s::TensorShape{}, q)}});
}
LV natV(std::int64_t n) { return lb(LossBuiltinConstructor{loss::NatLiteral{n}}); }
LV typeV(LossBuiltinType t, Spine<LossBuiltin> spine = {}) { return lb(std::move(t), std::move(spine)); }
LV ratTensorTypeV() { return typeV(loss::TensorType{}, {ex(typeV(loss::RatType{}))}); }

// The JSON counterpart of ratV for whole numbers: toJ(ratV(1)) is expected to equal jrat(1).
JExpr jrat(long n) { return JExpr::RatTensor(s::ConstantTensor(s::TensorShape{}, mpq_class(n))); }

// A lambda over `body` (an expression in which index 0 is the new variable).
LV lamV(const std::string& name, LE body, BoundEnv<LossBuiltin> env = {}) {
  // The binder's type is the same for each lambda built here, so the expected JSON binders all
  // have the type TensorType RatType.
  ValueBinder<LossBuiltin> b{noProvenance, s::mkDefaultBinderDisplayForm(name), s::Explicit, s::Relevant,
                             ratTensorTypeV()};
  // The body is stored unevaluated together with its environment, and a variable of the body
  // beyond index 0 would be looked up in `env`.
  return LV::VLam(std::move(b), Closure<LossBuiltin>{std::move(env), std::move(body)});
}

JExpr toJ(const LV& v) {
  SilentLoggerT logger;
  return valueToJExpr(logger, v);
}
JType toJT(const LV& v) {
  SilentLoggerT logger;
  return valueToJType(logger, v);
}

// Runs a conversion and returns the text of its failure. Internal errors arrive either as a
// DeveloperError or as a CompileError that holds a DevError, and both give the bare message, so a
// row need not know which was thrown.
template <class F>
std::string failureOf(F&& f) {
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::layoutAsText(e.doc());
  } catch (const CompileError& e) {
    if (const auto* d = e.as<errors::DevError>()) return platform::layoutAsText(d->doc);
    // A user-facing error gets a prefix, so that it cannot be mistaken for the internal error a
    // test expects.
    return "other compile error " + compileErrorKindName(e);
  }
  // Reached only if nothing was thrown. A row that expects a failure then shows this marker as the
  // actual text.
  return "<converted>";
}

// The operands are the distinct numbers 1 to 4, so swapped or repeated arguments would change the
// result. The expected side has no trace of the implicit `dims`, which checks that it was dropped.
TEST(JsonConversion, EachLossOperationBecomesItsConstructorOverTheExplicitArguments) {
  LV a = ratV(1), b = ratV(2), c = ratV(3), d = ratV(4);
  LV dims = lb(LossBuiltinConstructor{loss::Nil{}});
  // Builds a binary operation as the implicit dimensions followed by the operands 1 and 2 in that
  // order.
  auto two = [&](LossBuiltinFunction f) { return lb(f, {im(dims), ex(a), ex(b)}); };
  struct Row {
    LV value;
    JExpr expected;
  };
  // StackTensor differs from the other operations in taking a varying number of operands: with
  // only the implicit argument it gives an empty list, and with two explicit ones a list of two.
  // Cons takes its head and tail from the explicit arguments and drops the implicit element type.
  std::vector<Row> rows{
      {lb(LossBuiltinConstructor{loss::Nil{}}), JExpr::DimensionNil()},
      {lb(LossBuiltinConstructor{loss::Cons{}}, {im(typeV(loss::NatType{})), ex(natV(2)), ex(dims)}),
       JExpr::DimensionCons(JExpr::Dimension(2), JExpr::DimensionNil())},
      {lb(LossBuiltinConstructor{loss::IndexLiteral{-1}}), JExpr::DimensionIndex(-1)},
      {natV(7), JExpr::Dimension(7)},
      {ratV(mpq_class(-3, 4)), JExpr::RatTensor(s::ConstantTensor(s::TensorShape{}, mpq_class(-3, 4)))},
      {two(lAdd()), JExpr::AddRatTensor(jrat(1), jrat(2))},
      {two(lMul()), JExpr::MulRatTensor(jrat(1), jrat(2))},
      {lb(LossBuiltinFunction{loss::Neg{}}, {im(dims), ex(a)}), JExpr::NegRatTensor(jrat(1))},
      {two(loss::Sub{}), JExpr::SubRatTensor(jrat(1), jrat(2))},
      {two(loss::Div{}), JExpr::DivRatTensor(jrat(1), jrat(2))},
      {two(loss::Min{}), JExpr::MinRatTensor(jrat(1), jrat(2))},
      {two(loss::Max{}), JExpr::MaxRatTensor(jrat(1), jrat(2))},
      {two(loss::ReduceAddRatTensor{}), JExpr::ReduceAddRatTensor(jrat(1), jrat(2))},
      {two(loss::ReduceMulRatTensor{}), JExpr::ReduceMulRatTensor(jrat(1), jrat(2))},
      {two(loss::ReduceMinRatTensor{}), JExpr::ReduceMinRatTensor(jrat(1), jrat(2))},
      {two(loss::ReduceMaxRatTensor{}), JExpr::ReduceMaxRatTensor(jrat(1), jrat(2))},
      {two(loss::At{}), JExpr::DimensionLookup(jrat(1), jrat(2))},
      {two(loss::ConstTensor{}), JExpr::ConstTensor(jrat(1), jrat(2))},
      {lb(LossBuiltinFunction{loss::SearchRatTensor{}}, {im(dims), ex(a), ex(b), ex(c), ex(d)}),
       JExpr::SearchRatTensor(jrat(1), jrat(2), jrat(3), jrat(4))},
      {lb(LossBuiltinFunction{loss::StackTensor{}}, {im(dims)}), JExpr::StackTensor({})},
      {lb(LossBuiltinFunction{loss::StackTensor{}}, {im(dims), ex(a), ex(b)}), JExpr::StackTensor({jrat(1), jrat(2)})},
  };
  for (const Row& r : rows) EXPECT_EQ(toJ(r.value), r.expected) << show(r.expected);
}

// Here `what` is the text that was actually produced. The conversions run while the table is
// built, and the loop afterwards only compares strings.
TEST(JsonConversion, FailuresNameWhatCannotBeConverted) {
  LV a = ratV(1);
  struct Row {
    std::string what;
    std::string expected;
  };
  auto exprFailure = [](LV v) { return failureOf([&] { toJ(v); }); };
  auto typeFailure = [](LV v) { return failureOf([&] { toJT(v); }); };
  // The arity rows count explicit arguments only: Neg gets three arguments, one of them implicit,
  // and reports "args-len: 2". The range rows sit one step outside 64 bits: 9223372036854775808 is
  // 2^63 and the largest value is 2^63 - 1. The numerator and the denominator are checked
  // separately, so 1/2^63 fails although the number itself is tiny. The last row uses a variable
  // with no binder around it, so level 0 has no name.
  std::vector<Row> rows{
      {exprFailure(lb(LossBuiltinFunction{loss::Add{s::AddDomain::AddNat}}, {ex(a), ex(a)})),
       "Conversion of LossBuiltinFunction (Add AddNat) is not yet implemented"},
      {exprFailure(lb(LossBuiltinFunction{loss::PowRat{}})), "Conversion of LossBuiltinFunction PowRat is not yet implemented"},
      {exprFailure(lb(LossBuiltinConstructor{loss::UnitLiteral{}})),
       "Conversion of LossBuiltinConstructor UnitLiteral is not yet implemented"},
      {typeFailure(typeV(loss::UnitType{})), "Conversion of LossBuiltinType UnitType is not yet implemented"},
      {exprFailure(lb(LossBuiltinFunction{loss::MapList{}})), "Conversion of LossBuiltinFunction MapList is not yet implemented"},
      {exprFailure(lb(LossBuiltinFunction{loss::FoldList{}})), "Conversion of LossBuiltinFunction FoldList is not yet implemented"},
      {exprFailure(lb(LossBuiltinFunction{loss::Neg{}}, {im(a), ex(a), ex(a)})),
       "Number of args is different from expected arity:\n  fun: LossBuiltinFunction (Neg NegRatTensor)\n"
       "  fun-arity: 1\n  args-len: 2\n  args: [ 1.0, 1.0 ]"},
      {exprFailure(ratV(mpq_class("9223372036854775808"))), "Overflow converting 9223372036854775808 to `Int`"},
      {exprFailure(ratV(mpq_class("-9223372036854775809"))), "Underflow converting -9223372036854775809 to `Int`"},
      {exprFailure(ratV(mpq_class("1/9223372036854775808"))), "Overflow converting 9223372036854775808 to `Int`"},
      {typeFailure(typeV(loss::IndexType{}, {ex(natV(3))})),
       "Number of args is different from expected arity:\n  fun: LossBuiltinType IndexType\n  fun-arity: 0\n"
       "  args-len: 1\n  args: [ 3 ]"},
      {typeFailure(typeV(loss::ListType{}, {ex(typeV(loss::RatType{}))})),
       "Number of args is different from expected arity:\n  fun: LossBuiltinType ListType\n  fun-arity: 0\n"
       "  args-len: 1\n  args: [ Rat ]"},
      {exprFailure(LV::VFreeVar(s::Identifier{{}, "f"}, {})),
       "Internal error in conversion to JSON: VFreeVar should have been resolved before this point"},
      {exprFailure(LV::VBoundVar(Lv(0))), "conversion to JSON: no binder at level 0"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.what, r.expected);
  // The extreme parts themselves convert.
  EXPECT_EQ(toJ(ratV(mpq_class("-9223372036854775808"))).tag, JExprTag::RatTensor);
  // These are the neighbours of the failing numbers, -2^63 just before and 2^63 - 1 here. Together
  // they fix the limits from both sides.
  EXPECT_EQ(toJ(ratV(mpq_class("9223372036854775807"))).tag, JExprTag::RatTensor);
}

// The bare list type and the list of Nat both become DimensionsType. With Rat as its element the
// list type is refused, as the failure table shows.
TEST(JsonConversion, Types) {
  EXPECT_EQ(toJT(ratTensorTypeV()), JType::TensorType(JType::RatType()));
  EXPECT_EQ(toJT(typeV(loss::IndexType{})), JType::DimensionIndexType());
  EXPECT_EQ(toJT(typeV(loss::NatType{})), JType::DimensionType());
  EXPECT_EQ(toJT(typeV(loss::ListType{})), JType::DimensionsType());
  EXPECT_EQ(toJT(typeV(loss::ListType{}, {ex(typeV(loss::NatType{}))})), JType::DimensionsType());
  // A function type: its binder is not named in the JSON, but a reference to it is.
  ValueBinder<LossBuiltin> b{noProvenance, s::mkDefaultBinderDisplayForm(std::nullopt), s::Explicit, s::Relevant,
                             ratTensorTypeV()};
  // The closure's body applies the tensor type to index 0, the arrow's own variable. That binder
  // has no name, so the reference to it comes out as the type variable "_".
  LV pi = LV::VPi(b, Closure<LossBuiltin>{{}, LE::UnsafeApp(lossB(LossBuiltinType{loss::TensorType{}}), {s::explicitArg(var(0))})});
  EXPECT_EQ(toJT(pi), JType::Pi(JType::TensorType(JType::RatType()), JType::TensorType(JType::TypeVar("_", {}))));
  // The same value converts as a type but not as an expression, because a function type has no
  // expression form in the JSON program.
  EXPECT_EQ(failureOf([&] { toJ(pi); }), "Internal error in conversion to JSON: VPi should have been resolved before this point");
}

TEST(JsonConversion, BindersAreNamedDistinctlyAlongEveryPath) {
  // \x. \x. x - x', where the outer variable is captured inside the inner binder.
  LE inner = op(LossBuiltinFunction{loss::Sub{}}, lossB(LossBuiltinConstructor{loss::Nil{}}), {var(1), var(0)});
  // Both binders are called "x", and only the indices tell them apart: 1 is the outer one and 0 is
  // this one.
  LE innerLam = LE::Lam(noProvenance,
                        ExprBinder<LossBuiltin>{noProvenance, s::mkDefaultBinderDisplayForm("x"), s::Explicit,
                                                s::Relevant, LE::UnsafeApp(lossB(LossBuiltinType{loss::TensorType{}}),
                                                                     {s::explicitArg(lossB(LossBuiltinType{loss::RatType{}}))})},
                        inner);
  JExpr j = toJ(lamV("x", innerLam));
  JType rt = JType::TensorType(JType::RatType());
  // The JSON refers to variables by name, so the inner binder has to become "x'". If both stayed
  // "x", the outer variable would be captured and the subtraction would read as x - x.
  JExpr expected = JExpr::Lam(
      JBinder::Binder(noProvenance, "x", rt),
      JExpr::Lam(JBinder::Binder(noProvenance, "x'", rt), JExpr::SubRatTensor(JExpr::Var("x", {}), JExpr::Var("x'", {}))));
  EXPECT_EQ(j, expected) << show(j);
  // Siblings keep their own names; a bound variable keeps its implicit arguments.
  LE app = LE::UnsafeApp(var(0), {ExprArg<LossBuiltin>{noProvenance, s::Implicit(true), s::Relevant, var(0)}});
  // This differs from built-ins, whose implicit arguments are dropped. The implicit argument of
  // `f` is listed after it, and the name "f" needs no prime because no enclosing binder has it.
  EXPECT_EQ(toJ(lamV("f", app)), JExpr::Lam(JBinder::Binder(noProvenance, "f", rt), JExpr::Var("f", {JExpr::Var("f", {})})));
  // Back from JSON, the renamed program means the same.
  LE back = fromJExpr(expected);
  SilentLoggerT logger;
  // The rebuilt expression is evaluated in empty environments, since the conversion starts from
  // values. Its binders are already called "x" and "x'", so no further renaming takes place and
  // the JSON comes back unchanged.
  EXPECT_EQ(toJ(eval<LossBuiltin>(logger, FreeEnv<LossBuiltin>(), BoundEnv<LossBuiltin>(), back)), expected);
}

// The JSON form has names and the rebuilt expression has indices, so fromJExpr must count the
// binders between a use and its binder. When a name occurs twice, the nearest binder wins.
TEST(JsonConversion, RebuildingResolvesNamesToTheInnermostBinder) {
  JType r = JType::RatType();
  // Binders y, x, x (innermost last here, so innermost first: x, x, y): x is index 0.
  JExpr e = JExpr::Lam(JBinder::Binder(noProvenance, "y", r),
                       JExpr::Lam(JBinder::Binder(noProvenance, "x", r),
                                  JExpr::Lam(JBinder::Binder(noProvenance, "x", r), JExpr::Var("y", {}))));
  // Three lambdas are taken off, and their names come back with the outermost first, the reverse
  // of the order in which indices count.
  auto [body, names] = underLambdas(fromJExpr(e), 3);
  EXPECT_EQ(names, (std::vector<std::string>{"y", "x", "x"}));
  ASSERT_NE(body.asBoundVar(), nullptr);
  // From the inside the binders are x (0), x (1) and y (2), so the reference to "y" is index 2.
  EXPECT_EQ(body.asBoundVar()->ix, Ix(2));
  // A function type's own binder counts: in \x. \(g : Rat -> x). g, the x of g's type is index 1.
  JExpr g = JExpr::Lam(JBinder::Binder(noProvenance, "x", r),
                       JExpr::Lam(JBinder::Binder(noProvenance, "g", JType::Pi(r, JType::TypeVar("x", {}))),
                                  JExpr::Var("g", {})));
  LE rebuilt = fromJExpr(g);
  const auto* outer = rebuilt.asLam();
  ASSERT_NE(outer, nullptr);
  const auto* pi = outer->body.asLam()->binder.type.asPi();
  ASSERT_NE(pi, nullptr);
  ASSERT_NE(pi->result.asBoundVar(), nullptr);
  // The arrow's own binder takes index 0 although the JSON gives it no name, which moves "x" to 1.
  // The lambda binder "g" does not count, as it is not in scope in its own type.
  EXPECT_EQ(pi->result.asBoundVar()->ix, Ix(1));
  // Without an enclosing lambda there is no "x" to find, and the arrow's unnamed binder does not
  // match it.
  EXPECT_EQ(failureOf([&] { fromJType(JType::Pi(r, JType::TypeVar("x", {}))); }), "ill-scoped JExpr, no variable 'x'");
  EXPECT_EQ(failureOf([&] { fromJExpr(JExpr::Lam(JBinder::Binder(noProvenance, "y", r), JExpr::Var("z", {}))); }),
            "ill-scoped JExpr, no variable 'z'");
}

// A declaration keeps its range, name, type and body in JSON. The module path and the annotations
// are not carried over, so the way back has to fill them in.
TEST(JsonConversion, Programs) {
  SilentLoggerT logger;
  EXPECT_EQ(convertToJSONProg(logger, {}), JProg::Main({}));
  // The second declaration's body is a variable without a binder, which could not be converted.
  // The expected message is about the abstract definition, so the conversion has to stop at the
  // first declaration.
  LossProg abstractFirst{
      s::DefAbstract<LE>{noProvenance, s::Identifier{{}, "n"}, s::NetworkDef{}, lossB(LossBuiltinType{loss::RatType{}})},
      s::DefFunction<LE>{noProvenance, s::Identifier{{}, "p"}, {}, lossB(LossBuiltinType{loss::RatType{}}), var(5)}};
  EXPECT_EQ(failureOf([&] { convertToJSONProg(logger, abstractFirst); }),
            "Found abstract definition when converting to JSON");
  s::Provenance p = s::mkProvenance({3, 1}, {3, 9});
  // The identifier has a module path here, but only its last part, "trivial", appears in the JSON.
  LossProg prog{s::DefFunction<LE>{p, s::Identifier{{s::User{}}, "trivial"}, {}, lossB(LossBuiltinType{loss::RatType{}}),
                                   ratE(5)}};
  JProg j = convertToJSONProg(logger, prog);
  ASSERT_EQ(j.decls.size(), 1U);
  EXPECT_EQ(j.decls[0].provenance, p);
  EXPECT_EQ(j.decls[0].name, "trivial");
  EXPECT_EQ(j.decls[0].type, JType::RatType());
  EXPECT_EQ(j.decls[0].body, jrat(5));
  LossProg back = convertFromJSONProg(j);
  ASSERT_EQ(back.size(), 1U);
  const auto& f = std::get<s::DefFunction<LE>>(back[0]);
  // The path is empty on the way back, although the identifier started out in the user module.
  EXPECT_EQ(f.identifier, (s::Identifier{{}, "trivial"}));
  // The original function had no annotations. The rebuilt one is marked as a property, because the
  // conversion back gives it that annotation.
  EXPECT_EQ(f.annotations, std::vector<s::Annotation>{s::AnnProperty});
  // The two loss programs differ in path and annotations, yet their JSON forms are equal, since
  // neither of these is part of the JSON.
  EXPECT_EQ(convertToJSONProg(logger, back), j);
}

TEST(JsonConversion, DeepProgramsGoThroughEveryStep) {
  constexpr std::size_t depth = 10000;
  // The chain is 10000 applications deep, and code that recurses into it needs stack in proportion
  // to that depth. The values are also built and destroyed inside this call, so their destructors
  // run on the large stack too.
  platform::runWithLargeStack([&] {
    LV dims = lb(LossBuiltinConstructor{loss::Nil{}});
    LV v = ratV(1);
    // Each round wraps the previous value in one more negation, so the literal 1 ends up
    // innermost.
    for (std::size_t i = 0; i < depth; ++i) v = lb(LossBuiltinFunction{loss::Neg{}}, {im(dims), ex(v)});
    JExpr j = toJ(v);
    // Compact: the indented text of this chain would take O(depth²) bytes.
    std::string text = platform::writeJsonCompact(toJSON(j));
    std::size_t negations = 0;
    // The tag occurs once for each level. The innermost literal's tag, "RatTensor", does not
    // contain the searched text, so the count equals the depth exactly.
    for (std::size_t at = text.find("NegRatTensor"); at != std::string::npos; at = text.find("NegRatTensor", at + 1))
      ++negations;
    EXPECT_EQ(negations, depth);
    LE back = fromJExpr(j);
    std::size_t rebuilt = 0;
    // The operand is the last argument of an application, whatever comes before it. The walk ends
    // at the literal, which is not an application, and `e` points into `back` throughout.
    for (const LE* e = &back; e->asApp() != nullptr; e = &e->asApp()->args.back().expr) ++rebuilt;
    EXPECT_EQ(rebuilt, depth);
  });
}

}  // namespace
}  // namespace quorlan::test
