/*
 * Represents a builtin as a small value that can be copied, compared and taken apart with
 * std::visit or std::get_if. Most structs are empty tags whose type is the whole message; the rest
 * carry an enum, an integer or a shared tensor. The tags are gathered into group variants and
 * those into Builtin, so a comparison looks at the group position first, then the position within
 * the group, then the payload. Reordering alternatives therefore changes both the indices and the
 * sort order. The functions declared at the end turn a whole Builtin, or a single group, into
 * text.
 */
#pragma once
// The standard builtin enumeration: eight groups, each a variant whose
// alternative index is the constructor position.

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>

#include "Syntax/Enums.hpp"
#include "Syntax/Name.hpp"
#include "Syntax/Rational.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::syntax {

// ---- BuiltinType ------------------------------------------------------------
struct UnitType {
  // Defaulting the three-way comparison also declares a matching ==. With no fields, two values of
  // a tag always compare equal, so inside the variant the alternative index alone decides the
  // result.
  auto operator<=>(const UnitType&) const = default;
};
struct BoolType {
  auto operator<=>(const BoolType&) const = default;
};
struct IndexType {
  auto operator<=>(const IndexType&) const = default;
};
struct NatType {
  auto operator<=>(const NatType&) const = default;
};
struct RatType {
  auto operator<=>(const RatType&) const = default;
};
struct ListType {
  auto operator<=>(const ListType&) const = default;
};
struct VectorType {
  auto operator<=>(const VectorType&) const = default;
};
struct TensorType {
  auto operator<=>(const TensorType&) const = default;
};
using BuiltinType = std::variant<UnitType, BoolType, IndexType, NatType, RatType, ListType, VectorType, TensorType>;

// ---- BuiltinConstructor -----------------------------------------------------
struct Nil {
  // As the first alternative of the first group, this is what a default-constructed Builtin holds.
  auto operator<=>(const Nil&) const = default;
};
struct Cons {
  auto operator<=>(const Cons&) const = default;
};
struct UnitLiteral {
  auto operator<=>(const UnitLiteral&) const = default;
};
// Shares its representation with NatLiteral but stays a separate type, so IndexLiteral{3} and
// NatLiteral{3} are different builtins: the alternative index (3 against 4) settles the comparison
// before the values are looked at.
struct IndexLiteral {
  std::int64_t value = 0;
  auto operator<=>(const IndexLiteral&) const = default;
};
struct NatLiteral {
  std::int64_t value = 0;
  auto operator<=>(const NatLiteral&) const = default;
};
// Carries neither elements nor a length, unlike the tensor literals, so two of these are always
// equal and whoever uses one has to keep the elements elsewhere.
struct VectorLiteral {
  auto operator<=>(const VectorLiteral&) const = default;
};

// Tensor literals share their tensor, so a builtin copies in O(1).
template <class E>
struct TensorLiteralOf {
  // Set by both constructors, so a newly built literal never holds null. Moving from a literal
  // empties this pointer, after which value() must not be called on it. The tensor is const
  // because several copies may point at it.
  std::shared_ptr<const Tensor<E>> tensor;

  // The default is a zero-dimensional tensor holding E{}: false for bool, 0 for the numeric
  // element types. It allocates, so that value() works without a null check.
  TensorLiteralOf() : tensor(std::make_shared<const Tensor<E>>(ZeroDimTensor(E{}))) {}
  // Explicit, so a tensor does not turn into a literal by accident. The argument is moved into the
  // shared allocation, which spares a copy when the caller passes a temporary.
  explicit TensorLiteralOf(Tensor<E> t) : tensor(std::make_shared<const Tensor<E>>(std::move(t))) {}
  // The reference stays valid only while some literal still shares this tensor; copy the literal
  // to keep the tensor alive longer.
  const Tensor<E>& value() const { return *tensor; }

  // Written out because a hand-written <=> does not bring an == with it. Copies share a pointer
  // and match at once; literals built separately fall through to a comparison of the tensors, so
  // equality is by content, not by identity.
  friend bool operator==(const TensorLiteralOf& a, const TensorLiteralOf& b) {
    return a.tensor == b.tensor || *a.tensor == *b.tensor;
  }
  friend std::strong_ordering operator<=>(const TensorLiteralOf& a, const TensorLiteralOf& b) {
    // Besides saving time, this keeps two emptied literals from being dereferenced. It has to
    // agree with ==, which takes the same shortcut.
    if (a.tensor == b.tensor) return std::strong_ordering::equal;
    // Comparing with 0 turns the result of compareTensors into a strong_ordering by its sign, so
    // the element type needs no three-way operator here.
    return compareTensors(*a.tensor, *b.tensor) <=> 0;
  }
};
// A distinct struct for each element type gives the variant a named alternative. The inherited
// constructors build it from a tensor, and the comparison friends of the base are found through
// argument-dependent lookup, so none are declared here.
struct BoolTensorLiteral : TensorLiteralOf<bool> {
  using TensorLiteralOf::TensorLiteralOf;
};
struct NatTensorLiteral : TensorLiteralOf<std::int64_t> {
  using TensorLiteralOf::TensorLiteralOf;
};
struct RatTensorLiteral : TensorLiteralOf<mpq_class> {
  using TensorLiteralOf::TensorLiteralOf;
};

