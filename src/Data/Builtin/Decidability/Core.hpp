#pragma once
// The decidability vocabulary: the builtins of the auxiliary type system that decides, for every
// boolean of a checked program, whether it stays a decidable boolean or becomes a proposition when
// the program is exported to a theorem prover.
//
// It carries the standard types, functions, constructors and derived functions unchanged and adds
// functions on propositions, type classes that choose per operation between the decidable and the
// propositional implementation, and the operations of those classes. Every type is a plain value;
// the position of an alternative is its identity for ordering and hashing. The vocabulary lives in
// memory only: it is never written to a file and has no encoding.
//
// Display forms (`show…`) are the constructor notation used in developer messages; an alternative
// with a field is parenthesised at argument level (precedence 11).

#include <compare>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Data/Code/DSL.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprSubst.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::decidability {

using syntax::ComparisonOp;
using syntax::Quantifier;

// ---- Operations on boolean tensors and vectors whose implementation is chosen per use ----------

struct FieldFromBoolTensorLiteral {
  auto operator<=>(const FieldFromBoolTensorLiteral&) const = default;
};
struct FieldNot {
  auto operator<=>(const FieldNot&) const = default;
};
struct FieldAnd {
  auto operator<=>(const FieldAnd&) const = default;
};
struct FieldOr {
  auto operator<=>(const FieldOr&) const = default;
};
struct FieldImplies {
  auto operator<=>(const FieldImplies&) const = default;
};
struct FieldReduceAnd {
  auto operator<=>(const FieldReduceAnd&) const = default;
};
struct FieldReduceOr {
  auto operator<=>(const FieldReduceOr&) const = default;
};
struct FieldCompareNat {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const FieldCompareNat&) const = default;
};
struct FieldCompareIndex {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const FieldCompareIndex&) const = default;
};
struct FieldCompareRatTensorPointwise {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const FieldCompareRatTensorPointwise&) const = default;
};
struct FieldCompareRatTensorReduced {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const FieldCompareRatTensorReduced&) const = default;
};
struct FieldQuantifyIndex {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const FieldQuantifyIndex&) const = default;
};
struct FieldQuantifyInList {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const FieldQuantifyInList&) const = default;
};
struct FieldForeachTensor {
  auto operator<=>(const FieldForeachTensor&) const = default;
};
struct FieldAtTensor {
  auto operator<=>(const FieldAtTensor&) const = default;
};
using TensorTypeClassField =
    std::variant<FieldFromBoolTensorLiteral, FieldNot, FieldAnd, FieldOr, FieldImplies, FieldReduceAnd, FieldReduceOr,
                 FieldCompareNat, FieldCompareIndex, FieldCompareRatTensorPointwise, FieldCompareRatTensorReduced,
                 FieldQuantifyIndex, FieldQuantifyInList, FieldForeachTensor, FieldAtTensor>;

enum class VectorTypeClassField : std::uint8_t { FieldFromVectorLiteral, FieldForeachVector, FieldAtVector };

// ---- Functions on propositions -------------------------------------------------------------------

struct PropType {
  auto operator<=>(const PropType&) const = default;
};
struct BoolTensorToProp {
  auto operator<=>(const BoolTensorToProp&) const = default;
};
struct BoolVectorToProp {
  auto operator<=>(const BoolVectorToProp&) const = default;
};
struct PropTrue {
  auto operator<=>(const PropTrue&) const = default;
};
struct PropFalse {
  auto operator<=>(const PropFalse&) const = default;
};
struct PropNot {
  auto operator<=>(const PropNot&) const = default;
};
struct PropAnd {
  auto operator<=>(const PropAnd&) const = default;
};
struct PropOr {
  auto operator<=>(const PropOr&) const = default;
};
struct PropImplies {
  auto operator<=>(const PropImplies&) const = default;
};
struct PropCompareNat {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const PropCompareNat&) const = default;
};
struct PropCompareIndex {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const PropCompareIndex&) const = default;
};
struct PropCompareRatTensorPointwise {
  ComparisonOp op = ComparisonOp::Le;
  auto operator<=>(const PropCompareRatTensorPointwise&) const = default;
};
struct PropNaryProduct {
  auto operator<=>(const PropNaryProduct&) const = default;
};
struct PropNaryProductAt {
  auto operator<=>(const PropNaryProductAt&) const = default;
};
struct PropNaryProductForeach {
  auto operator<=>(const PropNaryProductForeach&) const = default;
};
struct PropQuantifyIndex {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const PropQuantifyIndex&) const = default;
};
struct PropQuantifyInList {
  Quantifier quantifier = Quantifier::Forall;
  auto operator<=>(const PropQuantifyInList&) const = default;
};
using DecidabilityBuiltinFunction =
    std::variant<PropType, BoolTensorToProp, BoolVectorToProp, PropTrue, PropFalse, PropNot, PropAnd, PropOr,
                 PropImplies, PropCompareNat, PropCompareIndex, PropCompareRatTensorPointwise, PropNaryProduct,
                 PropNaryProductAt, PropNaryProductForeach, PropQuantifyIndex, PropQuantifyInList>;

