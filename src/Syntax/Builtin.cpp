/*
 * Turns the builtin variants into text in two styles: the show functions give debug text made of
 * constructor names and fields, and the functions ending in Text give the printed form, such as
 * "+" or "::". Both styles draw on name tables indexed by a variant's index(), so the order of a
 * table has to follow the order of the variant's alternatives. showBuiltin and builtinText sit on
 * top and hand each kind of builtin to its own function. identifierOf gives derived functions
 * their library identifier, from which most of their printed text comes.
 */
#include "Syntax/Builtin.hpp"

#include <cctype>

#include "Syntax/ShowUtil.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan::syntax {

namespace {

using platform::Overloaded;

// Changes the first character only, so "FromVectorToList" becomes "fromVectorToList"; an empty
// string comes back unchanged. The cast to unsigned char is needed because std::tolower is
// undefined for negative values other than EOF, which a plain char can hold.
std::string lowerFirst(std::string s) {
  if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
  return s;
}

// Constructor names in position order, for the alternatives without payload.
const char* const builtinTypeNames[] = {"UnitType", "BoolType", "IndexType",  "NatType",
                                        "RatType",  "ListType", "VectorType", "TensorType"};
// Looked up with index(), so position is what counts: index 4 gives "NatLiteral". A new
// constructor needs its name at the same position as in the variant.
const char* const constructorNames[] = {"Nil",         "Cons",           "UnitLiteral",
                                        "IndexLiteral", "NatLiteral",     "VectorLiteral",
                                        "BoolTensorLiteral", "NatTensorLiteral", "RatTensorLiteral"};
// showBuiltinFunction uses these names for functions with and without fields. builtinFunctionText
// falls back on them for the functions it has no handler for, StackTensor and Iterate, so renaming
// either of those here changes printed text as well as debug text.
const char* const functionNames[] = {
    "Not",        "And",          "Or",
    "Implies",    "QuantifyRatTensor", "If",
    "CompareIndex", "CompareNat", "CompareRatTensorPointwise",
    "ReduceAndTensor", "ReduceOrTensor", "Add",
    "Mul",        "Neg",          "Sub",
    "Div",        "Min",          "Max",
    "PowRat",     "ReduceAddRatTensor", "ReduceMulRatTensor",
    "ReduceMinRatTensor", "ReduceMaxRatTensor", "AtTensor",
    "StackTensor", "ConstTensor", "Iterate",
    "ForeachTensor", "AtVector",  "ForeachVector",
    "FoldList",   "MapList"};
// Both the debug form and, with a lowered first letter, the printed form come from these names.
const char* const castNames[] = {"FromNat", "FromRat", "FromVectorToList"};
// Used for debug text only; the printed form of a derived function comes from its operator or its
// identifier.
const char* const derivedNames[] = {"TypeAnn", "QuantifyIndex", "QuantifyInList",
                                    "CompareRatTensorReduced"};
// showTypeClass and typeClassText both use these names with the capital letter kept, so a change
// here shows in both.
const char* const typeClassNames[] = {"HasCompare",
                                      "HasQuantifier",
                                      "HasAdd",
                                      "HasSub",
                                      "HasMul",
                                      "HasDiv",
                                      "HasNeg",
                                      "HasMap",
                                      "HasFold",
                                      "HasAt",
                                      "HasForeach",
                                      "HasNatLits",
                                      "HasRatLits",
                                      "HasVecLits",
                                      "HasQuantifierIn",
                                      "IsTensorType",
                                      "ValidParameterType",
                                      "ValidPropertyType",
                                      "ValidNetworkType",
                                      "ValidNetworkTensorType",
                                      "ValidDatasetType",
                                      "ValidDatasetListElementType",
                                      "ValidDatasetTensorElementType"};
// Printed text falls back on these names for FromNatTC, FromRatTC and VecLiteralTC, giving
// "fromNatTC" and so on; the other operations have a printed form of their own.
const char* const typeClassOpNames[] = {"FromNatTC", "FromRatTC", "VecLiteralTC", "NegTC",
                                        "AddTC",     "SubTC",     "MulTC",        "DivTC",
                                        "CompareTC", "AtTC",      "MapTC",        "FoldTC",
                                        "ForeachTC", "QuantifierTC", "TensorTypeTC"};

// These checks keep each table as long as its variant, so an index cannot run past the end. They
// compare lengths, not order: two swapped names would still compile and give wrong text.
static_assert(std::variant_size_v<BuiltinType> == std::size(builtinTypeNames));
static_assert(std::variant_size_v<BuiltinConstructor> == std::size(constructorNames));
static_assert(std::variant_size_v<BuiltinFunction> == std::size(functionNames));
static_assert(std::variant_size_v<BuiltinCast> == std::size(castNames));
static_assert(std::variant_size_v<DerivedFunction> == std::size(derivedNames));
static_assert(std::variant_size_v<TypeClass> == std::size(typeClassNames));
static_assert(std::variant_size_v<TypeClassOp> == std::size(typeClassOpNames));

// The operator's numeric value picks the prefix, so the enumerators must have the values 0 to 5 in
// the order of this list. Value 1, for example, gives "ltRatTensorReduced".
std::string reducedName(ComparisonOp op) {
  static const char* const prefixes[] = {"le", "lt", "ge", "gt", "eq", "ne"};
  return std::string(prefixes[static_cast<int>(op)]) + "RatTensorReduced";
}

}  // namespace