using BuiltinConstructor = std::variant<Nil, Cons, UnitLiteral, IndexLiteral, NatLiteral, VectorLiteral, BoolTensorLiteral, NatTensorLiteral, RatTensorLiteral>;

// ---- BuiltinFunction --------------------------------------------------------
struct Not {
  auto operator<=>(const Not&) const = default;
};
struct And {
  auto operator<=>(const And&) const = default;
};
struct Or {
  auto operator<=>(const Or&) const = default;
};
struct Implies {
  auto operator<=>(const Implies&) const = default;
};
// The quantifier is payload, not a separate tag: the Forall form and any other share one
// alternative and differ only when the field is compared.
struct QuantifyRatTensor {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const QuantifyRatTensor&) const = default;
};
struct If {
  auto operator<=>(const If&) const = default;
};
// The operand kind is chosen by the struct and the operator by the field. CompareIndex{Le} and
// CompareNat{Le} therefore differ by alternative (6 against 7), whatever their operators.
struct CompareIndex {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const CompareIndex&) const = default;
};
struct CompareNat {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const CompareNat&) const = default;
};
// This pointwise form is a BuiltinFunction, while CompareRatTensorReduced sits in DerivedFunction,
// so a search for tensor comparisons has to look in both groups.
struct CompareRatTensorPointwise {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const CompareRatTensorPointwise&) const = default;
};
struct ReduceAndTensor {
  auto operator<=>(const ReduceAndTensor&) const = default;
};
struct ReduceOrTensor {
  auto operator<=>(const ReduceOrTensor&) const = default;
};
// The default domains are not uniform: Add{} and Mul{} mean the Nat domain, while Neg{}, Sub{},
// Div{}, Min{} and Max{} mean the RatTensor one. Name the domain explicitly when building these.
struct Add {
  AddDomain domain = AddDomain::AddNat;
  auto operator<=>(const Add&) const = default;
};
struct Mul {
  MulDomain domain = MulDomain::MulNat;
  auto operator<=>(const Mul&) const = default;
};
struct Neg {
  NegDomain domain = NegDomain::NegRatTensor;
  auto operator<=>(const Neg&) const = default;
};
struct Sub {
  SubDomain domain = SubDomain::SubRatTensor;
  auto operator<=>(const Sub&) const = default;
};
struct Div {
  DivDomain domain = DivDomain::DivRatTensor;
  auto operator<=>(const Div&) const = default;
};
struct Min {
  MinDomain domain = MinDomain::MinRatTensor;
  auto operator<=>(const Min&) const = default;
};
struct Max {
  MaxDomain domain = MaxDomain::MaxRatTensor;
  auto operator<=>(const Max&) const = default;
};
struct PowRat {
  auto operator<=>(const PowRat&) const = default;
};
struct ReduceAddRatTensor {
  auto operator<=>(const ReduceAddRatTensor&) const = default;
};
struct ReduceMulRatTensor {
  auto operator<=>(const ReduceMulRatTensor&) const = default;
};
struct ReduceMinRatTensor {
  auto operator<=>(const ReduceMinRatTensor&) const = default;
};
struct ReduceMaxRatTensor {
  auto operator<=>(const ReduceMaxRatTensor&) const = default;
};
struct AtTensor {
  auto operator<=>(const AtTensor&) const = default;
};
struct StackTensor {
  auto operator<=>(const StackTensor&) const = default;
};
struct ConstTensor {
  auto operator<=>(const ConstTensor&) const = default;
};
struct Iterate {
  auto operator<=>(const Iterate&) const = default;
};
struct ForeachTensor {
  auto operator<=>(const ForeachTensor&) const = default;
};
struct AtVector {
  auto operator<=>(const AtVector&) const = default;
};
struct ForeachVector {
  auto operator<=>(const ForeachVector&) const = default;
};
struct FoldList {
  auto operator<=>(const FoldList&) const = default;
};
struct MapList {
  auto operator<=>(const MapList&) const = default;
};
using BuiltinFunction = std::variant<Not,
                                     And,
                                     Or,
                                     Implies,
                                     QuantifyRatTensor,
                                     If,
                                     CompareIndex,
                                     CompareNat,
                                     CompareRatTensorPointwise,
                                     ReduceAndTensor,
                                     ReduceOrTensor,
                                     Add,
                                     Mul,
                                     Neg,
                                     Sub,
                                     Div,
                                     Min,
                                     Max,
                                     PowRat,
                                     ReduceAddRatTensor,
                                     ReduceMulRatTensor,
                                     ReduceMinRatTensor,
                                     ReduceMaxRatTensor,
                                     AtTensor,
                                     StackTensor,
                                     ConstTensor,
                                     Iterate,
                                     ForeachTensor,
                                     AtVector,
                                     ForeachVector,
                                     FoldList,
                                     MapList>;

