/*
 * Builds the accessors for the standard casts in two layers, plus a few expression builders.
 * `castAccessor` recognises a bare cast builtin, and the three argument-record accessors wrap it
 * with `accessArgs` to read and write whole applications. The accessors are function-local
 * statics, so the references returned stay valid until static destruction at program exit.
 */
#include "Data/Builtin/Standard/Core.hpp"

#include <memory>
#include <utility>

namespace quorlan {

namespace s = syntax;

namespace {

// Both closures share ownership of one constant builtin: the reader compares against it and the
// builder returns a copy. The shared pointer keeps the constant alive through copies of the
// accessor.
Accessor<Builtin, Unit> makeCastAccessor(const s::BuiltinCast& c) {
  auto shared = std::make_shared<const Builtin>(c);
  return {[shared](const Builtin& b) -> std::optional<Unit> {
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}

}  // namespace

const Accessor<Builtin, Unit>& castAccessor(const s::BuiltinCast& c) {
  // One constant per cast, built on first use.
  static const Accessor<Builtin, Unit> toNat = makeCastAccessor(s::FromNat{s::FromNatDomain::FromNatToNat});
  // All five constants are initialised on the first call, whichever cast it asks for.
  static const Accessor<Builtin, Unit> toIndex = makeCastAccessor(s::FromNat{s::FromNatDomain::FromNatToIndex});
  static const Accessor<Builtin, Unit> toRat = makeCastAccessor(s::FromNat{s::FromNatDomain::FromNatToRat});
  static const Accessor<Builtin, Unit> fromRat = makeCastAccessor(s::FromRat{s::FromRatDomain::FromRatToRat});
  static const Accessor<Builtin, Unit> vectorToList = makeCastAccessor(s::FromVectorToList{});
  if (const auto* n = std::get_if<s::FromNat>(&c)) {
    switch (n->domain) {
      case s::FromNatDomain::FromNatToNat:
        return toNat;
      case s::FromNatDomain::FromNatToIndex:
        return toIndex;
      // The rational domain leaves the switch and takes the return after it. A domain added later
      // would land there too, so it needs a case of its own.
      case s::FromNatDomain::FromNatToRat:
        break;
    }
    return toRat;
  }
  if (std::holds_alternative<s::FromRat>(c)) return fromRat;
  // Reached once the other two kinds of cast are ruled out, which leaves only `FromVectorToList`.
  return vectorToList;
}

template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, FromNatToIndexArgs<E>>& accessFromNatToIndex() {
  // There is one static per instantiation, so expressions and values each have their own accessor
  // over the same cast constant.
  static const Accessor<E, FromNatToIndexArgs<E>> accessor =
      accessArgs<FromNatToIndexArgs<E>>(castAccessor(s::FromNat{s::FromNatDomain::FromNatToIndex}));
  return accessor;
}

template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, FromNatToSimpleArgs<E>>& accessFromNatToRat() {
  static const Accessor<E, FromNatToSimpleArgs<E>> accessor =
      accessArgs<FromNatToSimpleArgs<E>>(castAccessor(s::FromNat{s::FromNatDomain::FromNatToRat}));
  return accessor;
}

template <HasBuiltinConstructor E>
  requires std::same_as<BuiltinOf<E>, Builtin>
const Accessor<E, VectorToListArgs<E>>& accessFromVectorToList() {
  static const Accessor<E, VectorToListArgs<E>> accessor =
      accessArgs<VectorToListArgs<E>>(castAccessor(s::FromVectorToList{}));
  return accessor;
}

// The template bodies live in this source file, so other translation units link against these six
// instantiations. Using another `E` elsewhere needs a new pair of lines here and in the header's
// extern declarations.
template const Accessor<Expr<Builtin>, FromNatToIndexArgs<Expr<Builtin>>>& accessFromNatToIndex<Expr<Builtin>>();
template const Accessor<Value<Builtin>, FromNatToIndexArgs<Value<Builtin>>>& accessFromNatToIndex<Value<Builtin>>();
template const Accessor<Expr<Builtin>, FromNatToSimpleArgs<Expr<Builtin>>>& accessFromNatToRat<Expr<Builtin>>();
template const Accessor<Value<Builtin>, FromNatToSimpleArgs<Value<Builtin>>>& accessFromNatToRat<Value<Builtin>>();
template const Accessor<Expr<Builtin>, VectorToListArgs<Expr<Builtin>>>& accessFromVectorToList<Expr<Builtin>>();
template const Accessor<Value<Builtin>, VectorToListArgs<Value<Builtin>>>& accessFromVectorToList<Value<Builtin>>();

dsl::DSLExpr<Builtin> builtinCast(const s::BuiltinCast& c) { return dsl::builtin<Builtin>(Builtin{c}); }

dsl::DSLExpr<Builtin> builtinDerivedFunction(const s::DerivedFunction& d) {
  return dsl::builtin<Builtin>(Builtin{d});
}

dsl::DSLExpr<Builtin> isTensorType(const dsl::DSLExpr<Builtin>& t, const dsl::DSLExpr<Builtin>& dims) {
  // The class is wrapped twice, first as a `TypeClass` and then as a `Builtin`. The argument order
  // is fixed: element type, then dimensions.
  return dsl::app<Builtin>(dsl::builtin<Builtin>(Builtin{s::TypeClass{s::IsTensorType{}}}),
                           {{s::Explicit, s::Relevant, t}, {s::Explicit, s::Irrelevant, dims}});
}

}  // namespace quorlan
