/*
 * Gives the vocabulary its tagging functions, display forms, structural hashes and expression
 * builders, and instantiates the expression and value templates over it. Display and hashing both
 * walk a builtin from the outside in: first the position of the alternative, then its field, then
 * that field's operand if it has one. Display turns each position into a name through a table,
 * while hashing feeds the position itself to a single hasher. The order of alternatives in
 * Core.hpp therefore governs the name tables, the hashes and the indices in the tagging functions,
 * and these must change together.
 */
#include "Data/Builtin/Decidability/Core.hpp"

#include "Data/Builtin/Interface/ArgsImpl.hpp"
#include "Data/Code/DSLImpl.hpp"
#include "Data/Code/ExprImpl.hpp"
#include "Data/Code/ExprSubstImpl.hpp"
#include "Data/Code/ValueImpl.hpp"
#include "Platform/Hash.hpp"
#include "Platform/Overloaded.hpp"
#include "Syntax/Hash.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan::decidability {

namespace s = syntax;
namespace show = syntax::show;
using platform::Overloaded;
using platform::StructuralHasher;

namespace {

// Indexed by `TensorTypeClassField::index()`, so the names must follow the variant's order
// exactly: position 7 is `FieldCompareNat` in both. Nothing checks the lengths; an alternative
// added without a name shifts later names or reads past the end of the table.
constexpr const char* tensorFieldNames[] = {
    "FieldFromBoolTensorLiteral",    "FieldNot",          "FieldAnd",        "FieldOr",
    "FieldImplies",                  "FieldReduceAnd",    "FieldReduceOr",   "FieldCompareNat",
    "FieldCompareIndex",             "FieldCompareRatTensorPointwise",       "FieldCompareRatTensorReduced",
    "FieldQuantifyIndex",            "FieldQuantifyInList", "FieldForeachTensor", "FieldAtTensor"};
// Indexed by the enumerator's value, which starts at 0, so `FieldAtVector` is entry 2.
constexpr const char* vectorFieldNames[] = {"FieldFromVectorLiteral", "FieldForeachVector", "FieldAtVector"};
// Follows the order of `DecidabilityBuiltinFunction`, from `PropType` at 0 to `PropQuantifyInList`
// at 16.
constexpr const char* functionNames[] = {
    "PropType",         "BoolTensorToProp",  "BoolVectorToProp",       "PropTrue",         "PropFalse",
    "PropNot",          "PropAnd",           "PropOr",                 "PropImplies",      "PropCompareNat",
    "PropCompareIndex", "PropCompareRatTensorPointwise", "PropNaryProduct", "PropNaryProductAt",
    "PropNaryProductForeach", "PropQuantifyIndex", "PropQuantifyInList"};
constexpr const char* typeClassNames[] = {"IsTensorType",     "IsVectorType",      "HasTensorTypeClassField",
                                          "HasVectorTypeClassField", "ValidPropertyType", "ValidNetworkType"};
constexpr const char* typeClassOpNames[] = {"TensorTypeTC", "VectorTypeTC", "TensorTypeClassFieldTC",
                                            "VectorTypeClassFieldTC"};

// The operand of an alternative, when it has one: its display form, and the hash step.
template <class T>
concept HasOp = requires(const T& x) { x.op; };
// Operands are detected by member name alone. An alternative whose field is called neither `op`
// nor `quantifier` would be shown and hashed as if it had none, although its equality would still
// compare that field.
template <class T>
concept HasQuantifier = requires(const T& x) { x.quantifier; };

template <class T>
std::vector<std::string> operandFields(const T& x) {
  // The branches must be chosen at compile time, since `x.op` does not compile for a type without
  // that member.
  if constexpr (HasOp<T>)
    return {s::showComparisonOp(x.op)};
  else if constexpr (HasQuantifier<T>)
    return {s::showQuantifier(x.quantifier)};
  else
    return {};
}

// An alternative without an operand adds nothing here, because its position, fed beforehand,
// already identifies it.
template <class T>
void hashOperand(StructuralHasher& h, const T& x) {
  if constexpr (HasOp<T>)
    s::hashInto(h, x.op);
  else if constexpr (HasQuantifier<T>)
    s::hashInto(h, x.quantifier);
}

// An alternative of a variant whose only possible field is an operator or a quantifier.
template <class V>
std::string showWithOperand(const V& v, const char* const* names, int prec) {
  // `names` must have an entry for every alternative of `V`; the position picks the name and the
  // visit supplies the operand.
  return std::visit([&](const auto& x) { return show::con(names[v.index()], operandFields(x), prec); }, v);
}

template <class V>
void hashWithOperand(StructuralHasher& h, const V& v) {
  // The position goes in before the operand to tell apart alternatives with equal operands:
  // `FieldCompareNat{Le}` feeds 7 and then `Le`, `FieldCompareIndex{Le}` feeds 8 and then `Le`.
  h.constructor(static_cast<std::uint32_t>(v.index()));
  std::visit([&](const auto& x) { hashOperand(h, x); }, v);
}

void hashField(StructuralHasher& h, const TensorTypeClassField& f) { hashWithOperand(h, f); }
void hashField(StructuralHasher& h, VectorTypeClassField f) { h.constructor(static_cast<std::uint32_t>(f)); }

// Feeds into the caller's hasher so that it can serve both on its own and nested in `hashBuiltin`.
// `HasTensorTypeClassField{FieldNot}` feeds 2 and then 1; `IsTensorType` feeds just 0.
void hashTypeClassInto(StructuralHasher& h, const DecidabilityBuiltinTypeClass& c) {
  h.constructor(static_cast<std::uint32_t>(c.index()));
  if (const auto* x = std::get_if<HasTensorTypeClassField>(&c)) hashField(h, x->field);
  if (const auto* x = std::get_if<HasVectorTypeClassField>(&c)) hashField(h, x->field);
}

// `TensorTypeClassFieldTC{FieldNot}` also feeds 2 and then 1, the same steps as the matching type
// class. Inside `hashBuiltin` the two stay distinct because the outer position, 4 or 5, is fed
// first.
void hashTypeClassOpInto(StructuralHasher& h, const DecidabilityBuiltinTypeClassOp& o) {
  h.constructor(static_cast<std::uint32_t>(o.index()));
  if (const auto* x = std::get_if<TensorTypeClassFieldTC>(&o)) hashField(h, x->field);
  if (const auto* x = std::get_if<VectorTypeClassFieldTC>(&o)) hashField(h, x->field);
}

}  // namespace