// ---- Type classes and their operations -----------------------------------------------------------

struct IsTensorType {
  auto operator<=>(const IsTensorType&) const = default;
};
struct IsVectorType {
  auto operator<=>(const IsVectorType&) const = default;
};
struct HasTensorTypeClassField {
  TensorTypeClassField field;
  auto operator<=>(const HasTensorTypeClassField&) const = default;
};
struct HasVectorTypeClassField {
  VectorTypeClassField field = VectorTypeClassField::FieldFromVectorLiteral;
  auto operator<=>(const HasVectorTypeClassField&) const = default;
};
struct ValidPropertyType {
  auto operator<=>(const ValidPropertyType&) const = default;
};
struct ValidNetworkType {
  auto operator<=>(const ValidNetworkType&) const = default;
};
using DecidabilityBuiltinTypeClass = std::variant<IsTensorType, IsVectorType, HasTensorTypeClassField,
                                                  HasVectorTypeClassField, ValidPropertyType, ValidNetworkType>;

struct TensorTypeTC {
  auto operator<=>(const TensorTypeTC&) const = default;
};
struct VectorTypeTC {
  auto operator<=>(const VectorTypeTC&) const = default;
};
struct TensorTypeClassFieldTC {
  TensorTypeClassField field;
  auto operator<=>(const TensorTypeClassFieldTC&) const = default;
};
struct VectorTypeClassFieldTC {
  VectorTypeClassField field = VectorTypeClassField::FieldFromVectorLiteral;
  auto operator<=>(const VectorTypeClassFieldTC&) const = default;
};
using DecidabilityBuiltinTypeClassOp =
    std::variant<TensorTypeTC, VectorTypeTC, TensorTypeClassFieldTC, VectorTypeClassFieldTC>;

// A literal tensor of decidable booleans. No alternative of the vocabulary carries it; it has the
// value operations of the other types, all those of its tensor.
struct DecBoolTensor {
  syntax::Tensor<bool> tensor;
  friend bool operator==(const DecBoolTensor& a, const DecBoolTensor& b) { return a.tensor == b.tensor; }
  friend std::strong_ordering operator<=>(const DecBoolTensor& a, const DecBoolTensor& b) {
    return syntax::compareTensors(a.tensor, b.tensor) <=> 0;
  }
};
using DecidabilityBuiltinConstructor = DecBoolTensor;

// ---- The vocabulary ------------------------------------------------------------------------------

// Alternatives in order: `StandardBuiltinType`, `StandardBuiltinFunction`,
// `StandardBuiltinConstructor`, `StandardBuiltinDerivedFunction`, `DecidabilityBuiltinTypeClass`,
// `DecidabilityBuiltinTypeClassOp`, `DecidabilityBuiltinFunction`. The standard type classes,
// class operations, casts and the natural-in-domain constraint have no counterpart.
struct DecidabilityBuiltin
    : std::variant<syntax::BuiltinType, syntax::BuiltinFunction, syntax::BuiltinConstructor, syntax::DerivedFunction,
                   DecidabilityBuiltinTypeClass, DecidabilityBuiltinTypeClassOp, DecidabilityBuiltinFunction> {
  using variant::variant;
};

// The alternative names, by position.
inline constexpr const char* alternativeNames[] = {
    "StandardBuiltinType",          "StandardBuiltinFunction",        "StandardBuiltinConstructor",
    "StandardBuiltinDerivedFunction", "DecidabilityBuiltinTypeClass", "DecidabilityBuiltinTypeClassOp",
    "DecidabilityBuiltinFunction"};

DecidabilityBuiltin standardType(const syntax::BuiltinType& t);
DecidabilityBuiltin standardFunction(const syntax::BuiltinFunction& f);
DecidabilityBuiltin standardConstructor(const syntax::BuiltinConstructor& c);
DecidabilityBuiltin standardDerivedFunction(const syntax::DerivedFunction& d);
DecidabilityBuiltin typeClass(const DecidabilityBuiltinTypeClass& c);
DecidabilityBuiltin typeClassOp(const DecidabilityBuiltinTypeClassOp& o);
DecidabilityBuiltin function(const DecidabilityBuiltinFunction& f);

