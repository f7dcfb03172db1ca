#pragma once
// The generic typing rules of the standard builtin types, constructors and functions, and the
// shared rules of overloaded (type-class) operations. Each rule gives a builder of the builtin's
// type over any vocabulary with the standard-type and standard-data access interfaces; a typing
// table runs it with `dsl::fromDSL` at the occurrence's provenance, or through `unDSL` at a deeper
// level when it places the type under binders of its own.
//
// The binder names are part of what users see in printed types: "A", "B", "C" (type variables of
// operations), "t" (element type of vector literals, stacking and iteration), "d" (a vector length
// or a first dimension), "ds" (remaining dimensions), "n" (the size of an index literal), "n1",
// "n2" (the sizes of two compared indices), and "f", "e" (the lambdas inside an `Iterate` term).
// Explicit binders and instance binders carry no name.
//
// Definitions in TypingImpl.hpp, instantiated for the standard vocabulary in Typing.cpp.

#include <cstdint>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/DSL.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

// What the generic typing rules need of a vocabulary.
template <class B>
concept BuiltinHasStandardTypesAndData = BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>;

// ---- Types, constructors and shared operation rules -------------------------------------------

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinType(const syntax::BuiltinType& t);

template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinConstructor(const syntax::BuiltinConstructor& c);

// {A : Type} → List A
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfNil();
// {A : Type} → A → List A → List A
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfCons();
// {t : Type} → {d : Nat} → Iterate {Type} (λf. λe. t → f e) d (Vector t .d)
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfVecLiteral();
// Iterate {Type} (λ(f : Type → Type). λ(e : Type). elem → f e) count result: once the count is a
// literal k and the term is normalised, k explicit arguments of type `elem` before `result`.
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfVecLiteralCast(const dsl::DSLExpr<B>& result, const dsl::DSLExpr<B>& elem,
                                     const dsl::DSLExpr<B>& count);

// {A : Type} → {B : Type} → {{c A B}} → A → B
template <Vocabulary B>
dsl::DSLExpr<B> typeOfTCOp1(dsl::NoDeduce<dsl::DSLBody2<B>> constraint);
// {A : Type} → {B : Type} → {C : Type} → {{c A B C}} → A → B → C
template <Vocabulary B>
dsl::DSLExpr<B> typeOfTCOp2(dsl::NoDeduce<dsl::DSLBody3<B>> constraint);
// {A : Type} → {B : Type} → (A → B) → F A → F B; F applied by appending one explicit argument.
template <Vocabulary B>
dsl::DSLExpr<B> typeOfMap(const dsl::DSLExpr<B>& container);
// {A : Type} → {B : Type} → (A → B → B) → B → F A → B
template <Vocabulary B>
dsl::DSLExpr<B> typeOfFold(const dsl::DSLExpr<B>& container);
// (A → Tensor Bool .[]) → Tensor Bool .[]
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfQuantifier(const dsl::DSLExpr<B>& domain);

// ---- Builtin functions ------------------------------------------------------------------------

// The type of each of the 32 standard functions (the operation domain of `Add` and `Mul` chooses
// between naturals and rational tensors; comparisons and quantifiers do not change the type).
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfBuiltinFunction(const syntax::BuiltinFunction& f);

// .{ds : List Nat} → Tensor A .ds → Tensor A .ds
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorOp1(const dsl::DSLExpr<B>& elem);
// .{ds : List Nat} → Tensor A .ds → Tensor A .ds → Tensor A .ds
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorOp2(const dsl::DSLExpr<B>& elem);
// .{ds : List Nat} → Tensor A .[] → Tensor A .ds → Tensor A .[]: the start value, then the tensor.
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorReduceOp(const dsl::DSLExpr<B>& elem);
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorRatReduceOp();
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfTensorBoolReduceOp();
// {A : Type} → Tensor Bool .[] → A → A → A
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfIf();
// {A : Type} → .{d : Nat} → Vector A .d → Index .d → A
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfAtVector();
// {A : Type} → .{d : Nat} → .{ds : List Nat} → Tensor A .(d ∷ ds) → Index .d → Tensor A .ds
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfAtTensor();
// {t : Type} → {d : Nat} → .{ds : List Nat} → d slices of Tensor t .ds → Tensor t .(d ∷ ds)
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfStackTensor();
// {A : Type} → Tensor A .[] → (x : List Nat) → Tensor A .x
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfConstTensor();
// (X → Y) → R, R built one level below the function binder.
template <Vocabulary B>
dsl::DSLExpr<B> typeOfForeach(const dsl::DSLExpr<B>& result, const dsl::DSLExpr<B>& argType,
                              const dsl::DSLExpr<B>& fnResult);