// The explicit index fixes the alternative instead of leaving the choice to the variant's
// converting constructor. The indices 0 to 6 in these functions must match the order of the bases'
// alternatives in Core.hpp.
DecidabilityBuiltin standardType(const s::BuiltinType& t) { return DecidabilityBuiltin{std::in_place_index<0>, t}; }
DecidabilityBuiltin standardFunction(const s::BuiltinFunction& f) {
  return DecidabilityBuiltin{std::in_place_index<1>, f};
}
DecidabilityBuiltin standardConstructor(const s::BuiltinConstructor& c) {
  return DecidabilityBuiltin{std::in_place_index<2>, c};
}
DecidabilityBuiltin standardDerivedFunction(const s::DerivedFunction& d) {
  return DecidabilityBuiltin{std::in_place_index<3>, d};
}
DecidabilityBuiltin typeClass(const DecidabilityBuiltinTypeClass& c) {
  return DecidabilityBuiltin{std::in_place_index<4>, c};
}
DecidabilityBuiltin typeClassOp(const DecidabilityBuiltinTypeClassOp& o) {
  return DecidabilityBuiltin{std::in_place_index<5>, o};
}
DecidabilityBuiltin function(const DecidabilityBuiltinFunction& f) {
  return DecidabilityBuiltin{std::in_place_index<6>, f};
}

// ---- Display forms -------------------------------------------------------------------------------

std::string showTensorTypeClassField(const TensorTypeClassField& f, int prec) {
  return showWithOperand(f, tensorFieldNames, prec);
}

std::string showVectorTypeClassField(VectorTypeClassField f) { return vectorFieldNames[static_cast<int>(f)]; }

std::string showFunction(const DecidabilityBuiltinFunction& f, int prec) {
  return showWithOperand(f, functionNames, prec);
}

std::string showTypeClass(const DecidabilityBuiltinTypeClass& c, int prec) {
  const char* name = typeClassNames[c.index()];
  // The field is shown at argument level, so one with an operand, such as `FieldCompareNat`, is
  // parenthesised inside the class's form. A vector field is a bare name and takes no precedence.
  if (const auto* x = std::get_if<HasTensorTypeClassField>(&c))
    return show::con(name, {showTensorTypeClassField(x->field, show::appPrec)}, prec);
  if (const auto* x = std::get_if<HasVectorTypeClassField>(&c))
    return show::con(name, {showVectorTypeClassField(x->field)}, prec);
  // A class without a field is a single word and needs no parentheses at any precedence.
  return name;
}

std::string showTypeClassOp(const DecidabilityBuiltinTypeClassOp& o, int prec) {
  const char* name = typeClassOpNames[o.index()];
  if (const auto* x = std::get_if<TensorTypeClassFieldTC>(&o))
    return show::con(name, {showTensorTypeClassField(x->field, show::appPrec)}, prec);
  if (const auto* x = std::get_if<VectorTypeClassFieldTC>(&o))
    return show::con(name, {showVectorTypeClassField(x->field)}, prec);
  return name;
}

std::string showDecBoolTensor(const DecBoolTensor& t, int prec) {
  return show::con("DecBoolTensor", {s::showTensor(t.tensor, show::appPrec)}, prec);
}

