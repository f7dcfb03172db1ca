/*
 * Declares function templates that return DSLExpr<B> and are composed by nesting calls: leaves
 * wrap a single builtin, type, list and constraint builders apply leaves to arguments, and binders
 * take a C++ callback that receives the bound variable. No call has to precede another. Builders
 * whose parameters do not mention B, such as tNat or natLit, must be called with B spelled out.
 * The two macros at the end list the signatures to instantiate, so a builder added or changed here
 * has to be matched in Data/DSLImpl.hpp and, to be linkable for Builtin, in one of those lists.
 */
#pragma once
// The type vocabulary in which builtin signatures, instance heads and constraints are written: the
// standard types, binders over naturals and dimension lists, list and literal builders, four
// builtin-function applications and one builder per standard type class.
//
// Every builder is generic in the vocabulary B and reaches it only through the access interfaces
// it needs (T: `BuiltinHasStandardTypes`, D: `BuiltinHasStandardData`, C:
// `BuiltinHasStandardTypeClasses`). A leaf builder asks the accessor for its builtin once, when it
// is created, and reuses it on every run; the payload-free types are shared constants.
//
// Binder names introduced here, shown to users: "n", "d", "ds", "t", "f", "e".
//
// Definitions in Data/DSLImpl.hpp, instantiated for the standard vocabulary in Data/DSL.cpp.

#include <cstdint>
#include <vector>

#include <gmpxx.h>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/DSL.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::dsl {

// ---- Leaves -----------------------------------------------------------------------------------

template <BuiltinHasStandardTypes B>
DSLExpr<B> builtinType(const syntax::BuiltinType& t);
// Nil, cons and the literal builders all obtain their constructor here. A payload such as the
// number in a NatLiteral becomes part of the leaf itself and is not an argument applied to it.
template <BuiltinHasStandardData B>
DSLExpr<B> builtinConstructor(const syntax::BuiltinConstructor& c);
// The function alone, without arguments. Variants are selected by the payload of `f`: addNat, for
// instance, asks for Add with the domain AddNat.
template <BuiltinHasStandardData B>
DSLExpr<B> builtinFunction(const syntax::BuiltinFunction& f);
// The class alone, without its type arguments; typeClass below applies it. The result is not kept
// anywhere, so each constraint builder call creates a fresh leaf.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> builtinTypeClass(const syntax::TypeClass& tc);

// ---- Types ------------------------------------------------------------------------------------
// Element types are explicit relevant arguments; sizes and dimension lists explicit irrelevant.

template <BuiltinHasStandardTypes B>
DSLExpr<B> tUnit();
// Bool as a bare type; for a tensor of them use tBoolTensor.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tBool();
// Nat serves for numbers as well as for sizes: the binders over "n" and "d" and the elements of
// dimension lists all use this expression, so a change here reaches every one of them.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tNat();
// The same expression as tNat. Dimensions have no type of their own, so a dimension may stand
// wherever a natural is expected and the other way round.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tDim();
// Rat as a bare type; for a tensor of them use tRatTensor.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tRat();
// List not yet applied to an element type, for a caller that needs the type constructor itself.
// tList is the applied form.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tListRaw();
// Vector without either argument. A caller applying it by hand must give the element type first,
// as a relevant argument, and then the size, as an irrelevant one.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tVectorRaw();
// Tensor without either argument, with the same order and relevance rule as tVectorRaw, except
// that the second argument is a whole dimension list.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tTensorRaw();
// List applied to `elem`; tList(tRat<B>()) is List Rat.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tList(const DSLExpr<B>& elem);
// List Nat: the type of dimension lists.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tDims();
// Index applied to `size`, which is irrelevant. Unlike List, Vector and Tensor, the unapplied
// Index has no builder of its own here, but builtinType can supply it.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tIndex(const DSLExpr<B>& size);
// Vector applied to `elem` and then `size`; tVector(tRat<B>(), dim<B>(3)) is Vector Rat 3, with 3
// passed as irrelevant. The size is one natural, not a list.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tVector(const DSLExpr<B>& elem, const DSLExpr<B>& size);
// Tensor applied to `elem` and then `dims`, where `dims` is one expression of type List Nat. For a
// 2 by 3 tensor it is dimCons(dim<B>(2), dimCons(dim<B>(3), dimNil<B>())), and for a
// zero-dimensional one it is dimNil<B>().
template <BuiltinHasStandardTypes B>
DSLExpr<B> tTensor(const DSLExpr<B>& elem, const DSLExpr<B>& dims);
// tTensor with the element type fixed to Bool; `dims` is a dimension list, as there.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tBoolTensor(const DSLExpr<B>& dims);
// tTensor with the element type fixed to Nat. Here Nat is the type of the entries, while the
// naturals inside `dims` are the sizes.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tNatTensor(const DSLExpr<B>& dims);
// tTensor with the element type fixed to Rat; tRatTensor(singletonDim<B>(5)) is the type of a
// rational tensor with five entries in one dimension.
template <BuiltinHasStandardTypes B>
DSLExpr<B> tRatTensor(const DSLExpr<B>& dims);

