/*
 * Builds the constants through which generic code recognises and creates loss builtins. Each
 * accessor pairs two functions: one tests a `LossBuiltin` and gives its payload or nothing, the
 * other builds the builtin from a payload. Members without a payload are matched by whole-value
 * equality and use `Unit`; literals are matched by member type and hand over their value. The
 * macro wraps each accessor in a static member function of a traits specialisation, so callers get
 * a reference to one shared object.
 */
#include "Data/Builtin/Loss/Access.hpp"

#include <utility>

namespace quorlan {

namespace s = syntax;

namespace {

using A = Accessor<LossBuiltin, Unit>;

// Taking the inner variant lets callers write `fn(loss::Neg{})`: going from a member straight to
// `LossBuiltin` would need two user-defined conversions, and C++ applies only one implicitly.
A fn(LossBuiltinFunction f) { return functionAccessor(f); }

A con(LossBuiltinConstructor c) {
  // Both lambdas hold the same immutable constant through the shared pointer, so it lives as long
  // as either of them and copying the accessor does not copy the builtin.
  auto shared = std::make_shared<const LossBuiltin>(std::move(c));
  return {[shared](const LossBuiltin& b) -> std::optional<Unit> {
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}

// A constructor member with a payload: `get` reads it, `make` builds the member.
template <class Member, class P, class Get, class Make>
Accessor<LossBuiltin, P> withPayload(Get get, Make make) {
  // `Member` and `P` are given explicitly while `Get` and `Make` are deduced. The closures keep
  // copies of both callables, so temporaries may be passed in.
  return {[get](const LossBuiltin& b) -> std::optional<P> {
            // Two tests are needed: `constructor()` is null for a function or type, and `get_if`
            // is null for another constructor. `NatLiteral{3}` read through the `NatLiteral`
            // accessor gives 3, but `IndexLiteral{3}` gives nothing although its payload type is
            // the same.
            if (const auto* c = b.constructor())
              if (const auto* m = std::get_if<Member>(c)) return get(*m);
            return std::nullopt;
          },
          [make](const P& p) { return LossBuiltin(LossBuiltinConstructor{make(p)}); }};
}

// Serves the literals that expose their tensor through a `value()` call; `NatLiteral` and
// `IndexLiteral` have a plain `value` field and so pass their own lambdas.
template <class Literal, class E>
Accessor<LossBuiltin, s::Tensor<E>> tensorLiteral() {
  return withPayload<Literal, s::Tensor<E>>([](const Literal& l) { return l.value(); },
                                            [](const s::Tensor<E>& t) { return Literal{t}; });
}

}  // namespace

// The accessor expression comes last and variadic because the commas inside `withPayload<...>`
// would otherwise split it into several macro arguments. The function-local static is initialised
// once, on the first call, so the accessors do not depend on initialisation order between source
// files.
#define QUORLAN_LOSS_ACCESSOR(Traits, name, Payload, ...)    \
  const Accessor<LossBuiltin, Payload>& Traits<LossBuiltin>::name() { \
    static const Accessor<LossBuiltin, Payload> accessor = __VA_ARGS__; \
    return accessor;                                          \
  }

QUORLAN_LOSS_ACCESSOR(BuiltinHasNatLiteralsTraits, accessNatLitBuiltin, std::int64_t,
                      withPayload<loss::NatLiteral, std::int64_t>([](const loss::NatLiteral& n) { return n.value; },
                                                                  [](std::int64_t n) { return loss::NatLiteral{n}; }))
QUORLAN_LOSS_ACCESSOR(BuiltinHasNatLiteralsTraits, accessNatTensorLitBuiltin, s::Tensor<std::int64_t>,
                      tensorLiteral<loss::NatTensorLiteral, std::int64_t>())
QUORLAN_LOSS_ACCESSOR(BuiltinHasNatLiteralsTraits, accessAddNatBuiltin, Unit, fn(loss::Add{s::AddDomain::AddNat}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasNatLiteralsTraits, accessMulNatBuiltin, Unit, fn(loss::Mul{s::MulDomain::MulNat}))

QUORLAN_LOSS_ACCESSOR(BuiltinHasListLiteralsTraits, accessNilBuiltin, Unit, con(loss::Nil{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasListLiteralsTraits, accessConsBuiltin, Unit, con(loss::Cons{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasListLiteralsTraits, accessMapListBuiltin, Unit, fn(loss::MapList{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasListLiteralsTraits, accessFoldListBuiltin, Unit, fn(loss::FoldList{}))

QUORLAN_LOSS_ACCESSOR(BuiltinHasTensorsTraits, accessStackTensorBuiltin, Unit, fn(loss::StackTensor{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasTensorsTraits, accessConstTensorBuiltin, Unit, fn(loss::ConstTensor{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasTensorsTraits, accessAtTensorBuiltin, Unit, fn(loss::At{}))

QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessRatTensorLitBuiltin, s::Tensor<mpq_class>,
                      tensorLiteral<loss::RatTensorLiteral, mpq_class>())
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessNegRatTensorBuiltin, Unit, fn(loss::Neg{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessAddRatTensorBuiltin, Unit,
                      fn(loss::Add{s::AddDomain::AddRatTensor}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessMulRatTensorBuiltin, Unit,
                      fn(loss::Mul{s::MulDomain::MulRatTensor}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessSubRatTensorBuiltin, Unit, fn(loss::Sub{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessDivRatTensorBuiltin, Unit, fn(loss::Div{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessMinRatTensorBuiltin, Unit, fn(loss::Min{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessMaxRatTensorBuiltin, Unit, fn(loss::Max{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessPowRatTensorBuiltin, Unit, fn(loss::PowRat{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessReduceAddRatBuiltin, Unit, fn(loss::ReduceAddRatTensor{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessReduceMulRatBuiltin, Unit, fn(loss::ReduceMulRatTensor{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessReduceMinRatBuiltin, Unit, fn(loss::ReduceMinRatTensor{}))
QUORLAN_LOSS_ACCESSOR(BuiltinHasRatLiteralsTraits, accessReduceMaxRatBuiltin, Unit, fn(loss::ReduceMaxRatTensor{}))

QUORLAN_LOSS_ACCESSOR(BuiltinHasIndexLiteralsTraits, accessIndexLitBuiltin, std::int64_t,
                      withPayload<loss::IndexLiteral, std::int64_t>(
                          [](const loss::IndexLiteral& i) { return i.value; },
                          [](std::int64_t i) { return loss::IndexLiteral{i}; }))

QUORLAN_LOSS_ACCESSOR(BuiltinHasNatTypeTraits, accessNatTypeBuiltin, Unit, typeAccessor(loss::NatType{}))

#undef QUORLAN_LOSS_ACCESSOR

}  // namespace quorlan