std::string showBuiltin(const DecidabilityBuiltin& b, int prec) {
  const int p = show::appPrec;
  // The inner form is always rendered at argument level because it becomes the argument of the
  // alternative's name; the caller's `prec` affects only the outermost form. For `PropNot` the
  // inner text is its name and the outer name is entry 6, `DecidabilityBuiltinFunction`.
  std::string field = std::visit(Overloaded{
                                     [&](const s::BuiltinType& x) { return s::showBuiltinType(x, p); },
                                     [&](const s::BuiltinFunction& x) { return s::showBuiltinFunction(x, p); },
                                     [&](const s::BuiltinConstructor& x) { return s::showBuiltinConstructor(x, p); },
                                     [&](const s::DerivedFunction& x) { return s::showDerivedFunction(x, p); },
                                     [&](const DecidabilityBuiltinTypeClass& x) { return showTypeClass(x, p); },
                                     [&](const DecidabilityBuiltinTypeClassOp& x) { return showTypeClassOp(x, p); },
                                     [&](const DecidabilityBuiltinFunction& x) { return showFunction(x, p); },
                                 },
                                 b);
  return show::con(alternativeNames[b.index()], {field}, prec);
}

std::string showBuiltins(const std::vector<DecidabilityBuiltin>& bs) {
  std::vector<std::string> items;
  items.reserve(bs.size());
  // Uses the default precedence 0, since the list's separators already delimit the elements.
  for (const auto& b : bs) items.push_back(showBuiltin(b));
  return show::list(items);
}

// ---- Hashes --------------------------------------------------------------------------------------

std::uint64_t hashTensorTypeClassField(const TensorTypeClassField& f) {
  StructuralHasher h;
  hashField(h, f);
  return h.value();
}

std::uint64_t hashVectorTypeClassField(VectorTypeClassField f) {
  StructuralHasher h;
  hashField(h, f);
  return h.value();
}

std::uint64_t hashFunction(const DecidabilityBuiltinFunction& f) {
  StructuralHasher h;
  hashWithOperand(h, f);
  return h.value();
}

std::uint64_t hashTypeClass(const DecidabilityBuiltinTypeClass& c) {
  StructuralHasher h;
  hashTypeClassInto(h, c);
  return h.value();
}

std::uint64_t hashTypeClassOp(const DecidabilityBuiltinTypeClassOp& o) {
  StructuralHasher h;
  hashTypeClassOpInto(h, o);
  return h.value();
}

// Only the tensor is hashed, with no position before it, because this type is not an alternative
// of the vocabulary; equality likewise compares only the tensor.
std::uint64_t hashDecBoolTensor(const DecBoolTensor& t) { return s::hashOf(t.tensor); }

std::uint64_t hashBuiltin(const DecidabilityBuiltin& b) {
  StructuralHasher h;
  // The outer position comes first, then the visit continues in the same hasher rather than mixing
  // in a finished hash. `PropNot` thus feeds 6 and then 5, whereas `hashFunction` alone feeds just
  // 5, so the two functions' results are not interchangeable.
  h.constructor(static_cast<std::uint32_t>(b.index()));
  std::visit(Overloaded{
                 [&](const s::BuiltinType& x) { s::hashInto(h, x); },
                 [&](const s::BuiltinFunction& x) { s::hashInto(h, x); },
                 [&](const s::BuiltinConstructor& x) { s::hashInto(h, x); },
                 [&](const s::DerivedFunction& x) { s::hashInto(h, x); },
                 [&](const DecidabilityBuiltinTypeClass& x) { hashTypeClassInto(h, x); },
                 [&](const DecidabilityBuiltinTypeClassOp& x) { hashTypeClassOpInto(h, x); },
                 [&](const DecidabilityBuiltinFunction& x) { hashWithOperand(h, x); },
             },
             b);
  return h.value();
}

// ---- Builders ------------------------------------------------------------------------------------

dsl::DSLExpr<DecidabilityBuiltin> decFunction(const DecidabilityBuiltinFunction& f) {
  // Tags the function with its position before wrapping it, so the expression holds a full
  // `DecidabilityBuiltin`; the two builders below differ only in the tag.
  return dsl::builtin<DecidabilityBuiltin>(function(f));
}

dsl::DSLExpr<DecidabilityBuiltin> builtinDerivedFunction(const s::DerivedFunction& d) {
  return dsl::builtin<DecidabilityBuiltin>(standardDerivedFunction(d));
}

dsl::DSLExpr<DecidabilityBuiltin> builtinDecidableTypeClass(const DecidabilityBuiltinTypeClass& c) {
  return dsl::builtin<DecidabilityBuiltin>(typeClass(c));
}

}  // namespace quorlan::decidability

namespace quorlan {

// Definitions behind the `extern template` declarations in Core.hpp. Units including that header
// do not instantiate these templates implicitly, so dropping a line here surfaces as unresolved
// symbols at link time. The `Impl` headers are included above for these instantiations.
QUORLAN_INSTANTIATE_EXPR(DecidabilityBuiltin)
QUORLAN_INSTANTIATE_EXPR_SUBST(DecidabilityBuiltin)
QUORLAN_INSTANTIATE_VALUE(DecidabilityBuiltin)
QUORLAN_INSTANTIATE_ARGS(Expr<DecidabilityBuiltin>)
QUORLAN_INSTANTIATE_ARGS(Value<DecidabilityBuiltin>)

namespace dsl {
QUORLAN_DSL_DECLARE(, DecidabilityBuiltin)
}  // namespace dsl

}  // namespace quorlan