// ---- Binders ----------------------------------------------------------------------------------

// {n : Nat}, relevant.
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllNat(NoDeduce<DSLBody<B>> body);
// .{name : Nat}
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllIrrelevantNat(const Name& name, NoDeduce<DSLBody<B>> body);
// An implicit irrelevant lambda over Nat.
template <BuiltinHasStandardTypes B>
DSLExpr<B> irrelImplNatLam(const Name& name, NoDeduce<DSLBody<B>> body);
// {d : Nat} of the caller's relevance.
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllDim(Relevance relevance, NoDeduce<DSLBody<B>> body);
// An implicit irrelevant lambda "d" over Nat.
template <BuiltinHasStandardTypes B>
DSLExpr<B> lamDim(NoDeduce<DSLBody<B>> body);
// .{ds : List Nat}
template <BuiltinHasStandardTypes B>
DSLExpr<B> forAllDims(NoDeduce<DSLBody<B>> body);
// An implicit irrelevant lambda "ds" over List Nat.
template <BuiltinHasStandardTypes B>
DSLExpr<B> lamDims(NoDeduce<DSLBody<B>> body);
// An explicit irrelevant lambda "t" over Type.
template <Vocabulary B>
DSLExpr<B> lamType(NoDeduce<DSLBody<B>> body);

// ---- Lists and literals -----------------------------------------------------------------------

template <BuiltinHasStandardData B>
DSLExpr<B> nil(const DSLExpr<B>& elemType);
// The element type fills the constructor's implicit argument, and `head` and `tail` follow as
// explicit ones. Nothing here compares the three, so the caller must pass a head of type
// `elemType` and a tail of type List `elemType`.
template <BuiltinHasStandardData B>
DSLExpr<B> cons(const DSLExpr<B>& elemType, const DSLExpr<B>& head, const DSLExpr<B>& tail);
// The empty list at Nat, used as the end of every dimension list built below. On its own it is the
// shape of a tensor without dimensions. It needs both interfaces because Nat comes from the types
// and Nil from the data.
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> dimNil();
// cons at Nat: `head` is one dimension and `tail` the list of those after it. The first dimension
// of a shape is therefore the outermost dimCons.
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> dimCons(const DSLExpr<B>& head, const DSLExpr<B>& tail);
// A natural number literal. The parameter is signed and passed on unchanged, so giving a value
// that is a natural is the caller's part.
template <BuiltinHasStandardData B>
DSLExpr<B> natLit(std::int64_t n);
// Returns exactly what natLit returns, so dim<B>(3) and natLit<B>(3) are interchangeable; the name
// only marks the number as a size.
template <BuiltinHasStandardData B>
DSLExpr<B> dim(std::int64_t n);
// A dimension list with one entry: singletonDim<B>(5) is dimCons(natLit<B>(5), dimNil<B>()), the
// shape of a one-dimensional tensor with five entries.
template <class B>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> singletonDim(std::int64_t n);
// The dimension list of the tensor's shape, built from the right; the values are not looked at.
template <class B, class E>
  requires BuiltinHasStandardTypes<B> && BuiltinHasStandardData<B>
DSLExpr<B> shapeOf(const syntax::Tensor<E>& tensor);
// Zero-dimensional constant tensor literals.
template <BuiltinHasStandardData B>
DSLExpr<B> boolLit(bool v);
// The rational is stored as the single entry of a tensor with an empty shape, so it is a tensor
// literal like boolLit and not a bare rational.
template <BuiltinHasStandardData B>
DSLExpr<B> ratLit(const mpq_class& v);
// Unlike boolLit and ratLit this is not wrapped in a tensor. It carries no value, so one shared
// expression serves every call.
template <BuiltinHasStandardData B>
DSLExpr<B> unitLit();

// ---- Builtin-function applications ------------------------------------------------------------
// Arguments in the order of the operations' argument records.