// There is no catch-all handler, so a new derived function does not compile until it gets an
// identifier here.
Identifier identifierOf(const DerivedFunction& d) {
  return std::visit(Overloaded{
                        [](const TypeAnn&) { return stdlibIdentifier("typeAnn"); },
                        [](const QuantifyIndex& q) {
                          // The suffix keeps quantifying over an index apart from quantifying over
                          // a list, which otherwise share the same quantifier text.
                          return stdlibIdentifier(quantifierText(q.quantifier) + "Index");
                        },
                        [](const QuantifyInList& q) {
                          return stdlibIdentifier(quantifierText(q.quantifier) + "InList");
                        },
                        [](const CompareRatTensorReduced& c) {
                          // Built from reducedName and not from comparisonOpName, which
                          // derivedFunctionText uses for the printed form.
                          return stdlibIdentifier(reducedName(c.op));
                        },
                    },
                    d);
}

// ---- show -------------------------------------------------------------------

std::string showBuiltinType(const BuiltinType& t, int) { return builtinTypeNames[t.index()]; }

// Nil, Cons, UnitLiteral and VectorLiteral reach the last handler and show as a bare name, which
// needs no parentheses at any precedence. For the other literals `prec` applies to the whole text,
// while the value inside is shown as an argument at application precedence.
std::string showBuiltinConstructor(const BuiltinConstructor& c, int prec) {
  const std::string name = constructorNames[c.index()];
  // When a typed handler and the generic one both fit, overload resolution prefers the typed one,
  // whatever their order. A new alternative with a field but no handler would therefore compile
  // and show without its field.
  return std::visit(Overloaded{
                        [&](const IndexLiteral& x) {
                          return show::con(name, {show::integer(x.value, show::appPrec)}, prec);
                        },
                        [&](const NatLiteral& x) {
                          return show::con(name, {show::integer(x.value, show::appPrec)}, prec);
                        },
                        [&](const BoolTensorLiteral& x) {
                          return show::con(name, {showTensor(x.value(), show::appPrec)}, prec);
                        },
                        [&](const NatTensorLiteral& x) {
                          return show::con(name, {showTensor(x.value(), show::appPrec)}, prec);
                        },
                        [&](const RatTensorLiteral& x) {
                          return show::con(name, {showTensor(x.value(), show::appPrec)}, prec);
                        },
                        [&](const auto&) { return name; },
                    },
                    c);
}