// ---- BuiltinCast ------------------------------------------------------------
struct FromNat {
  // Part of the value's identity: casts with different domains are unequal even though both are
  // FromNat.
  FromNatDomain domain = FromNatDomain::FromNatToNat;
  auto operator<=>(const FromNat&) const = default;
};
struct FromRat {
  FromRatDomain domain = FromRatDomain::FromRatToRat;
  auto operator<=>(const FromRat&) const = default;
};
struct FromVectorToList {
  auto operator<=>(const FromVectorToList&) const = default;
};
using BuiltinCast = std::variant<FromNat, FromRat, FromVectorToList>;

// ---- DerivedFunction --------------------------------------------------------
struct TypeAnn {
  auto operator<=>(const TypeAnn&) const = default;
};
// Unlike QuantifyRatTensor, this belongs to the derived group, whose members identifierOf maps to
// a library definition.
struct QuantifyIndex {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const QuantifyIndex&) const = default;
};
struct QuantifyInList {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const QuantifyInList&) const = default;
};
struct CompareRatTensorReduced {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const CompareRatTensorReduced&) const = default;
};
using DerivedFunction = std::variant<TypeAnn, QuantifyIndex, QuantifyInList, CompareRatTensorReduced>;

// ---- TypeClass --------------------------------------------------------------
struct HasCompare {
  // One alternative covers all comparison operators, so a match on the type alone does not tell Le
  // from another operator; read this field too.
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const HasCompare&) const = default;
};
struct HasQuantifier {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const HasQuantifier&) const = default;
};
struct HasAdd {
  auto operator<=>(const HasAdd&) const = default;
};
struct HasSub {
  auto operator<=>(const HasSub&) const = default;
};
struct HasMul {
  auto operator<=>(const HasMul&) const = default;
};
struct HasDiv {
  auto operator<=>(const HasDiv&) const = default;
};
struct HasNeg {
  auto operator<=>(const HasNeg&) const = default;
};
struct HasMap {
  auto operator<=>(const HasMap&) const = default;
};
struct HasFold {
  auto operator<=>(const HasFold&) const = default;
};
struct HasAt {
  auto operator<=>(const HasAt&) const = default;
};
struct HasForeach {
  auto operator<=>(const HasForeach&) const = default;
};
struct HasNatLits {
  auto operator<=>(const HasNatLits&) const = default;
};
struct HasRatLits {
  auto operator<=>(const HasRatLits&) const = default;
};
struct HasVecLits {
  auto operator<=>(const HasVecLits&) const = default;
};
// Separate from HasQuantifier although the field is the same, so with equal quantifiers the two
// still compare unequal, at positions 14 and 1 of TypeClass.
struct HasQuantifierIn {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const HasQuantifierIn&) const = default;
};
struct IsTensorType {
  auto operator<=>(const IsTensorType&) const = default;
};
struct ValidParameterType {
  // The default here is Inferable, whereas ParameterDef defaults to NonInferable. Copy the sort
  // across when relating the two; default values would disagree.
  ParameterSort sort = ParameterSort::Inferable;
  auto operator<=>(const ValidParameterType&) const = default;
};
struct ValidPropertyType {
  auto operator<=>(const ValidPropertyType&) const = default;
};
struct ValidNetworkType {
  auto operator<=>(const ValidNetworkType&) const = default;
};
struct ValidNetworkTensorType {
  auto operator<=>(const ValidNetworkTensorType&) const = default;
};
struct ValidDatasetType {
  auto operator<=>(const ValidDatasetType&) const = default;
};
struct ValidDatasetListElementType {
  auto operator<=>(const ValidDatasetListElementType&) const = default;
};
struct ValidDatasetTensorElementType {
  auto operator<=>(const ValidDatasetTensorElementType&) const = default;
};
using TypeClass = std::variant<HasCompare,
                               HasQuantifier,
                               HasAdd,
                               HasSub,
                               HasMul,
                               HasDiv,
                               HasNeg,
                               HasMap,
                               HasFold,
                               HasAt,
                               HasForeach,
                               HasNatLits,
                               HasRatLits,
                               HasVecLits,
                               HasQuantifierIn,
                               IsTensorType,
                               ValidParameterType,
                               ValidPropertyType,
                               ValidNetworkType,
                               ValidNetworkTensorType,
                               ValidDatasetType,
                               ValidDatasetListElementType,
                               ValidDatasetTensorElementType>;