template <BuiltinHasStandardData B>
DSLExpr<B> addNat(const DSLExpr<B>& x, const DSLExpr<B>& y);
// `type` fills the implicit argument and is meant to be the type of both branches; the explicit
// arguments follow as `cond`, `x`, `y`. All four are expressions of the language being built, so
// this is not a C++ choice: both branches end up in the result.
template <BuiltinHasStandardData B>
DSLExpr<B> ite(const DSLExpr<B>& type, const DSLExpr<B>& cond, const DSLExpr<B>& x, const DSLExpr<B>& y);
// `elemType` is implicit, and `value` comes before `dims`. Here `dims` is a relevant argument,
// whereas the same list given to tTensor is irrelevant, so an irrelevantly bound "ds" may do for
// the type but not for this call.
template <BuiltinHasStandardData B>
DSLExpr<B> constTensor(const DSLExpr<B>& elemType, const DSLExpr<B>& value, const DSLExpr<B>& dims);
// Iterate {a} step n x0, where step is λ(f : a → a). λ(e : a). stepBody(f, e), both lambdas
// explicit, relevant and displayed by name.
template <BuiltinHasStandardData B>
DSLExpr<B> iterate(const DSLExpr<B>& elemType, NoDeduce<DSLBody2<B>> stepBody, const DSLExpr<B>& count,
                   const DSLExpr<B>& start);

// ---- Type-class constraints -------------------------------------------------------------------
// The class builtin applied to its type arguments, all explicit and relevant, in order.

template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> typeClass(const syntax::TypeClass& tc, const std::vector<DSLExpr<B>>& args);
// A constraint over exactly three types, the form shared by hasAdd, hasSub, hasMul and hasDiv. The
// order of `a`, `b` and `c` is kept, so swapping two different types gives a different constraint.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> numOp2TypeClass(const syntax::TypeClass& tc, const DSLExpr<B>& a, const DSLExpr<B>& b,
                           const DSLExpr<B>& c);
// The comparison operator belongs to the class itself and is not a type argument. Constraints for
// two different operators therefore have different heads even when `a`, `b` and `c` agree.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasCompare(syntax::ComparisonOp op, const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// The quantifier is part of the class, as the operator is in hasCompare, which leaves `a` as the
// only type argument.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasQuantifier(syntax::Quantifier q, const DSLExpr<B>& a);
// A class separate from the one behind hasQuantifier, over three types instead of one; the
// quantifier is again part of the class.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasQuantifierIn(syntax::Quantifier q, const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasAdd applied to `a`, `b` and `c`. The class has no payload; which addition is meant is told by
// the three types alone.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasAdd(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasSub over three types, in the form of hasAdd.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasSub(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasMul over three types, in the form of hasAdd.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasMul(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasDiv over three types, in the form of hasAdd.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasDiv(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasNeg takes two types, one fewer than the classes above, so numOp2TypeClass cannot build it.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasNeg(const DSLExpr<B>& a, const DSLExpr<B>& b);
// HasAt over three types, in the order given. It is built by typeClass directly.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasAt(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasForeach over three types, in the order given.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasForeach(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// HasMap over a single argument, which is passed on as it is.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasMap(const DSLExpr<B>& a);
// HasFold over a single argument, like hasMap.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasFold(const DSLExpr<B>& a);
// The literal's value is no part of the constraint: two different numbers used at the same type
// `a` give the same HasNatLits a.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasNatLits(const DSLExpr<B>& a);
// The counterpart of hasNatLits for rational literals, again without the value.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasRatLits(const DSLExpr<B>& a);
// Takes three types where the two number-literal classes take one. The number of elements in the
// literal is not a parameter of this builder.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> hasVecLits(const DSLExpr<B>& a, const DSLExpr<B>& b, const DSLExpr<B>& c);
// The sort is part of the class, so an inferable and a non-inferable parameter of the same type
// give different constraints. The two builders below fix the sort.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validParameterType(syntax::ParameterSort sort, const DSLExpr<B>& a);
// validParameterType with the sort Inferable.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validInferableParameterType(const DSLExpr<B>& a);
// validParameterType with the sort NonInferable.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNonInferableParameterType(const DSLExpr<B>& a);
// A constraint on a whole type `a`, with no payload; the validity rule itself lies with the class
// and is not applied here.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validPropertyType(const DSLExpr<B>& a);
// Constrains the type of a network as a whole; validNetworkTensorType is a separate class.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNetworkType(const DSLExpr<B>& a);
// Built like validNetworkType but with a different class, so having one constraint does not supply
// the other.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validNetworkTensorType(const DSLExpr<B>& a);
// Constrains the type of a dataset as a whole; the next two builders use separate classes for its
// element types.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetType(const DSLExpr<B>& a);
// For the element type of a list dataset. Pass the element, not the list: `a` is used unchanged
// and no List is taken off it.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetListElementType(const DSLExpr<B>& a);
// For the element type of a tensor dataset, with the same rule: `a` is the element and not the
// tensor.
template <BuiltinHasStandardTypeClasses B>
DSLExpr<B> validDatasetTensorElementType(const DSLExpr<B>& a);

