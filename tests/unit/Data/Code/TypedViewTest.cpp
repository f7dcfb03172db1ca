// Typed views of values: each reader on each of its forms, the order in which forms are tried,
// round trips through the builders, and the developer errors for values that fit no form.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/TypedView.hpp"
#include "Platform/Exceptions.hpp"

namespace quorlan::test {
namespace {

namespace s = syntax;
using SV = Value<Builtin>;

SV bv(std::int64_t level, Spine<Builtin> spine = {}) { return SV::VBoundVar(Lv(level), std::move(spine)); }
SV fv(const std::string& name, Spine<Builtin> spine = {}) { return SV::VFreeVar(s::userIdentifier(name), std::move(spine)); }
// Applies a builtin type to its arguments without checking their number, which lets the tests
// below build ill-formed types as well.
SV type(s::BuiltinType t, Spine<Builtin> args = {}) { return SV::VBuiltin(Builtin{t}, std::move(args)); }
Arg<SV> ex(SV v) { return s::explicitArg(std::move(v)); }
Arg<SV> im(SV v) { return s::implicit1(std::move(v)); }

// Variables at different levels stand in for operands. Because they differ, a reader or builder
// that swapped two fields would change the shown value and fail the round trip.
const SV x = bv(1);
const SV y = bv(2);
const Arg<SV> d = im(bv(0));

// The identity function on naturals. Its body is index 0, the lambda's own binder, so the closure
// needs nothing from its environment and an empty one is enough.
SV lam() {
  return SV::VLam(ValueBinder<Builtin>{noProvenance, s::mkDefaultBinderDisplayForm("i"), s::Explicit, s::Relevant,
                                       type(s::NatType{})},
                  Closure<Builtin>{emptyBoundEnv<Builtin>(), Expr<Builtin>::BoundVar(noProvenance, Ix(0))});
}

// The lambda is a temporary that dies at the end of the statement, so the binder has to be
// returned by value. The same holds for the closure below.
ValueBinder<Builtin> lamBinder() { return lam().asVLam()->binder; }
Closure<Builtin> lamClosure() { return lam().asVLam()->closure; }

TensorOp2Args<SV> op2() { return TensorOp2Args<SV>{d, x, y}; }
// The implicit type is Bool here even where the conditional is read as a rational tensor, a
// natural, an index or dimensions. Those readers accept it, so they do not use this argument to
// choose the form.
IfArgs<SV> ifArgs() { return IfArgs<SV>{im(type(s::BoolType{})), bv(3), x, y}; }

// The message of the developer error `f` raises, laid out as text.
std::string errorOf(const std::function<void()>& f) {
  // Only a developer error is turned into text. Another exception passes through and fails the
  // calling test, and a call that returns normally gives a marker that matches none of the
  // expected messages.
  try {
    f();
  } catch (const platform::DeveloperError& e) {
    return platform::layoutAsText(e.doc());
  }
  return "(no error)";
}

// Searching backwards from position 0 can only match at the very start, so a later occurrence of
// the prefix does not count.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// One row of the tables below: a value and the position its view must have in the variant. The
// order of the variant's alternatives is thereby fixed by these tests.
struct Form {
  std::string name;
  SV value;
  std::size_t index;  // the view's alternative
};

TEST(TypedViews, RationalTensorForms) {
  // The rows follow the order of the view's alternatives. A bound variable without arguments is a
  // tensor variable, while a free variable counts as a network only with an argument.
  const std::vector<Form> forms{
      {"literal", IRatTensor<SV>(s::fromVector<mpq_class>({2}, {1, 2})), 0},
      {"neg", accessNegRatTensor<SV>().mkExpr({d, x}), 1},
      {"add", accessAddRatTensor<SV>().mkExpr(op2()), 2},
      {"sub", accessSubRatTensor<SV>().mkExpr(op2()), 3},
      {"mul", accessMulRatTensor<SV>().mkExpr(op2()), 4},
      {"div", accessDivRatTensor<SV>().mkExpr(op2()), 5},
      {"min", accessMinRatTensor<SV>().mkExpr(op2()), 6},
      {"max", accessMaxRatTensor<SV>().mkExpr(op2()), 7},
      {"reduce add", accessReduceAddRat<SV>().mkExpr(op2()), 8},
      {"reduce mul", accessReduceMulRat<SV>().mkExpr(op2()), 9},
      {"reduce min", accessReduceMinRat<SV>().mkExpr(op2()), 10},
      {"reduce max", accessReduceMaxRat<SV>().mkExpr(op2()), 11},
      {"if", accessIf<SV>().mkExpr(ifArgs()), 12},
      {"variable", bv(4), 13},
      {"network", fv("net", {ex(x)}), 14},
      {"constant", accessConstTensor<SV>().mkExpr({im(type(s::RatType{})), x, y}), 15},
      {"stack", accessStackTensor<SV>().mkExpr({im(type(s::RatType{})), INatLiteral<SV>(2), d, {x, y}}), 16},
      {"at", accessAtTensor<SV>().mkExpr({d, d, d, x, IIndexLiteral<SV>(0)}), 17},
      {"foreach", accessForeachTensor<SV>().mkExpr({d, INatLiteral<SV>(2), d, lam()}), 18},
  };
  for (const Form& f : forms) {
    RatTensorValue view = toRatTensorValue(f.value);
    EXPECT_EQ(view.index(), f.index) << f.name;
    // The index shows only which form was chosen. Building the value again and comparing the shown
    // text also catches fields that were lost or swapped.
    EXPECT_EQ(showValue(fromRatTensorValue(view)), showValue(f.value)) << f.name;
  }
  // The network's argument is the spine element's value.
  auto net = std::get<VNetworkApp>(toRatTensorValue(fv("net", {ex(x)})));
  EXPECT_EQ(net.network, s::userIdentifier("net"));
  EXPECT_EQ(showValue(net.arg), showValue(x));
}

TEST(TypedViews, BooleanForms) {
  // Comparisons and the quantifier carry their operator in the first field. The four comparisons
  // use different operators, so an operator that was lost or fixed on the way would show up in the
  // round trip.
  const std::vector<Form> forms{
      {"literal", IBoolLiteral<SV>(true), 0},
      {"not", accessNotTensor<SV>().mkExpr({d, x}), 1},
      {"and", accessAndTensor<SV>().mkExpr(op2()), 2},
      {"or", accessOrTensor<SV>().mkExpr(op2()), 3},
      {"compare index", accessCompareIndex<SV>().mkExpr({ComparisonOp::Lt, {d, d, x, y}}), 4},
      {"compare nat", accessCompareNat<SV>().mkExpr({ComparisonOp::Le, {x, y}}), 5},
      {"compare pointwise", accessCompareRatTensorPointwise<SV>().mkExpr({ComparisonOp::Gt, op2()}), 6},
      {"compare reduced", accessCompareRatTensorReduced<SV>().mkExpr({ComparisonOp::Ne, op2()}), 7},
      {"reduce and", accessReduceAnd<SV>().mkExpr(op2()), 8},
      {"reduce or", accessReduceOr<SV>().mkExpr(op2()), 9},
      {"quantify", accessQuantifyRatTensor<SV>().mkExpr({Quantifier::Forall, d, lam()}), 10},
      {"if", accessIf<SV>().mkExpr(ifArgs()), 11},
      {"at", accessAtTensor<SV>().mkExpr({d, d, d, x, IIndexLiteral<SV>(1)}), 12},
  };
  for (const Form& f : forms) {
    BoolValue view = toBoolValue(f.value);
    EXPECT_EQ(view.index(), f.index) << f.name;
    EXPECT_EQ(showValue(fromBoolValue(view)), showValue(f.value)) << f.name;
  }
  EXPECT_EQ(std::get<VBoolLiteral>(toBoolValue(IBoolLiteral<SV>(false))).value, false);
  // This relies on the reduced comparison being row 7 of the table above. A row added before it
  // would make std::get throw because the view holds another alternative.
  EXPECT_EQ(std::get<VCompareRatTensorReduced>(toBoolValue(forms[7].value)).op, ComparisonOp::Ne);
}

TEST(TypedViews, BooleanTensorForms) {
  SV literal = IBoolTensorLiteral<SV>(s::fromVector<bool>({2}, {true, false}));
  // The declared size agrees with the number of elements: one for the stack and two for the vector
  // literal.
  SV stack = accessStackTensor<SV>().mkExpr({im(type(s::BoolType{})), INatLiteral<SV>(1), d, {x}});
  SV vec = accessVecLit<SV>().mkExpr({im(type(s::BoolType{})), INatLiteral<SV>(2), {x, y}});
  // This reader returns an optional, unlike the readers that stop with a developer error, so the
  // presence of a view is asserted before it is used.
  for (const auto& [value, index] : std::vector<std::pair<SV, std::size_t>>{{literal, 0}, {stack, 1}, {vec, 2}}) {
    std::optional<BoolTensorValue> view = toBoolTensorValue(value);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->index(), index);
    EXPECT_EQ(showValue(fromBoolTensorValue(*view)), showValue(value));
  }
  // A boolean literal of any shape is a tensor literal; other values give nothing, without error.
  EXPECT_TRUE(toBoolTensorValue(IBoolLiteral<SV>(true)));
  EXPECT_FALSE(toBoolTensorValue(x));
  // A conjunction has a form in the boolean reader but none here, so the caller gets an empty
  // result and can try something else.
  EXPECT_FALSE(toBoolTensorValue(accessAndTensor<SV>().mkExpr(op2())));
}

TEST(TypedViews, NaturalIndexAndDimensionForms) {
  // A bound variable keeps its arguments in the view, which the round trip of the second row
  // checks. The natural parameter in the last row is a free variable without arguments.
  const std::vector<Form> nats{
      {"literal", INatLiteral<SV>(5), 0},
      {"bound variable", bv(2, {ex(x)}), 1},
      {"if", accessIf<SV>().mkExpr(ifArgs()), 2},
      {"add", accessAddNat<SV>().mkExpr({x, y}), 3},
      {"mul", accessMulNat<SV>().mkExpr({x, y}), 4},
      {"parameter", fv("n"), 5},
  };
  for (const Form& f : nats) {
    NatValue view = toNatValue(f.value);
    EXPECT_EQ(view.index(), f.index) << f.name;
    EXPECT_EQ(showValue(fromNatValue(view)), showValue(f.value)) << f.name;
  }

  EXPECT_EQ(std::get<VIndexLiteral>(toIndexValue(IIndexLiteral<SV>(3))).value, 3);
  // The argument of the bound variable has to survive in the view; a reader that kept only the
  // level would lose it.
  EXPECT_EQ(std::get<VIndexBoundVar>(toIndexValue(bv(4, {ex(x)}))).spine.size(), 1u);
  EXPECT_EQ(toIndexValue(accessIf<SV>().mkExpr(ifArgs())).index(), 2u);

  Arg<SV> nat = im(type(s::NatType{}));
  EXPECT_EQ(toDimensionsValue(INil<SV>(nat)).index(), 0u);
  // One step of reading takes off one cell. The tail is returned as a value and is not read
  // further, so a variable in that place is accepted.
  auto cons = std::get<VDimsCons>(toDimensionsValue(ICons<SV>(nat, INatLiteral<SV>(2), x)));
  EXPECT_EQ(showValue(cons.head), showValue(INatLiteral<SV>(2)));
  EXPECT_EQ(showValue(cons.tail), showValue(x));
  EXPECT_EQ(std::get<VDimsBoundVar>(toDimensionsValue(bv(1, {ex(y)}))).level.unLv, 1);
  EXPECT_EQ(toDimensionsValue(accessIf<SV>().mkExpr(ifArgs())).index(), 3u);
}

TEST(TypedViews, TypeForms) {
  SV size = INatLiteral<SV>(3);
  SV dims = mkDims<SV>({2});
  SV nat = type(s::NatType{});
  // Several rows build their value with fromTypeValue, so for them the table shows only that the
  // builder and the reader agree. The spines that the builder makes are checked separately below.
  const std::vector<Form> forms{
      {"unit", type(s::UnitType{}), 0},
      {"bool", type(s::BoolType{}), 1},
      {"index", fromTypeValue(VIndexType{size}), 2},
      {"nat", nat, 3},
      {"rat", type(s::RatType{}), 4},
      {"bool tensor", fromTypeValue(VBoolTensorType{dims}), 5},
      {"nat tensor", fromTypeValue(VNatTensorType{dims}), 6},
      {"rat tensor", fromTypeValue(VRatTensorType{dims}), 7},
      {"index tensor", fromTypeValue(VIndexTensorType{size, dims}), 8},
      {"list", fromTypeValue(VListType{nat}), 9},
      {"vector", fromTypeValue(VVectorType{nat, size}), 10},
      {"pi", SV::VPi(lamBinder(),
                     lamClosure()),
       11},
      {"bound variable", bv(0, {ex(x)}), 12},
  };
  for (const Form& f : forms) {
    TypeValue view = toTypeValue(f.value);
    EXPECT_EQ(view.index(), f.index) << f.name;
    EXPECT_EQ(showValue(fromTypeValue(view)), showValue(f.value)) << f.name;
  }

  // Element types relevant, sizes and dimensions irrelevant, all explicit without provenance.
  SV vectorType = fromTypeValue(VVectorType{nat, size});
  const Spine<Builtin>& vector = vectorType.asVBuiltin()->spine;
  ASSERT_EQ(vector.size(), 2u);
  // The vector's spine is the element type followed by the size. A builder that gave both the same
  // relevance would pass the round trips above only if the shown text left relevance out, so it is
  // checked directly.
  EXPECT_EQ(vector[0].relevance, s::Relevant);
  EXPECT_EQ(vector[1].relevance, s::Irrelevant);
  EXPECT_EQ(vector[1].visibility, s::Explicit);
  EXPECT_TRUE(vector[1].provenance.isEmpty());
  SV indexTensorType = fromTypeValue(VIndexTensorType{size, dims});
  const Spine<Builtin>& indexTensor = indexTensorType.asVBuiltin()->spine;
  // An index tensor type is a tensor type whose element type is itself an index type. The size
  // therefore sits one level deeper than the dimensions, inside the first argument.
  EXPECT_EQ(showValue(indexTensor[0].expr), showValue(fromTypeValue(VIndexType{size})));
  EXPECT_EQ(indexTensor[1].relevance, s::Irrelevant);

  // An index tensor type reads back with its size and dimensions.
  auto it = std::get<VIndexTensorType>(toTypeValue(type(s::TensorType{}, {ex(type(s::IndexType{}, {ex(size)})), ex(dims)})));
  // The value read here was put together by hand and not by the builder, so a mistake made in the
  // same way by builder and reader would be noticed.
  EXPECT_EQ(showValue(it.size), showValue(size));
  EXPECT_EQ(showValue(it.dims), showValue(dims));
}

TEST(TypedViews, RoundTripsThroughTheBuilders) {
  NatValue param = toNatValue(fromNatValue(VNatParameter{s::userIdentifier("p")}));
  ASSERT_TRUE(std::holds_alternative<VNatParameter>(param));
  EXPECT_EQ(std::get<VNatParameter>(param).parameter, s::userIdentifier("p"));

  // The dimensions are a variable and not a list, which shows that the type's reader passes them
  // on without reading them as dimensions.
  SV dims = bv(5);
  TypeValue t = toTypeValue(fromTypeValue(VNatTensorType{dims}));
  ASSERT_TRUE(std::holds_alternative<VNatTensorType>(t));
  EXPECT_EQ(showValue(std::get<VNatTensorType>(t).dims), showValue(dims));

  RatTensorValue var = toRatTensorValue(fromRatTensorValue(VRatTensorVar{Lv(7)}));
  EXPECT_EQ(std::get<VRatTensorVar>(var).level.unLv, 7);

  // The view holds the binder and the closure as separate fields, while the builtin takes one
  // lambda as its argument. Building joins the two and reading splits them again.
  BoolValue quantified = toBoolValue(fromBoolValue(
      VQuantifyRatTensor{Quantifier::Exists, d, lamBinder(),
                         lamClosure()}));
  EXPECT_EQ(std::get<VQuantifyRatTensor>(quantified).quantifier, Quantifier::Exists);
}

TEST(TypedViews, FormsAreTriedInOrder) {
  // A free variable applied to two arguments is no network application; applied to none it is a
  // natural parameter but no rational tensor.
  EXPECT_TRUE(startsWith(errorOf([] { toRatTensorValue(fv("f", {ex(x), ex(y)})); }), "ill-typed RatTensor expression:\n"));
  // The same free variable without arguments is a natural parameter here and an error in the next
  // check, so the meaning of such a variable depends on the reader that is called.
  EXPECT_TRUE(std::holds_alternative<VNatParameter>(toNatValue(fv("f"))));
  EXPECT_TRUE(startsWith(errorOf([] { toRatTensorValue(fv("f")); }), "ill-typed RatTensor expression:\n"));

  // An applied bound variable is no rational tensor variable.
  EXPECT_TRUE(startsWith(errorOf([] { toRatTensorValue(bv(0, {ex(x)})); }), "ill-typed RatTensor expression:\n"));

  // Lists of anything but naturals are no dimensions.
  Arg<SV> boolType = im(type(s::BoolType{}));
  // The implicit element type decides: a nil and a cons over Bool have the right structure and are
  // refused all the same.
  EXPECT_TRUE(startsWith(errorOf([&] { toDimensionsValue(INil<SV>(boolType)); }), "ill-typed Dimensions expression\n"));
  EXPECT_TRUE(startsWith(errorOf([&] { toDimensionsValue(ICons<SV>(boolType, x, y)); }),
                         "ill-typed Dimensions expression\n"));

  // A quantifier whose body is not a lambda yet.
  EXPECT_TRUE(startsWith(errorOf([] { toBoolValue(accessQuantifyRatTensor<SV>().mkExpr({Quantifier::Forall, d, x})); }),
                         "ill-typed Bool expression:\n"));

  // A boolean literal of a non-empty shape, or dense, is no boolean.
  EXPECT_TRUE(startsWith(errorOf([] { toBoolValue(IBoolTensorLiteral<SV>(s::ConstantTensor(s::TensorShape{1}, true))); }),
                         "ill-typed Bool expression:\n"));
  EXPECT_TRUE(startsWith(errorOf([] { toBoolValue(IBoolTensorLiteral<SV>(s::Tensor<bool>::denseUnchecked({}, {true}))); }),
                         "ill-typed Bool expression:\n"));
}

TEST(TypedViews, IllTypedValuesStopWithTheirMessage) {
  // A lambda fits no form of the six readers, so this one value is enough to bring out the error
  // of each of them.
  SV lambda = lam();
  struct Case {
    std::string name;
    // The read is stored as a function and runs later inside errorOf, where its exception can be
    // caught.
    std::function<void()> read;
    std::string message;
  };
  // The rows after the first six each break one rule of the types: a list as the element type of a
  // tensor, missing dimensions, a missing size, and an argument given to a type that takes none.
  const std::vector<Case> cases{
      {"dimensions", [&] { toDimensionsValue(lambda); }, "ill-typed Dimensions expression"},
      {"rational tensor", [&] { toRatTensorValue(lambda); }, "ill-typed RatTensor expression:"},
      {"boolean", [&] { toBoolValue(lambda); }, "ill-typed Bool expression:"},
      {"natural", [&] { toNatValue(lambda); }, "ill-typed Nat expression:"},
      {"index", [&] { toIndexValue(lambda); }, "ill-typed index expression"},
      {"type", [&] { toTypeValue(lambda); }, "ill-typed type"},
      {"tensor of lists", [&] { toTypeValue(type(s::TensorType{}, {ex(type(s::ListType{}, {ex(x)})), ex(y)})); },
       "ill-typed type"},
      {"tensor with one argument", [&] { toTypeValue(type(s::TensorType{}, {ex(type(s::BoolType{}))})); },
       "ill-typed type"},
      {"index type without size", [&] { toTypeValue(type(s::IndexType{})); }, "ill-typed type"},
      {"nat type applied", [&] { toTypeValue(type(s::NatType{}, {ex(x)})); }, "ill-typed type"},
  };
  for (const Case& c : cases) {
    // The message must be the whole first line, which is why the newline is part of the prefix.
    // Some messages end in a colon and others do not, and the rows keep that difference.
    std::string text = errorOf(c.read);
    EXPECT_TRUE(startsWith(text, c.message + "\n")) << c.name << ": " << text;
  }
  // The index reader shows the value in its debug display.
  EXPECT_EQ(errorOf([&] { toIndexValue(lambda); }), "ill-typed index expression\n" + showValue(lambda));

  // An ill-typed element type stops with the error of reading the element type, shown in the
  // internal syntax.
  SV badElement = type(s::TensorType{}, {ex(fv("notAType")), ex(y)});
  // A bound variable would be accepted as a type, but a free one is not. Only the element type
  // appears after the message, without the tensor type around it.
  std::string text = errorOf([&] { toTypeValue(badElement); });
  EXPECT_EQ(text, "ill-typed type\nnotAType") << text;
}

}  // namespace
}  // namespace quorlan::test

