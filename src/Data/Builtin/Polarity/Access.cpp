/*
 * Builds the accessors by which generic code recognises and creates polarity builtins. An accessor
 * is a pair of functions: one tests a builtin and returns its payload or nothing, the other builds
 * a builtin from a payload. Accessors with a payload are written out by hand, while those for a
 * single constant go through exactly, which compares whole builtins. Each trait member keeps its
 * accessor in a function-local static, so the returned reference stays valid after the call.
 */
#include "Data/Builtin/Polarity/Access.hpp"

#include <memory>
#include <optional>
#include <utility>

namespace quorlan {

namespace s = syntax;

namespace {

// Exactly the one builtin; the builder returns a copy of the shared constant.
Accessor<PolarityBuiltin, Unit> exactly(PolarityBuiltin constant) {
  // Both lambdas hold the same constant through a shared pointer, so it lives as long as either of
  // them and copying the accessor does not copy the builtin.
  auto shared = std::make_shared<const PolarityBuiltin>(std::move(constant));
  // The comparison covers the whole builtin, payload included: the accessor made from Add at the
  // natural domain does not match Add at another domain.
  return {[shared](const PolarityBuiltin& b) -> std::optional<Unit> {
            if (b == *shared) return unit;
            return std::nullopt;
          },
          [shared](const Unit&) { return *shared; }};
}

Accessor<PolarityBuiltin, Unit> constructorAccessor(const s::BuiltinConstructor& c) {
  return exactly(PolarityBuiltin{PolarityConstructor{c}});
}

// The standard constructor of a `PolarityConstructor`, when it is that member.
template <class Member>
const Member* constructorMember(const PolarityBuiltin& b) {
  // Two steps are needed because the standard constructor sits one level down, inside the
  // PolarityConstructor wrapper. The pointer refers into b and is null for functions, polarities,
  // relations and other constructors.
  if (const auto* c = std::get_if<PolarityConstructor>(&b)) return std::get_if<Member>(&c->constructor);
  return nullptr;
}

}  // namespace

// Kept outside the unnamed namespace because the header offers it to other code, unlike its
// constructor counterpart.
Accessor<PolarityBuiltin, Unit> functionAccessor(const s::BuiltinFunction& f) {
  return exactly(PolarityBuiltin{PolarityFunction{f}});
}

const Accessor<PolarityBuiltin, s::BuiltinConstructor>&
BuiltinHasStandardDataTraits<PolarityBuiltin>::accessBuiltinConstructor() {
  // The two lambdas are inverses: what the second wraps, the first unwraps to an equal
  // constructor. Polarities and relations have no standard counterpart and give nothing.
  static const Accessor<PolarityBuiltin, s::BuiltinConstructor> accessor{
      [](const PolarityBuiltin& b) -> std::optional<s::BuiltinConstructor> {
        if (const auto* c = std::get_if<PolarityConstructor>(&b)) return c->constructor;
        return std::nullopt;
      },
      [](const s::BuiltinConstructor& c) { return PolarityBuiltin{PolarityConstructor{c}}; }};
  return accessor;
}

const Accessor<PolarityBuiltin, s::BuiltinFunction>& BuiltinHasStandardDataTraits<PolarityBuiltin>::accessBuiltinFunction() {
  static const Accessor<PolarityBuiltin, s::BuiltinFunction> accessor{
      [](const PolarityBuiltin& b) -> std::optional<s::BuiltinFunction> {
        // The function is returned by copy, so the result does not depend on the lifetime of b.
        if (const auto* f = std::get_if<PolarityFunction>(&b)) return f->function;
        return std::nullopt;
      },
      [](const s::BuiltinFunction& f) { return PolarityBuiltin{PolarityFunction{f}}; }};
  return accessor;
}

const Accessor<PolarityBuiltin, std::int64_t>& BuiltinHasNatLiteralsTraits<PolarityBuiltin>::accessNatLitBuiltin() {
  static const Accessor<PolarityBuiltin, std::int64_t> accessor{
      [](const PolarityBuiltin& b) -> std::optional<std::int64_t> {
        // Only the scalar literal matches. The literal 3 gives 3 and is rebuilt from 3, while a
        // natural tensor literal gives nothing here and is left to the next accessor.
        if (const auto* n = constructorMember<s::NatLiteral>(b)) return n->value;
        return std::nullopt;
      },
      [](const std::int64_t& n) { return PolarityBuiltin{PolarityConstructor{s::NatLiteral{n}}}; }};
  return accessor;
}

const Accessor<PolarityBuiltin, s::Tensor<std::int64_t>>&
BuiltinHasNatLiteralsTraits<PolarityBuiltin>::accessNatTensorLitBuiltin() {
  static const Accessor<PolarityBuiltin, s::Tensor<std::int64_t>> accessor{
      [](const PolarityBuiltin& b) -> std::optional<s::Tensor<std::int64_t>> {
        // This copies the whole tensor, since an optional cannot hold a reference.
        if (const auto* t = constructorMember<s::NatTensorLiteral>(b)) return t->value();
        return std::nullopt;
      },
      [](const s::Tensor<std::int64_t>& t) { return PolarityBuiltin{PolarityConstructor{s::NatTensorLiteral{t}}}; }};
  return accessor;
}

// Defines one trait member whose accessor is made on the first call. The preprocessor splits
// arguments at commas that are not inside parentheses, so make has to be a parenthesised call such
// as those below.
#define QUORLAN_POLARITY_EXACTLY(Traits, op, make)                \
  const Accessor<PolarityBuiltin, Unit>& Traits<PolarityBuiltin>::op() { \
    static const Accessor<PolarityBuiltin, Unit> accessor = make;  \
    return accessor;                                                \
  }

// The domain is part of the constant, so the other domains of Add and Mul are reached only through
// accessBuiltinFunction.
QUORLAN_POLARITY_EXACTLY(BuiltinHasNatLiteralsTraits, accessAddNatBuiltin,
                         functionAccessor(s::Add{s::AddDomain::AddNat}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasNatLiteralsTraits, accessMulNatBuiltin,
                         functionAccessor(s::Mul{s::MulDomain::MulNat}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasListLiteralsTraits, accessNilBuiltin, constructorAccessor(s::Nil{}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasListLiteralsTraits, accessConsBuiltin, constructorAccessor(s::Cons{}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasListLiteralsTraits, accessMapListBuiltin, functionAccessor(s::MapList{}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasListLiteralsTraits, accessFoldListBuiltin, functionAccessor(s::FoldList{}))
QUORLAN_POLARITY_EXACTLY(BuiltinHasIterateTraits, accessIterateBuiltin, functionAccessor(s::Iterate{}))

#undef QUORLAN_POLARITY_EXACTLY

static_assert(BuiltinHasStandardData<PolarityBuiltin> && BuiltinHasNatLiterals<PolarityBuiltin> &&
              BuiltinHasListLiterals<PolarityBuiltin> && BuiltinHasIterate<PolarityBuiltin>);
// States the absences as well, so that a specialisation of one of these traits that becomes
// visible here stops the build instead of quietly widening what generic code accepts.
static_assert(!BuiltinHasStandardTypes<PolarityBuiltin> && !BuiltinHasBoolLiterals<PolarityBuiltin> &&
              !BuiltinHasIndexLiterals<PolarityBuiltin> && !BuiltinHasTensors<PolarityBuiltin> &&
              !BuiltinHasBinders<PolarityBuiltin> && !BuiltinHasNatType<PolarityBuiltin>);

}  // namespace quorlan