// ---- The standard vocabulary ------------------------------------------------------------------

#define QUORLAN_DSL_TYPES_DECLARE(EXTERN, B)                                                                     \
  EXTERN template DSLExpr<B> builtinType<B>(const syntax::BuiltinType&);                                         \
  EXTERN template DSLExpr<B> builtinConstructor<B>(const syntax::BuiltinConstructor&);                           \
  EXTERN template DSLExpr<B> builtinFunction<B>(const syntax::BuiltinFunction&);                                 \
  EXTERN template DSLExpr<B> tUnit<B>();                                                                         \
  EXTERN template DSLExpr<B> tBool<B>();                                                                         \
  EXTERN template DSLExpr<B> tNat<B>();                                                                          \
  EXTERN template DSLExpr<B> tDim<B>();                                                                          \
  EXTERN template DSLExpr<B> tRat<B>();                                                                          \
  EXTERN template DSLExpr<B> tListRaw<B>();                                                                      \
  EXTERN template DSLExpr<B> tVectorRaw<B>();                                                                    \
  EXTERN template DSLExpr<B> tTensorRaw<B>();                                                                    \
  EXTERN template DSLExpr<B> tList<B>(const DSLExpr<B>&);                                                        \
  EXTERN template DSLExpr<B> tDims<B>();                                                                         \
  EXTERN template DSLExpr<B> tIndex<B>(const DSLExpr<B>&);                                                       \
  EXTERN template DSLExpr<B> tVector<B>(const DSLExpr<B>&, const DSLExpr<B>&);                                   \
  EXTERN template DSLExpr<B> tTensor<B>(const DSLExpr<B>&, const DSLExpr<B>&);                                   \
  EXTERN template DSLExpr<B> tBoolTensor<B>(const DSLExpr<B>&);                                                  \
  EXTERN template DSLExpr<B> tNatTensor<B>(const DSLExpr<B>&);                                                   \
  EXTERN template DSLExpr<B> tRatTensor<B>(const DSLExpr<B>&);                                                   \
  EXTERN template DSLExpr<B> forAllNat<B>(DSLBody<B>);                                                           \
  EXTERN template DSLExpr<B> forAllIrrelevantNat<B>(const Name&, DSLBody<B>);                                    \
  EXTERN template DSLExpr<B> irrelImplNatLam<B>(const Name&, DSLBody<B>);                                        \
  EXTERN template DSLExpr<B> forAllDim<B>(Relevance, DSLBody<B>);                                                \
  EXTERN template DSLExpr<B> lamDim<B>(DSLBody<B>);                                                              \
  EXTERN template DSLExpr<B> forAllDims<B>(DSLBody<B>);                                                          \
  EXTERN template DSLExpr<B> lamDims<B>(DSLBody<B>);                                                             \
  EXTERN template DSLExpr<B> lamType<B>(DSLBody<B>);                                                             \
  EXTERN template DSLExpr<B> nil<B>(const DSLExpr<B>&);                                                          \
  EXTERN template DSLExpr<B> cons<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                   \
  EXTERN template DSLExpr<B> dimNil<B>();                                                                        \
  EXTERN template DSLExpr<B> dimCons<B>(const DSLExpr<B>&, const DSLExpr<B>&);                                   \
  EXTERN template DSLExpr<B> natLit<B>(std::int64_t);                                                            \
  EXTERN template DSLExpr<B> dim<B>(std::int64_t);                                                               \
  EXTERN template DSLExpr<B> singletonDim<B>(std::int64_t);                                                      \
  EXTERN template DSLExpr<B> shapeOf<B, bool>(const syntax::Tensor<bool>&);                                      \
  EXTERN template DSLExpr<B> shapeOf<B, std::int64_t>(const syntax::Tensor<std::int64_t>&);                      \
  EXTERN template DSLExpr<B> shapeOf<B, mpq_class>(const syntax::Tensor<mpq_class>&);                            \
  EXTERN template DSLExpr<B> boolLit<B>(bool);                                                                   \
  EXTERN template DSLExpr<B> ratLit<B>(const mpq_class&);                                                        \
  EXTERN template DSLExpr<B> unitLit<B>();                                                                       \
  EXTERN template DSLExpr<B> addNat<B>(const DSLExpr<B>&, const DSLExpr<B>&);                                    \
  EXTERN template DSLExpr<B> ite<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&); \
  EXTERN template DSLExpr<B> constTensor<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);            \
  EXTERN template DSLExpr<B> iterate<B>(const DSLExpr<B>&, DSLBody2<B>, const DSLExpr<B>&, const DSLExpr<B>&);