std::string showBuiltinFunction(const BuiltinFunction& f, int prec) {
  const std::string name = functionNames[f.index()];
  // Wraps the single field that these functions carry. It refers to `name` and `prec` by
  // reference, which is fine because it is used only during the visit below.
  auto one = [&](const std::string& field) { return show::con(name, {field}, prec); };
  // The name keeps apart functions whose field is the same: CompareIndex and CompareNat with one
  // operator differ only in the word in front. Functions without a handler here, such as PowRat or
  // the reductions, show as the name alone.
  return std::visit(Overloaded{
                        [&](const QuantifyRatTensor& x) { return one(showQuantifier(x.quantifier)); },
                        [&](const CompareIndex& x) { return one(showComparisonOp(x.op)); },
                        [&](const CompareNat& x) { return one(showComparisonOp(x.op)); },
                        [&](const CompareRatTensorPointwise& x) { return one(showComparisonOp(x.op)); },
                        [&](const Add& x) { return one(showAddDomain(x.domain)); },
                        [&](const Mul& x) { return one(showMulDomain(x.domain)); },
                        [&](const Neg& x) { return one(showNegDomain(x.domain)); },
                        [&](const Sub& x) { return one(showSubDomain(x.domain)); },
                        [&](const Div& x) { return one(showDivDomain(x.domain)); },
                        [&](const Min& x) { return one(showMinDomain(x.domain)); },
                        [&](const Max& x) { return one(showMaxDomain(x.domain)); },
                        [&](const auto&) { return name; },
                    },
                    f);
}

// FromVectorToList has its own handler instead of a generic one, so a new cast must be given a
// case here before the code compiles.
std::string showBuiltinCast(const BuiltinCast& c, int prec) {
  const std::string name = castNames[c.index()];
  return std::visit(Overloaded{
                        [&](const FromNat& x) { return show::con(name, {showFromNatDomain(x.domain)}, prec); },
                        [&](const FromRat& x) { return show::con(name, {showFromRatDomain(x.domain)}, prec); },
                        [&](const FromVectorToList&) { return name; },
                    },
                    c);
}

// TypeAnn is the one derived function without a field; the handlers are spelled out, so a new
// alternative cannot slip through as a bare name.
std::string showDerivedFunction(const DerivedFunction& d, int prec) {
  const std::string name = derivedNames[d.index()];
  return std::visit(Overloaded{
                        [&](const TypeAnn&) { return name; },
                        [&](const QuantifyIndex& x) { return show::con(name, {showQuantifier(x.quantifier)}, prec); },
                        [&](const QuantifyInList& x) { return show::con(name, {showQuantifier(x.quantifier)}, prec); },
                        [&](const CompareRatTensorReduced& x) { return show::con(name, {showComparisonOp(x.op)}, prec); },
                    },
                    d);
}

// The four classes handled by name carry a field. typeClassText handles the same four, so a class
// that gains a field needs a handler in both places, or the field is silently left out.
std::string showTypeClass(const TypeClass& c, int prec) {
  const std::string name = typeClassNames[c.index()];
  return std::visit(Overloaded{
                        [&](const HasCompare& x) { return show::con(name, {showComparisonOp(x.op)}, prec); },
                        [&](const HasQuantifier& x) { return show::con(name, {showQuantifier(x.quantifier)}, prec); },
                        [&](const HasQuantifierIn& x) { return show::con(name, {showQuantifier(x.quantifier)}, prec); },
                        [&](const ValidParameterType& x) { return show::con(name, {showParameterSort(x.sort)}, prec); },
                        [&](const auto&) { return name; },
                    },
                    c);
}

// Only the comparison and quantifier operations carry a field; the rest show as the bare name.
std::string showTypeClassOp(const TypeClassOp& o, int prec) {
  const std::string name = typeClassOpNames[o.index()];
  return std::visit(Overloaded{
                        [&](const CompareTC& x) { return show::con(name, {showComparisonOp(x.op)}, prec); },
                        [&](const QuantifierTC& x) { return show::con(name, {showQuantifier(x.quantifier)}, prec); },
                        [&](const auto&) { return name; },
                    },
                    o);
}

