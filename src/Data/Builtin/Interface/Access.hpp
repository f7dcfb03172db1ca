/*
 * Maps a builtin vocabulary type B to its accessors at compile time, in three layers tied together
 * by name: a trait template, a concept that checks the trait, and free functions that forward to
 * it. A call such as accessNatLitBuiltin<B>() has its constraint checked first, then returns the
 * reference that BuiltinHasNatLiteralsTraits<B> hands out, without copying the accessor. An
 * operation therefore has to appear in the specialisation, in the concept and among the functions,
 * with the same name and payload in each. The interfaces are independent of one another, except
 * that BuiltinHasRatLiterals also demands BuiltinHasTensors.
 */
#pragma once
// The access interfaces through which generic code recognises and builds the standard operations
// in any builtin vocabulary that has them, without naming the vocabulary's constructors.
//
// Each interface `BuiltinHasX` is a trait class template `BuiltinHasXTraits<B>`, specialised by a
// vocabulary that has the operations, and a concept that checks the specialisation. Generic code
// requires the concept, so code that needs an operation does not compile for a vocabulary without
// it. Every operation is also a free function of the same name (`accessNatLitBuiltin<B>()`), which
// gives the vocabulary's constant accessor; accessors are built once and never change.
//
// A specialisation supplies, as static member functions, exactly the operations of its interface:
//   accessors:  static const Accessor<B, Payload>& accessX();
//   build only: static B mkBuiltinTypeClass(const syntax::TypeClass&);
//   recognise:  static std::optional<syntax::BinderType> getBuiltinBinder(const B&);
// Payloads: `Unit` for operations without data, `std::int64_t` for natural and index literals,
// `syntax::Tensor<E>` for tensor literals, `ComparisonOp` and `Quantifier` where named.

#include <concepts>
#include <cstdint>
#include <optional>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Accessor.hpp"
#include "Syntax/Binder.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

using syntax::ComparisonOp;
using syntax::Quantifier;

// ---- Trait templates (specialised per vocabulary) ---------------------------------------------
// The primary templates are empty: a vocabulary without the interface fails its concept.

template <class B> struct BuiltinHasStandardDataTraits {};
// A specialisation must be declared before anything checks the matching concept for its B. The
// check instantiates the primary template, and specialising it for the same B after that is
// ill-formed.
template <class B> struct BuiltinHasStandardTypesTraits {};
template <class B> struct BuiltinHasStandardTypeClassesTraits {};
template <class B> struct BuiltinHasBindersTraits {};
template <class B> struct BuiltinHasIterateTraits {};
template <class B> struct BuiltinHasNatTypeTraits {};
template <class B> struct BuiltinHasIndexLiteralsTraits {};
template <class B> struct BuiltinHasNatLiteralsTraits {};
template <class B> struct BuiltinHasTensorsTraits {};
template <class B> struct BuiltinHasRatLiteralsTraits {};
template <class B> struct BuiltinHasBoolLiteralsTraits {};
template <class B> struct BuiltinHasForeachTraits {};
template <class B> struct BuiltinHasVectorsTraits {};
template <class B> struct BuiltinHasListLiteralsTraits {};

// ---- Concepts ---------------------------------------------------------------------------------

#define QUORLAN_ACCESS_REQ(Traits, op, Payload) \
  { Traits<B>::op() } -> std::same_as<const Accessor<B, Payload>&>

// The exact match on a const reference rejects an accessor returned by value, one returned by
// non-const reference and one with another payload type. Here the payload says which constructor
// or function it is, so one accessor covers the whole standard set.
template <class B>
concept BuiltinHasStandardData = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasStandardDataTraits, accessBuiltinConstructor, syntax::BuiltinConstructor);
  QUORLAN_ACCESS_REQ(BuiltinHasStandardDataTraits, accessBuiltinFunction, syntax::BuiltinFunction);
};

// Kept apart from the constructors and functions above, so a vocabulary can offer the standard
// types without the standard data, or the reverse.
template <class B>
concept BuiltinHasStandardTypes = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasStandardTypesTraits, accessBuiltinType, syntax::BuiltinType);
};

// Only building is asked for: generic code can put a type class into B, but cannot use this
// interface to recognise one. The result must be a B by value, not a reference to a stored one.
template <class B>
concept BuiltinHasStandardTypeClasses = requires(const syntax::TypeClass& tc) {
  { BuiltinHasStandardTypeClassesTraits<B>::mkBuiltinTypeClass(tc) } -> std::same_as<B>;
};

