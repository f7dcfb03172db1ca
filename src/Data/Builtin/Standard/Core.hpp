#pragma once
// The standard vocabulary's casts as accessors over builtins and over builtin applications, and
// three small expression builders: a cast, a derived function, and the `IsTensorType` constraint.
//
// The cast accessors are constants built on first use. The three argument-record accessors work
// over expressions and values alike and are instantiated for both in Core.cpp.

#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Builtin/Standard/Access.hpp"
#include "Data/Code/DSL.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Interface.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

// Recognises exactly `BuiltinCast` c (compared structurally: the cast and, for `FromNat`, its
// domain) and builds it.
const Accessor<Builtin, Unit>& castAccessor(const syntax::BuiltinCast& c);

// Applications of the natural-to-index, natural-to-rational and vector-to-list casts, read into
// and written from their argument records.
template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, FromNatToIndexArgs<E>>& accessFromNatToIndex();
template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, FromNatToSimpleArgs<E>>& accessFromNatToRat();
template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, VectorToListArgs<E>>& accessFromVectorToList();

extern template const Accessor<Expr<Builtin>, FromNatToIndexArgs<Expr<Builtin>>>& accessFromNatToIndex<Expr<Builtin>>();
extern template const Accessor<Value<Builtin>, FromNatToIndexArgs<Value<Builtin>>>&
accessFromNatToIndex<Value<Builtin>>();
extern template const Accessor<Expr<Builtin>, FromNatToSimpleArgs<Expr<Builtin>>>& accessFromNatToRat<Expr<Builtin>>();
extern template const Accessor<Value<Builtin>, FromNatToSimpleArgs<Value<Builtin>>>&
accessFromNatToRat<Value<Builtin>>();
extern template const Accessor<Expr<Builtin>, VectorToListArgs<Expr<Builtin>>>& accessFromVectorToList<Expr<Builtin>>();
extern template const Accessor<Value<Builtin>, VectorToListArgs<Value<Builtin>>>&
accessFromVectorToList<Value<Builtin>>();

// `Builtin` p (`BuiltinCast` c) at the builder's provenance p.
dsl::DSLExpr<Builtin> builtinCast(const syntax::BuiltinCast& c);
// `Builtin` p (`DerivedFunction` d).
dsl::DSLExpr<Builtin> builtinDerivedFunction(const syntax::DerivedFunction& d);
// IsTensorType t .dims: one application of the class to the element type (explicit, relevant)
// and the dimension list (explicit, irrelevant).
dsl::DSLExpr<Builtin> isTensorType(const dsl::DSLExpr<Builtin>& t, const dsl::DSLExpr<Builtin>& dims);

}  // namespace quorlan
