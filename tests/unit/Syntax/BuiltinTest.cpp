/*
 * Pins the order, the printed forms and the small helper functions of the builtin vocabulary.
 * Order is tested twice: first as the index of each alternative in its variant, then as the result
 * of comparing whole Builtin values, which rests on those indices. Printed forms come from one
 * table that pairs each value with its surface text and its constructor-style text. Moving an
 * alternative, renumbering an enumerator or rewording a form therefore fails here.
 */
#include <gtest/gtest.h>

#include "Syntax/Builtin.hpp"

namespace quorlan::syntax {
namespace {

// Converts t to the variant V and reports which alternative it landed in. V must be named by the
// caller, while T is deduced. The payload has no effect on the result, so default-built values
// serve as well as others.
template <class V, class T>
std::size_t pos(T t) {
  return V(t).index();
}

// The first block takes one member from each of the eight groups and checks the group's index in
// Builtin. The blocks after it check positions inside a group, which start again from 0.
TEST(BuiltinOrder, GroupsAndMembersKeepTheirPositions) {
  EXPECT_EQ(Builtin(Nil{}).index(), 0u);
  EXPECT_EQ(Builtin(Not{}).index(), 1u);
  EXPECT_EQ(Builtin(UnitType{}).index(), 2u);
  EXPECT_EQ(Builtin(FromVectorToList{}).index(), 3u);
  EXPECT_EQ(Builtin(TypeAnn{}).index(), 4u);
  EXPECT_EQ(Builtin(HasAdd{}).index(), 5u);
  EXPECT_EQ(Builtin(AddTC{}).index(), 6u);
  EXPECT_EQ(Builtin(NatInDomainConstraint{}).index(), 7u);

  EXPECT_EQ(pos<BuiltinType>(UnitType{}), 0u);
  EXPECT_EQ(pos<BuiltinType>(BoolType{}), 1u);
  EXPECT_EQ(pos<BuiltinType>(IndexType{}), 2u);
  EXPECT_EQ(pos<BuiltinType>(NatType{}), 3u);
  EXPECT_EQ(pos<BuiltinType>(RatType{}), 4u);
  EXPECT_EQ(pos<BuiltinType>(ListType{}), 5u);
  EXPECT_EQ(pos<BuiltinType>(VectorType{}), 6u);
  EXPECT_EQ(pos<BuiltinType>(TensorType{}), 7u);

  EXPECT_EQ(pos<BuiltinConstructor>(Nil{}), 0u);
  EXPECT_EQ(pos<BuiltinConstructor>(Cons{}), 1u);
  EXPECT_EQ(pos<BuiltinConstructor>(UnitLiteral{}), 2u);
  EXPECT_EQ(pos<BuiltinConstructor>(IndexLiteral{}), 3u);
  EXPECT_EQ(pos<BuiltinConstructor>(NatLiteral{}), 4u);
  EXPECT_EQ(pos<BuiltinConstructor>(VectorLiteral{}), 5u);
  EXPECT_EQ(pos<BuiltinConstructor>(BoolTensorLiteral{}), 6u);
  EXPECT_EQ(pos<BuiltinConstructor>(NatTensorLiteral{}), 7u);
  EXPECT_EQ(pos<BuiltinConstructor>(RatTensorLiteral{}), 8u);

  // Only chosen members are pinned here. The size of 32 makes MapList, at index 31, the last
  // alternative, so a function added or removed anywhere in the group is noticed.
  EXPECT_EQ(pos<BuiltinFunction>(Not{}), 0u);
  EXPECT_EQ(pos<BuiltinFunction>(QuantifyRatTensor{}), 4u);
  EXPECT_EQ(pos<BuiltinFunction>(CompareIndex{}), 6u);
  EXPECT_EQ(pos<BuiltinFunction>(CompareRatTensorPointwise{}), 8u);
  EXPECT_EQ(pos<BuiltinFunction>(Add{}), 11u);
  EXPECT_EQ(pos<BuiltinFunction>(Max{}), 17u);
  EXPECT_EQ(pos<BuiltinFunction>(PowRat{}), 18u);
  EXPECT_EQ(pos<BuiltinFunction>(AtTensor{}), 23u);
  EXPECT_EQ(pos<BuiltinFunction>(Iterate{}), 26u);
  EXPECT_EQ(pos<BuiltinFunction>(AtVector{}), 28u);
  EXPECT_EQ(pos<BuiltinFunction>(MapList{}), 31u);
  EXPECT_EQ(std::variant_size_v<BuiltinFunction>, 32u);

  EXPECT_EQ(pos<BuiltinCast>(FromNat{}), 0u);
  EXPECT_EQ(pos<BuiltinCast>(FromRat{}), 1u);
  EXPECT_EQ(pos<BuiltinCast>(FromVectorToList{}), 2u);
  // The domain is a payload of FromNat, and enumerators compare by their numeric values, so these
  // numbers decide how casts that differ only in domain are ordered.
  EXPECT_EQ(static_cast<int>(FromNatDomain::FromNatToNat), 0);
  EXPECT_EQ(static_cast<int>(FromNatDomain::FromNatToIndex), 1);
  EXPECT_EQ(static_cast<int>(FromNatDomain::FromNatToRat), 2);

  EXPECT_EQ(pos<DerivedFunction>(TypeAnn{}), 0u);
  EXPECT_EQ(pos<DerivedFunction>(QuantifyIndex{}), 1u);
  EXPECT_EQ(pos<DerivedFunction>(QuantifyInList{}), 2u);
  // The reduced comparison belongs to the derived functions, while its pointwise counterpart sits
  // among the builtin functions at index 8.
  EXPECT_EQ(pos<DerivedFunction>(CompareRatTensorReduced{}), 3u);

  // Counted from 1 as other passes name them: 1st, 2nd, 3rd, 15th.
  EXPECT_EQ(pos<TypeClassOp>(FromNatTC{}), 0u);
  EXPECT_EQ(pos<TypeClassOp>(FromRatTC{}), 1u);
  EXPECT_EQ(pos<TypeClassOp>(VecLiteralTC{}), 2u);
  EXPECT_EQ(pos<TypeClassOp>(CompareTC{}), 8u);
  EXPECT_EQ(pos<TypeClassOp>(QuantifierTC{}), 13u);
  // Indices count from 0, so the 15th operation is at 14, and the size of 15 confirms that it is
  // the last.
  EXPECT_EQ(pos<TypeClassOp>(TensorTypeTC{}), 14u);
  EXPECT_EQ(std::variant_size_v<TypeClassOp>, 15u);

  EXPECT_EQ(pos<TypeClass>(HasCompare{}), 0u);
  EXPECT_EQ(pos<TypeClass>(IsTensorType{}), 15u);
  EXPECT_EQ(pos<TypeClass>(ValidDatasetTensorElementType{}), 22u);

  // The array lists the operators in their expected order, so each one's numeric value must equal
  // its place: Le is 0 and Ne is 5. The ordering test below relies on Ne being greater than Le.
  const ComparisonOp ops[] = {ComparisonOp::Le, ComparisonOp::Lt, ComparisonOp::Ge,
                              ComparisonOp::Gt, ComparisonOp::Eq, ComparisonOp::Ne};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(static_cast<int>(ops[i]), i);
  EXPECT_EQ(static_cast<int>(Quantifier::Forall), 0);
  EXPECT_EQ(static_cast<int>(Quantifier::Exists), 1);
}

// Each comparison is decided at a different level. MapList is last in its group and UnitType first
// in the next, so the group must win over the member position.
TEST(BuiltinOrder, OrderingFollowsGroupThenMemberThenPayload) {
  EXPECT_LT(Builtin(MapList{}), Builtin(UnitType{}));  // function group before type group
  EXPECT_LT(Builtin(Add{AddDomain::AddNat}), Builtin(Add{AddDomain::AddRatTensor}));
  // Payloads compare as signed numbers; read as unsigned, -5 would come after 2.
  EXPECT_LT(Builtin(NatLiteral{-5}), Builtin(NatLiteral{2}));
  // Ne is the greatest operator and Le the least, so this holds only if the member position is
  // compared before the payload: CompareNat comes ahead of the pointwise form.
  EXPECT_LT(Builtin(CompareNat{ComparisonOp::Ne}), Builtin(CompareRatTensorPointwise{ComparisonOp::Le}));
  // The two tensors are built separately, so equality has to look at shape and contents rather
  // than at identity.
  EXPECT_EQ(Builtin(BoolTensorLiteral(ConstantTensor({}, true))),
            Builtin(BoolTensorLiteral(ConstantTensor({}, true))));
  EXPECT_NE(Builtin(BoolTensorLiteral(ConstantTensor({}, true))),
            Builtin(BoolTensorLiteral(ConstantTensor({}, false))));
}

// Two operations that are easy to confuse. neg gives the opposite truth value, so a <= b becomes a
// > b; flipOrder swaps the operands, so a <= b becomes b >= a. Equality and inequality are
// symmetric, so flipping leaves them alone while negating exchanges them.
TEST(ComparisonOps, NegAndFlipOrder) {
  using enum ComparisonOp;
  struct Row {
    ComparisonOp op, negated, flipped;
  };
  // There is one row per operator, and the operator's name is streamed into the message so that a
  // failing row can be told from the others.
  for (Row r : {Row{Le, Gt, Ge}, Row{Lt, Ge, Gt}, Row{Ge, Lt, Le}, Row{Gt, Le, Lt}, Row{Eq, Ne, Eq},
                Row{Ne, Eq, Ne}}) {
    EXPECT_EQ(neg(r.op), r.negated) << comparisonOpName(r.op);
    EXPECT_EQ(flipOrder(r.op), r.flipped) << comparisonOpName(r.op);
    // Negating twice must give back the start, as Le goes to Gt and then to Le again.
    EXPECT_EQ(neg(neg(r.op)), r.op);
  }
}

// The identifier is the name of a library definition and can differ from the printed form: the
// reduced Le comparison is "leRatTensorReduced" here but prints as "<=" in the table further down.
// The quantifier or operator in the payload supplies the start of the name.
TEST(DerivedFunctions, IdentifiersNameTheirStandardLibraryDefinitions) {
  using enum ComparisonOp;
  struct Row {
    DerivedFunction d;
    const char* name;
  };
  // Both quantifiers and all six operators are listed, because each payload leads to a definition
  // of its own.
  const Row rows[] = {
      {TypeAnn{}, "typeAnn"},
      {QuantifyIndex{Quantifier::Forall}, "forallIndex"},
      {QuantifyIndex{Quantifier::Exists}, "existsIndex"},
      {QuantifyInList{Quantifier::Forall}, "forallInList"},
      {QuantifyInList{Quantifier::Exists}, "existsInList"},
      {CompareRatTensorReduced{Eq}, "eqRatTensorReduced"},
      {CompareRatTensorReduced{Ne}, "neRatTensorReduced"},
      {CompareRatTensorReduced{Le}, "leRatTensorReduced"},
      {CompareRatTensorReduced{Lt}, "ltRatTensorReduced"},
      {CompareRatTensorReduced{Ge}, "geRatTensorReduced"},
      {CompareRatTensorReduced{Gt}, "gtRatTensorReduced"},
  };
  // The expected side is built by stdlibIdentifier from the bare name, so whole identifiers are
  // compared and not just their text.
  for (const auto& r : rows) EXPECT_EQ(identifierOf(r.d), stdlibIdentifier(r.name));
}

struct FormRow {
  Builtin b;
  // Expected from builtinText. It need not be unique: Neg, Sub, NegTC and SubTC all print as "-".
  const char* text;
  // Expected from showBuiltin. It names the group, the constructor and any payload, so it
  // separates rows that share a text and also serves as the failure label.
  const char* shown;
};

// Each row is checked in both forms. Group names lead the shown form, except for
// NatInDomainConstraint, which stands alone. Neg, Sub, Div, Min, Max and FromRat are written
// without a payload here but still show their domain, such as NegRatTensor.
TEST(BuiltinForms, EveryConstructorPrintsAndShows) {
  using enum ComparisonOp;
  using enum Quantifier;
  // Negative payloads are wrapped in the shown form, giving (-2) and (-1/3), while 1/2 stays bare.
  // The surface text writes 1/2 as 0.5 but keeps -1/3 as a fraction, since a third has no finite
  // decimal. Lists have a space after the comma in the text and none when shown. A pointwise
  // comparison carries a trailing dot, as in "!=.", which the reduced one lacks.
  const FormRow rows[] = {
      {Nil{}, "nil", "BuiltinConstructor Nil"},
      {Cons{}, "::", "BuiltinConstructor Cons"},
      {UnitLiteral{}, "unitLiteral", "BuiltinConstructor UnitLiteral"},
      {IndexLiteral{3}, "3", "BuiltinConstructor (IndexLiteral 3)"},
      {NatLiteral{-2}, "-2", "BuiltinConstructor (NatLiteral (-2))"},
      {VectorLiteral{}, "vectorLiteral", "BuiltinConstructor VectorLiteral"},
      {BoolTensorLiteral(ConstantTensor({}, true)), "True",
       "BuiltinConstructor (BoolTensorLiteral (ConstantTensor [] True))"},
      {BoolTensorLiteral(fromVector<bool>({2}, {true, false})), "[True, False]",
       "BuiltinConstructor (BoolTensorLiteral (Tensor [2] [True,False]))"},
      {NatTensorLiteral(fromVector<std::int64_t>({2}, {1, 2})), "[1, 2]",
       "BuiltinConstructor (NatTensorLiteral (Tensor [2] [1,2]))"},
      {RatTensorLiteral(ZeroDimTensor(mpq_class(1, 2))), "0.5",
       "BuiltinConstructor (RatTensorLiteral (ConstantTensor [] 1/2))"},
      {RatTensorLiteral(ZeroDimTensor(mpq_class(-1, 3))), "-1/3",
       "BuiltinConstructor (RatTensorLiteral (ConstantTensor [] (-1/3)))"},

      {Not{}, "not", "BuiltinFunction Not"},
      {And{}, "and", "BuiltinFunction And"},
      {Or{}, "or", "BuiltinFunction Or"},
      {Implies{}, "=>", "BuiltinFunction Implies"},
      {QuantifyRatTensor{Exists}, "exists", "BuiltinFunction (QuantifyRatTensor Exists)"},
      {If{}, "if", "BuiltinFunction If"},
      {CompareIndex{Lt}, "<", "BuiltinFunction (CompareIndex Lt)"},
      {CompareNat{Ge}, ">=", "BuiltinFunction (CompareNat Ge)"},
      {CompareRatTensorPointwise{Ne}, "!=.", "BuiltinFunction (CompareRatTensorPointwise Ne)"},
      {ReduceAndTensor{}, "reduceAnd", "BuiltinFunction ReduceAndTensor"},
      {ReduceOrTensor{}, "reduceOr", "BuiltinFunction ReduceOrTensor"},
      {Add{AddDomain::AddNat}, "+", "BuiltinFunction (Add AddNat)"},
      {Add{AddDomain::AddRatTensor}, "+", "BuiltinFunction (Add AddRatTensor)"},
      {Mul{MulDomain::MulNat}, "*", "BuiltinFunction (Mul MulNat)"},
      {Neg{}, "-", "BuiltinFunction (Neg NegRatTensor)"},
      {Sub{}, "-", "BuiltinFunction (Sub SubRatTensor)"},
      {Div{}, "/", "BuiltinFunction (Div DivRatTensor)"},
      {Min{}, "min", "BuiltinFunction (Min MinRatTensor)"},
      {Max{}, "max", "BuiltinFunction (Max MaxRatTensor)"},
      {PowRat{}, "pow", "BuiltinFunction PowRat"},
      {ReduceAddRatTensor{}, "reduceAdd", "BuiltinFunction ReduceAddRatTensor"},
      {ReduceMulRatTensor{}, "reduceMul", "BuiltinFunction ReduceMulRatTensor"},
      {ReduceMinRatTensor{}, "reduceMin", "BuiltinFunction ReduceMinRatTensor"},
      {ReduceMaxRatTensor{}, "reduceMax", "BuiltinFunction ReduceMaxRatTensor"},
      {AtTensor{}, "!", "BuiltinFunction AtTensor"},
      {StackTensor{}, "stackTensor", "BuiltinFunction StackTensor"},
      {ConstTensor{}, "constTensor", "BuiltinFunction ConstTensor"},
      {Iterate{}, "iterate", "BuiltinFunction Iterate"},
      {ForeachTensor{}, "foreach", "BuiltinFunction ForeachTensor"},
      {AtVector{}, "!", "BuiltinFunction AtVector"},
      {ForeachVector{}, "foreach", "BuiltinFunction ForeachVector"},
      {FoldList{}, "fold", "BuiltinFunction FoldList"},
      {MapList{}, "map", "BuiltinFunction MapList"},

      {UnitType{}, "Unit", "BuiltinType UnitType"},
      {BoolType{}, "Bool", "BuiltinType BoolType"},
      {IndexType{}, "Index", "BuiltinType IndexType"},
      {NatType{}, "Nat", "BuiltinType NatType"},
      {RatType{}, "Rat", "BuiltinType RatType"},
      {ListType{}, "List", "BuiltinType ListType"},
      {VectorType{}, "Vector", "BuiltinType VectorType"},
      {TensorType{}, "Tensor", "BuiltinType TensorType"},

      {FromNat{FromNatDomain::FromNatToIndex}, "fromNat", "BuiltinCast (FromNat FromNatToIndex)"},
      {FromRat{}, "fromRat", "BuiltinCast (FromRat FromRatToRat)"},
      {FromVectorToList{}, "fromVectorToList", "BuiltinCast FromVectorToList"},

      {TypeAnn{}, "typeAnn", "DerivedFunction TypeAnn"},
      {QuantifyIndex{Forall}, "forallIndex", "DerivedFunction (QuantifyIndex Forall)"},
      {QuantifyInList{Exists}, "existsInList", "DerivedFunction (QuantifyInList Exists)"},
      {CompareRatTensorReduced{Le}, "<=", "DerivedFunction (CompareRatTensorReduced Le)"},

      {HasCompare{Le}, "HasCompare(<=)", "TypeClass (HasCompare Le)"},
      {HasQuantifier{Forall}, "HasQuantifier(forall)", "TypeClass (HasQuantifier Forall)"},
      {HasAdd{}, "HasAdd", "TypeClass HasAdd"},
      {HasSub{}, "HasSub", "TypeClass HasSub"},
      {HasMul{}, "HasMul", "TypeClass HasMul"},
      {HasDiv{}, "HasDiv", "TypeClass HasDiv"},
      {HasNeg{}, "HasNeg", "TypeClass HasNeg"},
      {HasMap{}, "HasMap", "TypeClass HasMap"},
      {HasFold{}, "HasFold", "TypeClass HasFold"},
      {HasAt{}, "HasAt", "TypeClass HasAt"},
      {HasForeach{}, "HasForeach", "TypeClass HasForeach"},
      {HasNatLits{}, "HasNatLits", "TypeClass HasNatLits"},
      {HasRatLits{}, "HasRatLits", "TypeClass HasRatLits"},
      {HasVecLits{}, "HasVecLits", "TypeClass HasVecLits"},
      {HasQuantifierIn{Exists}, "HasQuantifierIn(exists)", "TypeClass (HasQuantifierIn Exists)"},
      {IsTensorType{}, "IsTensorType", "TypeClass IsTensorType"},
      {ValidParameterType{ParameterSort::Inferable}, "ValidParameterType(inferable)",
       "TypeClass (ValidParameterType Inferable)"},
      {ValidPropertyType{}, "ValidPropertyType", "TypeClass ValidPropertyType"},
      {ValidNetworkType{}, "ValidNetworkType", "TypeClass ValidNetworkType"},
      {ValidNetworkTensorType{}, "ValidNetworkTensorType", "TypeClass ValidNetworkTensorType"},
      {ValidDatasetType{}, "ValidDatasetType", "TypeClass ValidDatasetType"},
      {ValidDatasetListElementType{}, "ValidDatasetListElementType", "TypeClass ValidDatasetListElementType"},
      {ValidDatasetTensorElementType{}, "ValidDatasetTensorElementType",
       "TypeClass ValidDatasetTensorElementType"},

      {FromNatTC{}, "fromNatTC", "TypeClassOp FromNatTC"},
      {FromRatTC{}, "fromRatTC", "TypeClassOp FromRatTC"},
      {VecLiteralTC{}, "vecLiteralTC", "TypeClassOp VecLiteralTC"},
      {NegTC{}, "-", "TypeClassOp NegTC"},
      {AddTC{}, "+", "TypeClassOp AddTC"},
      {SubTC{}, "-", "TypeClassOp SubTC"},
      {MulTC{}, "*", "TypeClassOp MulTC"},
      {DivTC{}, "/", "TypeClassOp DivTC"},
      {CompareTC{Eq}, "==", "TypeClassOp (CompareTC Eq)"},
      {AtTC{}, "!", "TypeClassOp AtTC"},
      {MapTC{}, "map", "TypeClassOp MapTC"},
      {FoldTC{}, "fold", "TypeClassOp FoldTC"},
      {ForeachTC{}, "foreach", "TypeClassOp ForeachTC"},
      {QuantifierTC{Forall}, "forall", "TypeClassOp (QuantifierTC Forall)"},
      {TensorTypeTC{}, "Tensor", "TypeClassOp TensorTypeTC"},

      {NatInDomainConstraint{}, "natInDomainConstraint", "NatInDomainConstraint"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports every row that differs.
  for (const auto& r : rows) {
    EXPECT_EQ(builtinText(r.b), r.text) << r.shown;
    EXPECT_EQ(showBuiltin(r.b), r.shown);
  }
  // A precedence of 11 asks for the form used inside another constructor's argument, which adds
  // the outer parentheses.
  EXPECT_EQ(showBuiltin(Builtin(Not{}), 11), "(BuiltinFunction Not)");
}

// The domain text is the short element type, so both the Nat domain and the tensor domains lose
// the rest of their names: MulRatTensor gives just "Rat". Input positions are printed as stored,
// counting from 0.
TEST(BuiltinForms, SmallVocabularyTexts) {
  EXPECT_EQ(quantifierText(Quantifier::Forall), "forall");
  EXPECT_EQ(domainText(AddDomain::AddNat), "Nat");
  EXPECT_EQ(domainText(MulDomain::MulRatTensor), "Rat");
  EXPECT_EQ(domainText(NegDomain::NegRatTensor), "Rat");
  EXPECT_EQ(functionPositionText(FunctionInput{"f", 0}), "(input 0 of f)");
  EXPECT_EQ(functionPositionText(FunctionOutput{"f"}), "(output of f)");
  // The shown form quotes the function name, unlike the readable form above, and 11 again adds
  // parentheses.
  EXPECT_EQ(showFunctionPosition(FunctionInput{"f", 2}, 11), "(FunctionInput \"f\" 2)");
}

}  // namespace
}  // namespace quorlan::syntax
