/*
 * Implements the vocabulary's accessors as pairs of a recogniser, which returns an empty optional
 * for a builtin it does not cover, and a builder that goes the other way. Three shapes do the
 * work: one exact constant, a whole standard group, and a literal's payload inside the constructor
 * group. The numeric positions 0, 1 and 2 index the alternatives of `DecidabilityBuiltin` and must
 * agree with its declaration in Core.hpp. The trait accessors are function-local statics, so they
 * need no particular call order.
 */
#include "Data/Builtin/Decidability/Access.hpp"

#include <memory>
#include <utility>

#include "Data/DSLImpl.hpp"

namespace quorlan {

namespace {

namespace s = syntax;
using D = DecidabilityBuiltin;

// The standard member of a group that the vocabulary carries at position `Position`.
template <std::size_t Position, class Member>
const Member* standardMember(const D& b) {
  // The outer lookup checks the position and the inner one the member, so `Member` must be an
  // alternative of the group at `Position`. The result points into `b` and is valid only while `b`
  // lives.
  if (const auto* group = std::get_if<Position>(&b)) return std::get_if<Member>(group);
  return nullptr;
}

// Exactly one builtin, compared structurally; the builder returns a copy of the shared constant.
Accessor<D, Unit> exactly(D constant) {
  // Both closures hold the constant through one shared pointer, so it lives as long as either of
  // them or any copy.
  auto shared = std::make_shared<const D>(std::move(constant));
  return {[shared](const D& b) -> std::optional<Unit> {
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}

// A whole standard group, at its position in the vocabulary.
template <std::size_t Position, class Group>
Accessor<D, Group> wholeGroup() {
  // Succeeds for every member of the group and copies it out. Building uses the same explicit
  // index, so recognising a built value gives back an equal group.
  return {[](const D& b) -> std::optional<Group> {
            if (const auto* g = std::get_if<Position>(&b)) return *g;
            return std::nullopt;
          },
          [](const Group& g) { return D{std::in_place_index<Position>, g}; }};
}

Accessor<D, Unit> constructor(s::BuiltinConstructor c) { return exactly(decidability::standardConstructor(c)); }

}  // namespace

Accessor<D, Unit> decidability::functionAccessor(const s::BuiltinFunction& f) {
  return exactly(standardFunction(f));
}

// The initialiser is variadic because its template arguments contain commas, which the
// preprocessor would otherwise take as argument separators.
#define QUORLAN_CONSTANT(Type, Traits, op, ...) \
  const Type& Traits<D>::op() {                 \
    static const Type accessor = __VA_ARGS__;   \
    return accessor;                            \
  }
// Stands for a comma inside the `Type` argument: angle brackets do not shield commas from the
// preprocessor, and `Type` is a single parameter.
#define QUORLAN_COMMA ,

QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA s::BuiltinType>, BuiltinHasStandardTypesTraits, accessBuiltinType,
                 wholeGroup<0, s::BuiltinType>())
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA s::BuiltinConstructor>, BuiltinHasStandardDataTraits,
                 accessBuiltinConstructor, wholeGroup<2, s::BuiltinConstructor>())
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA s::BuiltinFunction>, BuiltinHasStandardDataTraits, accessBuiltinFunction,
                 wholeGroup<1, s::BuiltinFunction>())

const Accessor<D, std::int64_t>& BuiltinHasNatLiteralsTraits<D>::accessNatLitBuiltin() {
  // Unwraps the payload: `NatLiteral{3}` at position 2 is recognised as 3, and building from 3
  // gives that constructor again. The tensor literal is a different member and gives nothing here.
  static const Accessor<D, std::int64_t> accessor{
      [](const D& b) -> std::optional<std::int64_t> {
        if (const auto* n = standardMember<2, s::NatLiteral>(b)) return n->value;
        return std::nullopt;
      },
      [](const std::int64_t& n) { return decidability::standardConstructor(s::NatLiteral{n}); }};
  return accessor;
}

const Accessor<D, s::Tensor<std::int64_t>>& BuiltinHasNatLiteralsTraits<D>::accessNatTensorLitBuiltin() {
  static const Accessor<D, s::Tensor<std::int64_t>> accessor{
      [](const D& b) -> std::optional<s::Tensor<std::int64_t>> {
        if (const auto* n = standardMember<2, s::NatTensorLiteral>(b)) return n->value();
        return std::nullopt;
      },
      [](const s::Tensor<std::int64_t>& t) { return decidability::standardConstructor(s::NatTensorLiteral{t}); }};
  return accessor;
}

QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasNatLiteralsTraits, accessAddNatBuiltin,
                 decidability::functionAccessor(s::Add{s::AddDomain::AddNat}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasNatLiteralsTraits, accessMulNatBuiltin,
                 decidability::functionAccessor(s::Mul{s::MulDomain::MulNat}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasVectorsTraits, accessVecLitBuiltin,
                 constructor(s::VectorLiteral{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasVectorsTraits, accessAtVectorBuiltin,
                 decidability::functionAccessor(s::AtVector{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasListLiteralsTraits, accessNilBuiltin,
                 constructor(s::Nil{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasListLiteralsTraits, accessConsBuiltin,
                 constructor(s::Cons{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasListLiteralsTraits, accessMapListBuiltin,
                 decidability::functionAccessor(s::MapList{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasListLiteralsTraits, accessFoldListBuiltin,
                 decidability::functionAccessor(s::FoldList{}))
QUORLAN_CONSTANT(Accessor<D QUORLAN_COMMA Unit>, BuiltinHasIterateTraits, accessIterateBuiltin,
                 decidability::functionAccessor(s::Iterate{}))

#undef QUORLAN_COMMA
#undef QUORLAN_CONSTANT

std::optional<s::BinderType> BuiltinHasBindersTraits<D>::getBuiltinBinder(const D& b) {
  // Only position 1 is searched. The quantifier is carried over into the binder, while both
  // foreach functions share one binder without a payload. `PropQuantifyIndex` sits at position 6,
  // so every test fails and the result is empty.
  if (const auto* q = standardMember<1, s::QuantifyRatTensor>(b)) return s::BinderType{s::QuantifierBinder{q->quantifier}};
  if (standardMember<1, s::ForeachTensor>(b) || standardMember<1, s::ForeachVector>(b))
    return s::BinderType{s::ForeachBinder{}};
  return std::nullopt;
}

static_assert(BuiltinHasStandardTypes<D> && BuiltinHasStandardData<D> && BuiltinHasNatLiterals<D> &&
              BuiltinHasVectors<D> && BuiltinHasListLiterals<D> && BuiltinHasIterate<D> && BuiltinHasBinders<D>);

namespace dsl {
// The empty first argument stands where the header passes `extern`, which makes this the one place
// of definition.
QUORLAN_DSL_TYPES_DECLARE(, DecidabilityBuiltin)
}  // namespace dsl

}  // namespace quorlan