// Display forms.
std::string showTensorTypeClassField(const TensorTypeClassField& f, int prec = 0);
std::string showVectorTypeClassField(VectorTypeClassField f);
std::string showFunction(const DecidabilityBuiltinFunction& f, int prec = 0);
std::string showTypeClass(const DecidabilityBuiltinTypeClass& c, int prec = 0);
std::string showTypeClassOp(const DecidabilityBuiltinTypeClassOp& o, int prec = 0);
std::string showDecBoolTensor(const DecBoolTensor& t, int prec = 0);
std::string showBuiltin(const DecidabilityBuiltin& b, int prec = 0);
// "[a,b]": the display forms of the elements, separated by ",".
std::string showBuiltins(const std::vector<DecidabilityBuiltin>& bs);

// Structural hashes agreeing with equality: the alternative's position, then its field.
std::uint64_t hashTensorTypeClassField(const TensorTypeClassField& f);
std::uint64_t hashVectorTypeClassField(VectorTypeClassField f);
std::uint64_t hashFunction(const DecidabilityBuiltinFunction& f);
std::uint64_t hashTypeClass(const DecidabilityBuiltinTypeClass& c);
std::uint64_t hashTypeClassOp(const DecidabilityBuiltinTypeClassOp& o);
std::uint64_t hashDecBoolTensor(const DecBoolTensor& t);
std::uint64_t hashBuiltin(const DecidabilityBuiltin& b);

}  // namespace quorlan::decidability

namespace quorlan {

using decidability::DecidabilityBuiltin;

template <>
struct BuiltinTraits<DecidabilityBuiltin> {
  static std::uint64_t hash(const DecidabilityBuiltin& b) { return decidability::hashBuiltin(b); }
  static std::string show(const DecidabilityBuiltin& b, int prec) { return decidability::showBuiltin(b, prec); }
};

static_assert(Vocabulary<DecidabilityBuiltin>);
static_assert(!EncodableVocabulary<DecidabilityBuiltin>);

// Expressions, values and their substitutions over the vocabulary are compiled once, in Core.cpp.
#define QUORLAN_DECIDABILITY_CODE_DECLARE(EXTERN, B)                                                     \
  EXTERN template class Expr<B>;                                                                         \
  EXTERN template struct ExprNodeOf<B, node::Universe<B>>;                                               \
  EXTERN template struct ExprNodeOf<B, node::UnsafeApp<B>>;                                              \
  EXTERN template struct ExprNodeOf<B, node::Pi<B>>;                                                     \
  EXTERN template struct ExprNodeOf<B, node::Builtin<B>>;                                                \
  EXTERN template struct ExprNodeOf<B, node::BoundVar<B>>;                                               \
  EXTERN template struct ExprNodeOf<B, node::FreeVar<B>>;                                                \
  EXTERN template struct ExprNodeOf<B, node::Hole<B>>;                                                   \
  EXTERN template struct ExprNodeOf<B, node::Meta<B>>;                                                   \
  EXTERN template struct ExprNodeOf<B, node::Let<B>>;                                                    \
  EXTERN template struct ExprNodeOf<B, node::Lam<B>>;                                                    \
  EXTERN template struct ExprNodeOf<B, node::Record<B>>;                                                 \
  EXTERN template struct ExprNodeOf<B, node::RecordAcc<B>>;                                              \
  EXTERN template class Value<B>;                                                                        \
  EXTERN template class BoundEnv<B>;                                                                     \
  EXTERN template Expr<B> subst(const Expr<B>&, const SubstEnv<B>&);                                     \
  EXTERN template Expr<B> liftDBIndices(Lv, const Expr<B>&);                                             \
  EXTERN template Expr<B> substDBInto(const Expr<B>&, const Expr<B>&);                                   \
  EXTERN template Expr<B> substArgs(const Expr<B>&, const std::vector<ExprArg<B>>&);

QUORLAN_DECIDABILITY_CODE_DECLARE(extern, DecidabilityBuiltin)

namespace dsl {
QUORLAN_DSL_DECLARE(extern, DecidabilityBuiltin)
}  // namespace dsl

}  // namespace quorlan

namespace quorlan::decidability {

// ---- Expression builders ---------------------------------------------------------------------------

// `Builtin` p (`DecidabilityBuiltinFunction` f).
dsl::DSLExpr<DecidabilityBuiltin> decFunction(const DecidabilityBuiltinFunction& f);
// `Builtin` p (`StandardBuiltinDerivedFunction` d).
dsl::DSLExpr<DecidabilityBuiltin> builtinDerivedFunction(const syntax::DerivedFunction& d);
// `Builtin` p (`DecidabilityBuiltinTypeClass` c).
dsl::DSLExpr<DecidabilityBuiltin> builtinDecidableTypeClass(const DecidabilityBuiltinTypeClass& c);

}  // namespace quorlan::decidability