// ---- TypeClassOp ------------------------------------------------------------
struct FromNatTC {
  // Kept apart from the cast FromNat, which has a domain; this one has none. Each tag type must
  // appear in one group only, or converting it to Builtin becomes ambiguous and fails to compile.
  auto operator<=>(const FromNatTC&) const = default;
};
struct FromRatTC {
  auto operator<=>(const FromRatTC&) const = default;
};
struct VecLiteralTC {
  auto operator<=>(const VecLiteralTC&) const = default;
};
struct NegTC {
  auto operator<=>(const NegTC&) const = default;
};
struct AddTC {
  auto operator<=>(const AddTC&) const = default;
};
struct SubTC {
  auto operator<=>(const SubTC&) const = default;
};
struct MulTC {
  auto operator<=>(const MulTC&) const = default;
};
struct DivTC {
  auto operator<=>(const DivTC&) const = default;
};
struct CompareTC {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const CompareTC&) const = default;
};
struct AtTC {
  auto operator<=>(const AtTC&) const = default;
};
struct MapTC {
  auto operator<=>(const MapTC&) const = default;
};
struct FoldTC {
  auto operator<=>(const FoldTC&) const = default;
};
struct ForeachTC {
  auto operator<=>(const ForeachTC&) const = default;
};
// Holds the same field as HasQuantifier, but that is a TypeClass (Builtin index 5) and this is a
// TypeClassOp (index 6).
struct QuantifierTC {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const QuantifierTC&) const = default;
};
struct TensorTypeTC {
  auto operator<=>(const TensorTypeTC&) const = default;
};
using TypeClassOp = std::variant<FromNatTC,
                                 FromRatTC,
                                 VecLiteralTC,
                                 NegTC,
                                 AddTC,
                                 SubTC,
                                 MulTC,
                                 DivTC,
                                 CompareTC,
                                 AtTC,
                                 MapTC,
                                 FoldTC,
                                 ForeachTC,
                                 QuantifierTC,
                                 TensorTypeTC>;

// A direct alternative of Builtin, at index 7, with no group variant around it. Visiting a Builtin
// reaches it in one step, where the others need a second visit for the member.
struct NatInDomainConstraint {
  auto operator<=>(const NatInDomainConstraint&) const = default;
};

// The standard builtin. Constructing from a member picks its group:
// `Builtin b = Add{AddDomain::AddNat};`.
using Builtin = std::variant<BuiltinConstructor, BuiltinFunction, BuiltinType, BuiltinCast,
                             DerivedFunction, TypeClass, TypeClassOp, NatInDomainConstraint>;

// The standard-library identifier of a derived function's definition.
Identifier identifierOf(const DerivedFunction& d);

// Debug forms ("BuiltinFunction (Add AddNat)"), parenthesised at precedence 11.
std::string showBuiltin(const Builtin& b, int prec = 0);
// The group functions have their own names because a group converts implicitly to Builtin: handing
// a BuiltinConstructor to showBuiltin compiles, but goes through a temporary Builtin.
std::string showBuiltinConstructor(const BuiltinConstructor& c, int prec = 0);
std::string showBuiltinFunction(const BuiltinFunction& f, int prec = 0);
std::string showBuiltinType(const BuiltinType& t, int prec = 0);
std::string showBuiltinCast(const BuiltinCast& c, int prec = 0);
std::string showDerivedFunction(const DerivedFunction& d, int prec = 0);
std::string showTypeClass(const TypeClass& c, int prec = 0);
std::string showTypeClassOp(const TypeClassOp& o, int prec = 0);

// Printed forms as plain text (the surface spelling where there is one).
std::string builtinText(const Builtin& b);
// These take no precedence, so a caller that nests the text must add any parentheses itself.
std::string builtinConstructorText(const BuiltinConstructor& c);
std::string builtinFunctionText(const BuiltinFunction& f);
std::string builtinTypeText(const BuiltinType& t);
std::string builtinCastText(const BuiltinCast& c);
std::string derivedFunctionText(const DerivedFunction& d);
std::string typeClassText(const TypeClass& c);
std::string typeClassOpText(const TypeClassOp& o);

}  // namespace quorlan::syntax