// {A : Type} → {d : Nat} → .{ds : List Nat} → (Index .d → Tensor A .ds) → Tensor A .(d ∷ ds)
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfForeachTensor();
// {A : Type} → {d : Nat} → (Index .d → A) → Vector A .d
template <BuiltinHasStandardTypesAndData B>
dsl::DSLExpr<B> typeOfForeachVector();

// ---- The standard vocabulary ------------------------------------------------------------------

#define QUORLAN_TYPING_DECLARE(EXTERN, B)                                                                        \
  EXTERN template dsl::DSLExpr<B> typeOfBuiltinType<B>(const syntax::BuiltinType&);                              \
  EXTERN template dsl::DSLExpr<B> typeOfBuiltinConstructor<B>(const syntax::BuiltinConstructor&);                \
  EXTERN template dsl::DSLExpr<B> typeOfNil<B>();                                                                \
  EXTERN template dsl::DSLExpr<B> typeOfCons<B>();                                                               \
  EXTERN template dsl::DSLExpr<B> typeOfVecLiteral<B>();                                                         \
  EXTERN template dsl::DSLExpr<B> typeOfVecLiteralCast<B>(const dsl::DSLExpr<B>&, const dsl::DSLExpr<B>&,        \
                                                          const dsl::DSLExpr<B>&);                               \
  EXTERN template dsl::DSLExpr<B> typeOfTCOp1<B>(dsl::DSLBody2<B>);                                              \
  EXTERN template dsl::DSLExpr<B> typeOfTCOp2<B>(dsl::DSLBody3<B>);                                              \
  EXTERN template dsl::DSLExpr<B> typeOfMap<B>(const dsl::DSLExpr<B>&);                                          \
  EXTERN template dsl::DSLExpr<B> typeOfFold<B>(const dsl::DSLExpr<B>&);                                         \
  EXTERN template dsl::DSLExpr<B> typeOfQuantifier<B>(const dsl::DSLExpr<B>&);                                   \
  EXTERN template dsl::DSLExpr<B> typeOfBuiltinFunction<B>(const syntax::BuiltinFunction&);                      \
  EXTERN template dsl::DSLExpr<B> typeOfTensorOp1<B>(const dsl::DSLExpr<B>&);                                    \
  EXTERN template dsl::DSLExpr<B> typeOfTensorOp2<B>(const dsl::DSLExpr<B>&);                                    \
  EXTERN template dsl::DSLExpr<B> typeOfTensorReduceOp<B>(const dsl::DSLExpr<B>&);                               \
  EXTERN template dsl::DSLExpr<B> typeOfTensorRatReduceOp<B>();                                                  \
  EXTERN template dsl::DSLExpr<B> typeOfTensorBoolReduceOp<B>();                                                 \
  EXTERN template dsl::DSLExpr<B> typeOfIf<B>();                                                                 \
  EXTERN template dsl::DSLExpr<B> typeOfAtVector<B>();                                                           \
  EXTERN template dsl::DSLExpr<B> typeOfAtTensor<B>();                                                           \
  EXTERN template dsl::DSLExpr<B> typeOfStackTensor<B>();                                                        \
  EXTERN template dsl::DSLExpr<B> typeOfConstTensor<B>();                                                        \
  EXTERN template dsl::DSLExpr<B> typeOfForeach<B>(const dsl::DSLExpr<B>&, const dsl::DSLExpr<B>&,               \
                                                   const dsl::DSLExpr<B>&);                                      \
  EXTERN template dsl::DSLExpr<B> typeOfForeachTensor<B>();                                                      \
  EXTERN template dsl::DSLExpr<B> typeOfForeachVector<B>();

QUORLAN_TYPING_DECLARE(extern, Builtin)

}  // namespace quorlan