// The constraint builders have a list of their own because they need
// BuiltinHasStandardTypeClasses. A vocabulary that offers only the standard types and data can use
// the first macro alone. EXTERN is either `extern`, for a declaration, or empty, for the
// definition.
#define QUORLAN_DSL_CLASSES_DECLARE(EXTERN, B)                                                                   \
  EXTERN template DSLExpr<B> builtinTypeClass<B>(const syntax::TypeClass&);                                      \
  EXTERN template DSLExpr<B> typeClass<B>(const syntax::TypeClass&, const std::vector<DSLExpr<B>>&);             \
  EXTERN template DSLExpr<B> numOp2TypeClass<B>(const syntax::TypeClass&, const DSLExpr<B>&, const DSLExpr<B>&,  \
                                                const DSLExpr<B>&);                                              \
  EXTERN template DSLExpr<B> hasCompare<B>(syntax::ComparisonOp, const DSLExpr<B>&, const DSLExpr<B>&,           \
                                           const DSLExpr<B>&);                                                   \
  EXTERN template DSLExpr<B> hasQuantifier<B>(syntax::Quantifier, const DSLExpr<B>&);                            \
  EXTERN template DSLExpr<B> hasQuantifierIn<B>(syntax::Quantifier, const DSLExpr<B>&, const DSLExpr<B>&,        \
                                                const DSLExpr<B>&);                                              \
  EXTERN template DSLExpr<B> hasAdd<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                 \
  EXTERN template DSLExpr<B> hasSub<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                 \
  EXTERN template DSLExpr<B> hasMul<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                 \
  EXTERN template DSLExpr<B> hasDiv<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                 \
  EXTERN template DSLExpr<B> hasNeg<B>(const DSLExpr<B>&, const DSLExpr<B>&);                                    \
  EXTERN template DSLExpr<B> hasAt<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);                  \
  EXTERN template DSLExpr<B> hasForeach<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);             \
  EXTERN template DSLExpr<B> hasMap<B>(const DSLExpr<B>&);                                                       \
  EXTERN template DSLExpr<B> hasFold<B>(const DSLExpr<B>&);                                                      \
  EXTERN template DSLExpr<B> hasNatLits<B>(const DSLExpr<B>&);                                                   \
  EXTERN template DSLExpr<B> hasRatLits<B>(const DSLExpr<B>&);                                                   \
  EXTERN template DSLExpr<B> hasVecLits<B>(const DSLExpr<B>&, const DSLExpr<B>&, const DSLExpr<B>&);             \
  EXTERN template DSLExpr<B> validParameterType<B>(syntax::ParameterSort, const DSLExpr<B>&);                    \
  EXTERN template DSLExpr<B> validInferableParameterType<B>(const DSLExpr<B>&);                                  \
  EXTERN template DSLExpr<B> validNonInferableParameterType<B>(const DSLExpr<B>&);                               \
  EXTERN template DSLExpr<B> validPropertyType<B>(const DSLExpr<B>&);                                            \
  EXTERN template DSLExpr<B> validNetworkType<B>(const DSLExpr<B>&);                                             \
  EXTERN template DSLExpr<B> validNetworkTensorType<B>(const DSLExpr<B>&);                                       \
  EXTERN template DSLExpr<B> validDatasetType<B>(const DSLExpr<B>&);                                             \
  EXTERN template DSLExpr<B> validDatasetListElementType<B>(const DSLExpr<B>&);                                  \
  EXTERN template DSLExpr<B> validDatasetTensorElementType<B>(const DSLExpr<B>&);

// These keep including files from instantiating the listed builders for Builtin again.
// Data/DSL.cpp sees them before its own definitions, which is the order the language requires.
// shapeOf is covered for bool, std::int64_t and mpq_class elements only; another element type
// needs its own line in the macro.
QUORLAN_DSL_TYPES_DECLARE(extern, Builtin)
QUORLAN_DSL_CLASSES_DECLARE(extern, Builtin)

}  // namespace quorlan::dsl