namespace quorlan::elimtwotest {
namespace {

namespace s = syntax;
using SV = Value<Builtin>;

SV var(std::int64_t level) { return SV::VBoundVar(Lv(level), {}); }
Arg<SV> implicitVar() { return s::implicit1(var(0)); }
// The implicit argument is level 0 and the operands are levels 1 and 2, an open value that fits
// each operation taking two tensors.
TensorOp2Args<SV> binary() { return TensorOp2Args<SV>{implicitVar(), var(1), var(2)}; }

SV lambda() {
  return SV::VLam(ValueBinder<Builtin>{noProvenance, s::mkDefaultBinderDisplayForm("i"), s::Explicit, s::Relevant,
                                       SV::VBuiltin(Builtin{s::BuiltinType{s::NatType{}}}, {})},
                  Closure<Builtin>{emptyBoundEnv<Builtin>(), Expr<Builtin>::BoundVar(noProvenance, Ix(0))});
}

// The accessors behind the rational-tensor and boolean readers' builtin forms. The readers try only
// the form of a value's builtin, which gives the first fit only if no value fits two accessors.
using Fits = std::function<bool(const SV&)>;
// Hides the record type of an accessor, so that accessors of different records can be kept in one
// vector. The accessor is captured by reference, so it has to outlive the returned function.
template <class R>
Fits fits(const Accessor<SV, R>& a) {
  return [&a](const SV& v) { return a.getExpr(v).has_value(); };
}

// The accessors of both readers are in one list, with the conditional and the element access,
// which both readers share, listed once. There are 27 entries, and the loop in the test below
// depends on that number.
std::vector<Fits> readerAccessors() {
  return {fits(accessRatTensorLiteral<SV>()), fits(accessNegRatTensor<SV>()), fits(accessAddRatTensor<SV>()),
          fits(accessSubRatTensor<SV>()), fits(accessMulRatTensor<SV>()), fits(accessDivRatTensor<SV>()),
          fits(accessMinRatTensor<SV>()), fits(accessMaxRatTensor<SV>()), fits(accessReduceAddRat<SV>()),
          fits(accessReduceMulRat<SV>()), fits(accessReduceMinRat<SV>()), fits(accessReduceMaxRat<SV>()),
          fits(accessIf<SV>()), fits(accessConstTensor<SV>()), fits(accessStackTensor<SV>()),
          fits(accessAtTensor<SV>()), fits(accessForeachTensor<SV>()), fits(accessAndTensor<SV>()),
          fits(accessOrTensor<SV>()), fits(accessNotTensor<SV>()), fits(accessCompareRatTensorPointwise<SV>()),
          fits(accessCompareRatTensorReduced<SV>()), fits(accessCompareNat<SV>()), fits(accessCompareIndex<SV>()),
          fits(accessQuantifyRatTensor<SV>()), fits(accessReduceAnd<SV>()), fits(accessReduceOr<SV>())};
}

TEST(TypedViewDispatch, EveryFormFitsExactlyOneAccessor) {
  // A value of each form, in every domain the arithmetic builtins have.
  const std::vector<SV> values{
      IRatTensor<SV>(s::fromVector<mpq_class>({2}, {1, 2})),
      accessNegRatTensor<SV>().mkExpr({implicitVar(), var(1)}),
      accessAddRatTensor<SV>().mkExpr(binary()),
      accessSubRatTensor<SV>().mkExpr(binary()),
      accessMulRatTensor<SV>().mkExpr(binary()),
      accessDivRatTensor<SV>().mkExpr(binary()),
      accessMinRatTensor<SV>().mkExpr(binary()),
      accessMaxRatTensor<SV>().mkExpr(binary()),
      accessReduceAddRat<SV>().mkExpr(binary()),
      accessReduceMulRat<SV>().mkExpr(binary()),
      accessReduceMinRat<SV>().mkExpr(binary()),
      accessReduceMaxRat<SV>().mkExpr(binary()),
      accessIf<SV>().mkExpr({implicitVar(), var(3), var(1), var(2)}),
      accessConstTensor<SV>().mkExpr({implicitVar(), var(1), var(2)}),
      accessStackTensor<SV>().mkExpr({implicitVar(), INatLiteral<SV>(2), implicitVar(), {var(1), var(2)}}),
      accessAtTensor<SV>().mkExpr({implicitVar(), implicitVar(), implicitVar(), var(1), IIndexLiteral<SV>(0)}),
      accessForeachTensor<SV>().mkExpr({implicitVar(), INatLiteral<SV>(2), implicitVar(), lambda()}),
      accessAndTensor<SV>().mkExpr(binary()),
      accessOrTensor<SV>().mkExpr(binary()),
      accessNotTensor<SV>().mkExpr({implicitVar(), var(1)}),
      accessCompareRatTensorPointwise<SV>().mkExpr({ComparisonOp::Gt, binary()}),
      accessCompareRatTensorReduced<SV>().mkExpr({ComparisonOp::Ne, binary()}),
      accessCompareNat<SV>().mkExpr({ComparisonOp::Le, {var(1), var(2)}}),
      accessCompareIndex<SV>().mkExpr({ComparisonOp::Lt, {implicitVar(), implicitVar(), var(1), var(2)}}),
      accessQuantifyRatTensor<SV>().mkExpr({Quantifier::Forall, implicitVar(), lambda()}),
      accessReduceAnd<SV>().mkExpr(binary()),
      accessReduceOr<SV>().mkExpr(binary()),
      // The same arithmetic operations on naturals fit none of the rational forms.
      accessAddNat<SV>().mkExpr({var(1), var(2)}),
      accessMulNat<SV>().mkExpr({var(1), var(2)}),
  };
  const std::vector<Fits> accessors = readerAccessors();
  // The first 27 values must fit exactly one of the 27 accessors, and the last two, the operations
  // on naturals, must fit none. A new accessor therefore needs a new value placed before those
  // last two, or the expected counts shift.
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::size_t fitting = 0;
    // Only the number of fitting accessors is counted, not which one fits. The tables of forms
    // above check that the right form is chosen.
    for (const Fits& f : accessors) fitting += f(values[i]) ? 1 : 0;
    EXPECT_EQ(fitting, i < accessors.size() ? 1u : 0u) << showValue(values[i]);
  }
}

TEST(TypedViewDispatch, ABuiltinWithAWrongSpineIsIllTyped) {
  // The form's builtin with a spine its record does not read: no other form is taken instead.
  auto message = [](const std::function<void()>& read) -> std::string {
    try {
      read();
    } catch (const platform::DeveloperError& e) {
      return platform::layoutAsText(e.doc());
    }
    return "(no error)";
  };
  // The builtin is right but has one explicit argument, where the record needs the implicit
  // dimensions and two operands.
  SV addOne = SV::VBuiltin(Builtin{s::BuiltinFunction{s::Add{s::AddDomain::AddRatTensor}}}, {s::explicitArg(var(1))});
  SV andOne = SV::VBuiltin(Builtin{s::BuiltinFunction{s::And{}}}, {s::explicitArg(var(1))});
  // This value is well formed in itself; only its domain is wrong. It shows that the readers check
  // the domain of an addition and not just that it is one.
  SV addNat = accessAddNat<SV>().mkExpr({var(1), var(2)});
  // The result 0 means that the text starts with the message; without a match there, rfind returns
  // npos and the check fails.
  EXPECT_EQ(message([&] { toRatTensorValue(addOne); }).rfind("ill-typed RatTensor expression:\n", 0), 0u);
  EXPECT_EQ(message([&] { toRatTensorValue(addNat); }).rfind("ill-typed RatTensor expression:\n", 0), 0u);
  EXPECT_EQ(message([&] { toBoolValue(andOne); }).rfind("ill-typed Bool expression:\n", 0), 0u);
  EXPECT_EQ(message([&] { toBoolValue(addNat); }).rfind("ill-typed Bool expression:\n", 0), 0u);
}

}  // namespace
}  // namespace quorlan::elimtwotest
