/*
 * Defines how generic code recognises and builds the builtins of the standard vocabulary. An
 * accessor is a pair of functions: one reads a payload out of a `Builtin` or returns nullopt, the
 * other builds the `Builtin` back from that payload. A few templates make such pairs for a fixed
 * constant, a member with a payload or a whole group, and macros turn each pair into the body of a
 * traits method. The accessors are created on first use and then shared, and their functions
 * change no state.
 */
#include "Data/Builtin/Standard/Access.hpp"

#include <memory>
#include <utility>

namespace quorlan {

namespace s = syntax;

namespace {

// A payload-free operation: exactly the one builtin, compared structurally (group, member and,
// for `Add` and `Mul`, the domain; the other domains have a single value). The builder returns a
// copy of the shared constant.
Accessor<Builtin, Unit> exactly(Builtin constant) {
  // Both closures hold this one constant, so the builtin that the reader accepts is the same one
  // that the builder returns. The shared pointer keeps it alive for as long as either closure, or
  // a copy of it, exists.
  auto shared = std::make_shared<const Builtin>(std::move(constant));
  return {[shared](const Builtin& b) -> std::optional<Unit> {
            // Equality covers the whole value, not just the member type. With the constant
            // `Add{AddNat}`, the builtin `Add{AddRatTensor}` has the right group and member but
            // another domain, so the result is nullopt.
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}

// Looks through two nested variants, first for the group and then for the member inside it.
// Neither type can be deduced from the argument, so callers name both. The pointer refers into `b`
// and must not outlive it.
template <class Group, class Member>
const Member* memberOf(const Builtin& b) {
  // A null result covers two cases, another group or another member of the right group, and
  // callers cannot tell them apart.
  if (const auto* g = std::get_if<Group>(&b)) return std::get_if<Member>(g);
  return nullptr;
}

// A member of a group that carries a payload: `get` reads it, `make` builds the member.
template <class Group, class Member, class P, class Get, class Make>
Accessor<Builtin, P> withPayload(Get get, Make make) {
  // The two callbacks must be inverses, or a builtin that is read and rebuilt would change. For
  // naturals, 3 is built as `NatLiteral{3}`, wrapped in `BuiltinConstructor` and then in
  // `Builtin`; reading that gives 3 again.
  return {[get](const Builtin& b) -> std::optional<P> {
            // The member type is checked before the payload is read, so an `IndexLiteral{3}`
            // offered to the `NatLiteral` accessor gives nullopt although both carry the same
            // integer type.
            if (const Member* m = memberOf<Group, Member>(b)) return get(*m);
            return std::nullopt;
          },
          [make](const P& p) { return Builtin{Group{make(p)}}; }};
}

// A whole group: any member, as the group's own value.
template <class Group>
Accessor<Builtin, Group> wholeGroup() {
  // The payload is the inner variant itself, returned as a copy, so the caller can go on to
  // inspect which member it holds. An `Add` read as a `BuiltinFunction` succeeds, while the same
  // `Add` read as a `BuiltinConstructor` gives nullopt.
  return {[](const Builtin& b) -> std::optional<Group> {
            if (const auto* g = std::get_if<Group>(&b)) return *g;
            return std::nullopt;
          },
          [](const Group& g) { return Builtin{g}; }};
}

// The element type appears only in the result type, so it cannot be deduced and must be spelled
// out to match the literal, as in `RatTensorLiteral` with `mpq_class`.
template <class Literal, class E>
Accessor<Builtin, s::Tensor<E>> tensorLiteral() {
  // The group is fixed to `BuiltinConstructor`, so this helper fits only literals that are members
  // of that variant. The tensor is read through a call to `value()`, unlike the scalar literals,
  // whose `value` is a plain field.
  return withPayload<s::BuiltinConstructor, Literal, s::Tensor<E>>(
      [](const Literal& l) { return l.value(); }, [](const s::Tensor<E>& t) { return Literal{t}; });
}

// For comparisons that belong to `BuiltinFunction`. `CompareRatTensorReduced` sits in
// `DerivedFunction`, so its accessor below calls `withPayload` directly with that group.
template <class Member>
Accessor<Builtin, ComparisonOp> comparison() {
  // Only the operator is the payload; the kind of operand is fixed by `Member`. The index accessor
  // therefore rejects a `CompareNat` even when the operators agree.
  return withPayload<s::BuiltinFunction, Member, ComparisonOp>([](const Member& m) { return m.op; },
                                                              [](ComparisonOp op) { return Member{op}; });
}

}  // namespace

// Defines one traits method that returns a reference to a function-local static. The first call
// builds the accessor, later calls return the same object, and the language makes that first
// construction thread-safe. Being built on demand, an accessor can also be used while other static
// objects are still being initialised. The initialiser is variadic so that its own commas do not
// split it.
#define QUORLAN_CONSTANT(Type, Traits, op, ...) \
  const Type& Traits<Builtin>::op() {           \
    static const Type accessor = __VA_ARGS__;   \
    return accessor;                            \
  }
// Shorthand for operations without a payload: the remaining arguments are the group value, which
// is wrapped in `Builtin` and passed to `exactly`.
#define QUORLAN_EXACTLY(Traits, op, ...) \
  QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA Unit>, Traits, op, exactly(Builtin{__VA_ARGS__}))
// Stands for a comma inside a template argument list. The preprocessor does not treat angle
// brackets as grouping, so a plain comma in `Accessor<Builtin, Unit>` would end the `Type`
// argument early and shift the others. This name is replaced only after the arguments have been
// separated. It may be defined after the macro above, since expansion happens where that macro is
// used.
#define QUORLAN_COMMA ,

// ---- BuiltinHasStandardData / Types / TypeClasses / Binders -----------------------------------

QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::BuiltinConstructor>, BuiltinHasStandardDataTraits,
                 accessBuiltinConstructor, wholeGroup<s::BuiltinConstructor>())
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::BuiltinFunction>, BuiltinHasStandardDataTraits,
                 accessBuiltinFunction, wholeGroup<s::BuiltinFunction>())
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::BuiltinType>, BuiltinHasStandardTypesTraits, accessBuiltinType,
                 wholeGroup<s::BuiltinType>())