// The outer constructor follows the caller's `prec`, while the inner value is shown at application
// precedence `p`, so that an inner form with fields is parenthesised as an argument. A bare one is
// not: Nil gives "BuiltinConstructor Nil". The last handler builds a std::string explicitly
// because std::visit needs the same return type from each handler, and a plain literal would give
// a pointer.
std::string showBuiltin(const Builtin& b, int prec) {
  const int p = show::appPrec;
  return std::visit(Overloaded{
                        [&](const BuiltinConstructor& x) { return show::con("BuiltinConstructor", {showBuiltinConstructor(x, p)}, prec); },
                        [&](const BuiltinFunction& x) { return show::con("BuiltinFunction", {showBuiltinFunction(x, p)}, prec); },
                        [&](const BuiltinType& x) { return show::con("BuiltinType", {showBuiltinType(x, p)}, prec); },
                        [&](const BuiltinCast& x) { return show::con("BuiltinCast", {showBuiltinCast(x, p)}, prec); },
                        [&](const DerivedFunction& x) { return show::con("DerivedFunction", {showDerivedFunction(x, p)}, prec); },
                        [&](const TypeClass& x) { return show::con("TypeClass", {showTypeClass(x, p)}, prec); },
                        [&](const TypeClassOp& x) { return show::con("TypeClassOp", {showTypeClassOp(x, p)}, prec); },
                        [&](const NatInDomainConstraint&) { return std::string("NatInDomainConstraint"); },
                    },
                    b);
}

// ---- printed forms -------------------------------------------------------------

std::string builtinTypeText(const BuiltinType& t) {
  // The same order as builtinTypeNames without the "Type" ending: index 2 is "IndexType" there and
  // "Index" here. The assertions above measure builtinTypeNames, so a new builtin type must be
  // added to this table by hand at the matching position.
  static const char* const texts[] = {"Unit", "Bool", "Index", "Nat", "Rat", "List", "Vector", "Tensor"};
  return texts[t.index()];
}

// Number and tensor literals print their value alone, so an IndexLiteral 3 and a NatLiteral 3 both
// print "3"; showBuiltinConstructor keeps them apart. UnitLiteral and VectorLiteral reach the last
// handler and print as "unitLiteral" and "vectorLiteral".
std::string builtinConstructorText(const BuiltinConstructor& c) {
  return std::visit(Overloaded{
                        [](const Nil&) { return std::string("nil"); },
                        [](const Cons&) { return std::string("::"); },
                        [](const IndexLiteral& x) { return std::to_string(x.value); },
                        [](const NatLiteral& x) { return std::to_string(x.value); },
                        [](const BoolTensorLiteral& x) { return tensorText(x.value()); },
                        [](const NatTensorLiteral& x) { return tensorText(x.value()); },
                        [](const RatTensorLiteral& x) { return tensorText(x.value()); },
                        [&](const auto&) { return lowerFirst(constructorNames[c.index()]); },
                    },
                    c);
}

// The text does not identify the function: Neg and Sub both give "-", AtTensor and AtVector both
// "!", and the two foreach forms the same word. Domains are dropped, so Add prints "+" for any
// domain. The dot after a pointwise comparison tells it from the reduced one, which
// derivedFunctionText prints with the bare operator. StackTensor and Iterate fall through to their
// lowered table names.
std::string builtinFunctionText(const BuiltinFunction& f) {
  return std::visit(Overloaded{
                        [](const Not&) { return std::string("not"); },
                        [](const And&) { return std::string("and"); },
                        [](const Or&) { return std::string("or"); },
                        [](const Implies&) { return std::string("=>"); },
                        [](const QuantifyRatTensor& x) { return quantifierText(x.quantifier); },
                        [](const If&) { return std::string("if"); },
                        [](const CompareIndex& x) { return comparisonOpName(x.op); },
                        [](const CompareNat& x) { return comparisonOpName(x.op); },
                        [](const CompareRatTensorPointwise& x) { return comparisonOpName(x.op) + "."; },
                        [](const ReduceAndTensor&) { return std::string("reduceAnd"); },
                        [](const ReduceOrTensor&) { return std::string("reduceOr"); },
                        [](const Add&) { return std::string("+"); },
                        [](const Mul&) { return std::string("*"); },
                        [](const Neg&) { return std::string("-"); },
                        [](const Sub&) { return std::string("-"); },
                        [](const Div&) { return std::string("/"); },
                        [](const Min&) { return std::string("min"); },
                        [](const Max&) { return std::string("max"); },
                        [](const PowRat&) { return std::string("pow"); },
                        [](const ReduceAddRatTensor&) { return std::string("reduceAdd"); },
                        [](const ReduceMulRatTensor&) { return std::string("reduceMul"); },
                        [](const ReduceMinRatTensor&) { return std::string("reduceMin"); },
                        [](const ReduceMaxRatTensor&) { return std::string("reduceMax"); },
                        [](const AtTensor&) { return std::string("!"); },
                        [](const ConstTensor&) { return std::string("constTensor"); },
                        [](const ForeachTensor&) { return std::string("foreach"); },
                        [](const AtVector&) { return std::string("!"); },
                        [](const ForeachVector&) { return std::string("foreach"); },
                        [](const FoldList&) { return std::string("fold"); },
                        [](const MapList&) { return std::string("map"); },
                        [&](const auto&) { return lowerFirst(functionNames[f.index()]); },
                    },
                    f);
}