// The reverse case, recognition without a builder. The argument is a const B, so the
// specialisation's function must accept one, and the answer must be an optional by value.
template <class B>
concept BuiltinHasBinders = requires(const B& b) {
  { BuiltinHasBindersTraits<B>::getBuiltinBinder(b) } -> std::same_as<std::optional<syntax::BinderType>>;
};

// With a Unit payload, getExpr is a yes-or-no test: an engaged optional means the builtin is this
// operation, and mkExpr(unit) builds it.
template <class B>
concept BuiltinHasIterate = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasIterateTraits, accessIterateBuiltin, Unit);
};

// Having the type of naturals says nothing about literals or arithmetic on them; code that needs
// those must require BuiltinHasNatLiterals as well.
template <class B>
concept BuiltinHasNatType = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasNatTypeTraits, accessNatTypeBuiltin, Unit);
};

// The payload is the index value alone. The size of the index type is not part of it, so code that
// needs the size must get it elsewhere.
template <class B>
concept BuiltinHasIndexLiterals = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasIndexLiteralsTraits, accessIndexLitBuiltin, std::int64_t);
};

// Naturals have both a scalar and a tensor literal, as two separate accessors, so code that looks
// for constants has to try both. For example, accessNatLitBuiltin<B>().mkExpr(3) builds a scalar
// literal from which the same accessor's getExpr reads back 3.
template <class B>
concept BuiltinHasNatLiterals = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasNatLiteralsTraits, accessNatLitBuiltin, std::int64_t);
  QUORLAN_ACCESS_REQ(BuiltinHasNatLiteralsTraits, accessNatTensorLitBuiltin, syntax::Tensor<std::int64_t>);
  QUORLAN_ACCESS_REQ(BuiltinHasNatLiteralsTraits, accessAddNatBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasNatLiteralsTraits, accessMulNatBuiltin, Unit);
};

// BuiltinHasRatLiterals builds on this concept, so a requirement added here also binds each
// vocabulary that offers rational literals. The payloads are Unit even for stacking: the stacked
// elements are arguments on the spine (stackElements in StackTensorArgs), not data of the builtin.
template <class B>
concept BuiltinHasTensors = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasTensorsTraits, accessStackTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasTensorsTraits, accessConstTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasTensorsTraits, accessAtTensorBuiltin, Unit);
};

// Code that computes on rational tensors can always stack, fill and index them.
template <class B>
concept BuiltinHasRatLiterals = BuiltinHasTensors<B> && requires {
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessRatTensorLitBuiltin, syntax::Tensor<mpq_class>);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessNegRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessAddRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessMulRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessSubRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessDivRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessMinRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessMaxRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessPowRatTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessReduceAddRatBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessReduceMulRatBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessReduceMinRatBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasRatLiteralsTraits, accessReduceMaxRatBuiltin, Unit);
};

// As with rationals, the only literal is a tensor literal. A comparison accessor covers all
// operators of its operand kind: its payload is the ComparisonOp, so getExpr tells both that the
// builtin is such a comparison and which one. Pointwise and reduced comparisons of rational
// tensors have separate accessors, and code that handles both must ask each. Although some
// operations here work on rational tensors, this concept implies neither BuiltinHasRatLiterals nor
// BuiltinHasTensors; code that also needs those must require them by name.
template <class B>
concept BuiltinHasBoolLiterals = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessBoolTensorLitBuiltin, syntax::Tensor<bool>);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessNotBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessAndBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessOrBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessImpliesBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessReduceAndBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessReduceOrBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessIfBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessCompareIndexBuiltin, ComparisonOp);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessCompareNatBuiltin, ComparisonOp);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessCompareRatTensorPointwiseBuiltin, ComparisonOp);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessCompareRatTensorReducedBuiltin, ComparisonOp);
  QUORLAN_ACCESS_REQ(BuiltinHasBoolLiteralsTraits, accessQuantifyRatTensorBuiltin, Quantifier);
};

// Both forms are required together, so a vocabulary with only the tensor form or only the vector
// form does not satisfy the concept. The element type, the dimensions and the function are spine
// arguments, read through ForeachTensorArgs and ForeachVectorArgs.
template <class B>
concept BuiltinHasForeach = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasForeachTraits, accessForeachTensorBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasForeachTraits, accessForeachVectorBuiltin, Unit);
};

// Unlike a tensor literal, whose elements are the payload, a vector literal carries Unit: its
// elements follow the builtin on the spine and are read as vecLitElements of VecLitArgs.
template <class B>
concept BuiltinHasVectors = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasVectorsTraits, accessVecLitBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasVectorsTraits, accessAtVectorBuiltin, Unit);
};