Builtin BuiltinHasStandardTypeClassesTraits<Builtin>::mkBuiltinTypeClass(const s::TypeClass& tc) {
  // One-way, unlike the accessors: it builds the builtin for a type class but offers no way to
  // read one back.
  return Builtin{tc};
}

// Decides from the builtin alone, without looking at any arguments it is applied to.
std::optional<s::BinderType> BuiltinHasBindersTraits<Builtin>::getBuiltinBinder(const Builtin& b) {
  // The quantifier is carried over, so a `QuantifyRatTensor` with `Forall` becomes a
  // `QuantifierBinder` with `Forall`.
  if (const auto* q = memberOf<s::BuiltinFunction, s::QuantifyRatTensor>(b))
    return s::BinderType{s::QuantifierBinder{q->quantifier}};
  // Both foreach forms give the same binder, so a caller that needs to tell tensors from vectors
  // must look at the builtin itself.
  if (memberOf<s::BuiltinFunction, s::ForeachTensor>(b) || memberOf<s::BuiltinFunction, s::ForeachVector>(b))
    return s::BinderType{s::ForeachBinder{}};
  // Taking a function as an argument is not enough to count as a binder: `Iterate`, `MapList` and
  // `FoldList` end up here as well.
  return std::nullopt;
}

// ---- Iterate, NatType, IndexLiterals ----------------------------------------------------------

QUORLAN_EXACTLY(BuiltinHasIterateTraits, accessIterateBuiltin, s::BuiltinFunction{s::Iterate{}})
QUORLAN_EXACTLY(BuiltinHasNatTypeTraits, accessNatTypeBuiltin, s::BuiltinType{s::NatType{}})

QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA std::int64_t>, BuiltinHasIndexLiteralsTraits, accessIndexLitBuiltin,
                 withPayload<s::BuiltinConstructor, s::IndexLiteral, std::int64_t>(
                     [](const s::IndexLiteral& l) { return l.value; },
                     [](std::int64_t i) { return s::IndexLiteral{i}; }))

// ---- NatLiterals ------------------------------------------------------------------------------

QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA std::int64_t>, BuiltinHasNatLiteralsTraits, accessNatLitBuiltin,
                 withPayload<s::BuiltinConstructor, s::NatLiteral, std::int64_t>(
                     [](const s::NatLiteral& l) { return l.value; },
                     [](std::int64_t n) { return s::NatLiteral{n}; }))
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::Tensor<std::int64_t>>, BuiltinHasNatLiteralsTraits,
                 accessNatTensorLitBuiltin, (tensorLiteral<s::NatTensorLiteral, std::int64_t>()))
QUORLAN_EXACTLY(BuiltinHasNatLiteralsTraits, accessAddNatBuiltin,
                s::BuiltinFunction{s::Add{s::AddDomain::AddNat}})
QUORLAN_EXACTLY(BuiltinHasNatLiteralsTraits, accessMulNatBuiltin,
                s::BuiltinFunction{s::Mul{s::MulDomain::MulNat}})

// ---- Tensors, RatLiterals ---------------------------------------------------------------------

QUORLAN_EXACTLY(BuiltinHasTensorsTraits, accessStackTensorBuiltin, s::BuiltinFunction{s::StackTensor{}})
QUORLAN_EXACTLY(BuiltinHasTensorsTraits, accessConstTensorBuiltin, s::BuiltinFunction{s::ConstTensor{}})
QUORLAN_EXACTLY(BuiltinHasTensorsTraits, accessAtTensorBuiltin, s::BuiltinFunction{s::AtTensor{}})

QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::Tensor<mpq_class>>, BuiltinHasRatLiteralsTraits,
                 accessRatTensorLitBuiltin, (tensorLiteral<s::RatTensorLiteral, mpq_class>()))
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessNegRatTensorBuiltin,
                s::BuiltinFunction{s::Neg{s::NegDomain::NegRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessAddRatTensorBuiltin,
                s::BuiltinFunction{s::Add{s::AddDomain::AddRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessMulRatTensorBuiltin,
                s::BuiltinFunction{s::Mul{s::MulDomain::MulRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessSubRatTensorBuiltin,
                s::BuiltinFunction{s::Sub{s::SubDomain::SubRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessDivRatTensorBuiltin,
                s::BuiltinFunction{s::Div{s::DivDomain::DivRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessMinRatTensorBuiltin,
                s::BuiltinFunction{s::Min{s::MinDomain::MinRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessMaxRatTensorBuiltin,
                s::BuiltinFunction{s::Max{s::MaxDomain::MaxRatTensor}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessPowRatTensorBuiltin, s::BuiltinFunction{s::PowRat{}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessReduceAddRatBuiltin,
                s::BuiltinFunction{s::ReduceAddRatTensor{}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessReduceMulRatBuiltin,
                s::BuiltinFunction{s::ReduceMulRatTensor{}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessReduceMinRatBuiltin,
                s::BuiltinFunction{s::ReduceMinRatTensor{}})
QUORLAN_EXACTLY(BuiltinHasRatLiteralsTraits, accessReduceMaxRatBuiltin,
                s::BuiltinFunction{s::ReduceMaxRatTensor{}})

// ---- BoolLiterals -----------------------------------------------------------------------------

QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA s::Tensor<bool>>, BuiltinHasBoolLiteralsTraits,
                 accessBoolTensorLitBuiltin, (tensorLiteral<s::BoolTensorLiteral, bool>()))
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessNotBuiltin, s::BuiltinFunction{s::Not{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessAndBuiltin, s::BuiltinFunction{s::And{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessOrBuiltin, s::BuiltinFunction{s::Or{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessImpliesBuiltin, s::BuiltinFunction{s::Implies{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessReduceAndBuiltin, s::BuiltinFunction{s::ReduceAndTensor{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessReduceOrBuiltin, s::BuiltinFunction{s::ReduceOrTensor{}})
QUORLAN_EXACTLY(BuiltinHasBoolLiteralsTraits, accessIfBuiltin, s::BuiltinFunction{s::If{}})
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA ComparisonOp>, BuiltinHasBoolLiteralsTraits, accessCompareIndexBuiltin,
                 comparison<s::CompareIndex>())
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA ComparisonOp>, BuiltinHasBoolLiteralsTraits, accessCompareNatBuiltin,
                 comparison<s::CompareNat>())
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA ComparisonOp>, BuiltinHasBoolLiteralsTraits,
                 accessCompareRatTensorPointwiseBuiltin, comparison<s::CompareRatTensorPointwise>())
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA ComparisonOp>, BuiltinHasBoolLiteralsTraits,
                 accessCompareRatTensorReducedBuiltin,
                 (withPayload<s::DerivedFunction, s::CompareRatTensorReduced, ComparisonOp>(
                     [](const s::CompareRatTensorReduced& m) { return m.op; },
                     [](ComparisonOp op) { return s::CompareRatTensorReduced{op}; })))
QUORLAN_CONSTANT(Accessor<Builtin QUORLAN_COMMA Quantifier>, BuiltinHasBoolLiteralsTraits,
                 accessQuantifyRatTensorBuiltin,
                 (withPayload<s::BuiltinFunction, s::QuantifyRatTensor, Quantifier>(
                     [](const s::QuantifyRatTensor& m) { return m.quantifier; },
                     [](Quantifier q) { return s::QuantifyRatTensor{q}; })))

// ---- Foreach, Vectors, ListLiterals -----------------------------------------------------------

QUORLAN_EXACTLY(BuiltinHasForeachTraits, accessForeachTensorBuiltin, s::BuiltinFunction{s::ForeachTensor{}})
QUORLAN_EXACTLY(BuiltinHasForeachTraits, accessForeachVectorBuiltin, s::BuiltinFunction{s::ForeachVector{}})

QUORLAN_EXACTLY(BuiltinHasVectorsTraits, accessVecLitBuiltin, s::BuiltinConstructor{s::VectorLiteral{}})
QUORLAN_EXACTLY(BuiltinHasVectorsTraits, accessAtVectorBuiltin, s::BuiltinFunction{s::AtVector{}})

QUORLAN_EXACTLY(BuiltinHasListLiteralsTraits, accessNilBuiltin, s::BuiltinConstructor{s::Nil{}})
QUORLAN_EXACTLY(BuiltinHasListLiteralsTraits, accessConsBuiltin, s::BuiltinConstructor{s::Cons{}})
QUORLAN_EXACTLY(BuiltinHasListLiteralsTraits, accessMapListBuiltin, s::BuiltinFunction{s::MapList{}})
QUORLAN_EXACTLY(BuiltinHasListLiteralsTraits, accessFoldListBuiltin, s::BuiltinFunction{s::FoldList{}})

#undef QUORLAN_EXACTLY
#undef QUORLAN_CONSTANT
#undef QUORLAN_COMMA

// The standard vocabulary has every access interface.
static_assert(BuiltinHasStandardData<Builtin> && BuiltinHasStandardTypes<Builtin> &&
              BuiltinHasStandardTypeClasses<Builtin> && BuiltinHasBinders<Builtin> && BuiltinHasIterate<Builtin> &&
              BuiltinHasNatType<Builtin> && BuiltinHasIndexLiterals<Builtin> && BuiltinHasNatLiterals<Builtin> &&
              BuiltinHasTensors<Builtin> && BuiltinHasRatLiterals<Builtin> && BuiltinHasBoolLiterals<Builtin> &&
              BuiltinHasForeach<Builtin> && BuiltinHasVectors<Builtin> && BuiltinHasListLiterals<Builtin>);

}  // namespace quorlan