// The domain is dropped: FromNat prints "fromNat" whichever domain it holds.
std::string builtinCastText(const BuiltinCast& c) { return lowerFirst(castNames[c.index()]); }

// The reduced comparison is taken out first, because its identifier is a name such as
// "leRatTensorReduced" and not the operator. The other derived functions print the name of their
// identifier, so changing identifierOf changes this text too.
std::string derivedFunctionText(const DerivedFunction& d) {
  if (const auto* x = std::get_if<CompareRatTensorReduced>(&d)) return comparisonOpName(x->op);
  return identifierOf(d).name;
}

// The field stands in parentheses directly after the name, without the space that the debug form
// puts between a constructor and its field. Classes without a field print their table name
// unchanged.
std::string typeClassText(const TypeClass& c) {
  const std::string name = typeClassNames[c.index()];
  return std::visit(Overloaded{
                        [&](const HasCompare& x) { return name + "(" + comparisonOpName(x.op) + ")"; },
                        [&](const HasQuantifier& x) { return name + "(" + quantifierText(x.quantifier) + ")"; },
                        [&](const HasQuantifierIn& x) { return name + "(" + quantifierText(x.quantifier) + ")"; },
                        [&](const ValidParameterType& x) { return name + "(" + parameterSortText(x.sort) + ")"; },
                        [&](const auto&) { return name; },
                    },
                    c);
}

// Where an operation has a builtin counterpart, the text is the same: AddTC and Add both give "+",
// and TensorTypeTC gives "Tensor" like the type itself. As with the builtin functions, NegTC and
// SubTC share "-", so the text cannot be turned back into the operation.
std::string typeClassOpText(const TypeClassOp& o) {
  return std::visit(Overloaded{
                        [](const NegTC&) { return std::string("-"); },
                        [](const AddTC&) { return std::string("+"); },
                        [](const SubTC&) { return std::string("-"); },
                        [](const MulTC&) { return std::string("*"); },
                        [](const DivTC&) { return std::string("/"); },
                        [](const CompareTC& x) { return comparisonOpName(x.op); },
                        [](const AtTC&) { return std::string("!"); },
                        [](const MapTC&) { return std::string("map"); },
                        [](const FoldTC&) { return std::string("fold"); },
                        [](const ForeachTC&) { return std::string("foreach"); },
                        [](const QuantifierTC& x) { return quantifierText(x.quantifier); },
                        [](const TensorTypeTC&) { return std::string("Tensor"); },
                        [&](const auto&) { return lowerFirst(typeClassOpNames[o.index()]); },
                    },
                    o);
}

// Takes no precedence and adds no parentheses, so an operator such as "::" comes out bare and
// placing it is up to the caller. A new kind of builtin needs a handler both here and in
// showBuiltin.
std::string builtinText(const Builtin& b) {
  return std::visit(Overloaded{
                        [](const BuiltinConstructor& x) { return builtinConstructorText(x); },
                        [](const BuiltinFunction& x) { return builtinFunctionText(x); },
                        [](const BuiltinType& x) { return builtinTypeText(x); },
                        [](const BuiltinCast& x) { return builtinCastText(x); },
                        [](const DerivedFunction& x) { return derivedFunctionText(x); },
                        [](const TypeClass& x) { return typeClassText(x); },
                        [](const TypeClassOp& x) { return typeClassOpText(x); },
                        [](const NatInDomainConstraint&) { return std::string("natInDomainConstraint"); },
                    },
                    b);
}

}  // namespace quorlan::syntax