// There is no accessor for a whole list literal. A list is built from nil and cons, so recognising
// one means following the cons cells down to nil.
template <class B>
concept BuiltinHasListLiterals = requires {
  QUORLAN_ACCESS_REQ(BuiltinHasListLiteralsTraits, accessNilBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasListLiteralsTraits, accessConsBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasListLiteralsTraits, accessMapListBuiltin, Unit);
  QUORLAN_ACCESS_REQ(BuiltinHasListLiteralsTraits, accessFoldListBuiltin, Unit);
};

#undef QUORLAN_ACCESS_REQ

// ---- The operations as free functions ---------------------------------------------------------

#define QUORLAN_ACCESS_FN(Concept, op, Payload)      \
  template <Concept B>                               \
  const Accessor<B, Payload>& op() {                 \
    return Concept##Traits<B>::op();                 \
  }

// B appears in no parameter, so it cannot be deduced and callers must write it out, as in
// accessBuiltinType<B>(). The macro forms the trait name by pasting Traits onto the concept name,
// so renaming one of the pair without the other breaks the build. A payload type with a comma
// outside parentheses would be split into two macro arguments.
QUORLAN_ACCESS_FN(BuiltinHasStandardData, accessBuiltinConstructor, syntax::BuiltinConstructor)
QUORLAN_ACCESS_FN(BuiltinHasStandardData, accessBuiltinFunction, syntax::BuiltinFunction)

QUORLAN_ACCESS_FN(BuiltinHasStandardTypes, accessBuiltinType, syntax::BuiltinType)

template <BuiltinHasStandardTypeClasses B>
B mkBuiltinTypeClass(const syntax::TypeClass& tc) {
  // The qualified name selects the trait's member, not this function again. B occurs only in the
  // return type, so callers name it explicitly.
  return BuiltinHasStandardTypeClassesTraits<B>::mkBuiltinTypeClass(tc);
}

// The one operation here whose B is deduced from its argument, so callers can write
// getBuiltinBinder(b) without naming the vocabulary.
template <BuiltinHasBinders B>
std::optional<syntax::BinderType> getBuiltinBinder(const B& b) {
  // The optional is passed on unchanged, so an empty result means whatever the specialisation
  // means by it.
  return BuiltinHasBindersTraits<B>::getBuiltinBinder(b);
}

// Payloads must match those in the concepts exactly. The concept is checked first, so a mismatch
// here shows up only when the function is instantiated, as a reference that cannot bind to the
// trait's accessor.
QUORLAN_ACCESS_FN(BuiltinHasIterate, accessIterateBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasNatType, accessNatTypeBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasIndexLiterals, accessIndexLitBuiltin, std::int64_t)

QUORLAN_ACCESS_FN(BuiltinHasNatLiterals, accessNatLitBuiltin, std::int64_t)
QUORLAN_ACCESS_FN(BuiltinHasNatLiterals, accessNatTensorLitBuiltin, syntax::Tensor<std::int64_t>)
QUORLAN_ACCESS_FN(BuiltinHasNatLiterals, accessAddNatBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasNatLiterals, accessMulNatBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasTensors, accessStackTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasTensors, accessConstTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasTensors, accessAtTensorBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessRatTensorLitBuiltin, syntax::Tensor<mpq_class>)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessNegRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessAddRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessMulRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessSubRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessDivRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessMinRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessMaxRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessPowRatTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessReduceAddRatBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessReduceMulRatBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessReduceMinRatBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasRatLiterals, accessReduceMaxRatBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessBoolTensorLitBuiltin, syntax::Tensor<bool>)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessNotBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessAndBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessOrBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessImpliesBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessReduceAndBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessReduceOrBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessIfBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessCompareIndexBuiltin, ComparisonOp)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessCompareNatBuiltin, ComparisonOp)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessCompareRatTensorPointwiseBuiltin, ComparisonOp)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessCompareRatTensorReducedBuiltin, ComparisonOp)
QUORLAN_ACCESS_FN(BuiltinHasBoolLiterals, accessQuantifyRatTensorBuiltin, Quantifier)

QUORLAN_ACCESS_FN(BuiltinHasForeach, accessForeachTensorBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasForeach, accessForeachVectorBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasVectors, accessVecLitBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasVectors, accessAtVectorBuiltin, Unit)

QUORLAN_ACCESS_FN(BuiltinHasListLiterals, accessNilBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasListLiterals, accessConsBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasListLiterals, accessMapListBuiltin, Unit)
QUORLAN_ACCESS_FN(BuiltinHasListLiterals, accessFoldListBuiltin, Unit)

#undef QUORLAN_ACCESS_FN

}  // namespace quorlan
