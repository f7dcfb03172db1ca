#pragma once
// A small builtin vocabulary for testing the type checker's machinery without the standard
// builtins: naturals, indices and lists, an addition that computes on literals, two type classes,
// a class for the auxiliary solver, two type-class operations and a cast. It prints through the
// standard builtins. Two tags share it: `TB` creates metas over the bound context, `FlatTB` does not.

#include <cstdint>
#include <string>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Builtin/Interface/Typable.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"

namespace quorlan::test {

enum class TOp : std::uint8_t {
  TNat,
  TIndex,
  TList,
  TNatLit,
  TNil,
  TCons,
  TAdd,
  THasAdd,
  THasNatLits,
  TInDomain,
  TAddTC,
  TFromNatTC,
  TNatToIndex,
};

template <bool Dependent>
struct TestBuiltin {
  TOp op = TOp::TNat;
  std::int64_t value = 0;  // the literal's number, for `TNatLit`
  friend bool operator==(const TestBuiltin&, const TestBuiltin&) = default;
};

using TB = TestBuiltin<true>;
using FlatTB = TestBuiltin<false>;

std::string showTOp(TOp op, std::int64_t value, int prec);
Builtin toStandard(TOp op, std::int64_t value);

}  // namespace quorlan::test

namespace quorlan {

template <bool D>
struct BuiltinTraits<test::TestBuiltin<D>> {
  static std::uint64_t hash(const test::TestBuiltin<D>& b) {
    return 7000 + static_cast<std::uint64_t>(b.op) * 1000003u + static_cast<std::uint64_t>(b.value);
  }
  static std::string show(const test::TestBuiltin<D>& b, int prec) { return test::showTOp(b.op, b.value, prec); }
};

template <bool D>
struct ConvertableBuiltinTraits<test::TestBuiltin<D>, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const test::TestBuiltin<D>& b) {
    return Expr<Builtin>::Builtin(p, test::toStandard(b.op, b.value));
  }
};

template <bool D>
struct PrintableBuiltinTraits<test::TestBuiltin<D>> {
  static platform::Doc pretty(const test::TestBuiltin<D>& b) { return platform::text(test::showTOp(b.op, b.value, 0)); }
  static std::optional<CoercionArgs<test::TestBuiltin<D>>> coercionArgs(const test::TestBuiltin<D>&) { return std::nullopt; }
  static std::optional<Identifier> isDerivedBuiltin(const test::TestBuiltin<D>&) { return std::nullopt; }
};

namespace test_detail {
template <bool D>
builtin::BlockingStatus testBlockingStatus(const test::TestBuiltin<D>& b, std::size_t length);
template <bool D>
builtin::EvalScheme<test::TestBuiltin<D>> testEvalScheme(const test::TestBuiltin<D>& b);
// The typing table.
template <bool D>
Expr<test::TestBuiltin<D>> testType(const Provenance& p, const test::TestBuiltin<D>& b);
}  // namespace test_detail

// `TAdd` waits on both operands, `TNatToIndex` on its natural.
template <bool D>
struct BuiltinBlockingTraits<test::TestBuiltin<D>> {
  static builtin::BlockingStatus blockingStatus(const test::TestBuiltin<D>& b, const Spine<test::TestBuiltin<D>>& spine) {
    return test_detail::testBlockingStatus(b, spine.size());
  }
};

template <bool D>
struct NormalisableBuiltinTraits<test::TestBuiltin<D>> {
  static builtin::EvalScheme<test::TestBuiltin<D>> evalScheme(const test::TestBuiltin<D>& b) {
    return test_detail::testEvalScheme(b);
  }
  static bool isTypeClassOp(const test::TestBuiltin<D>& b) {
    return b.op == test::TOp::TAddTC || b.op == test::TOp::TFromNatTC;
  }
  static std::optional<CastFn<test::TestBuiltin<D>>> isCast(const Provenance&, const test::TestBuiltin<D>&) {
    return std::nullopt;
  }
};

template <bool D>
struct TypableBuiltinTraits<test::TestBuiltin<D>> {
  // The typing table comes with the checker's typing rules; until then every builtin is a type.
  static Expr<test::TestBuiltin<D>> typeBuiltin(const DeclTypeLookup<test::TestBuiltin<D>>&, const Provenance& p,
                                                 const test::TestBuiltin<D>& b) {
    return test_detail::testType(p, b);
  }
  static constexpr bool useDependentMetas = D;
  static bool isConstructor(const test::TestBuiltin<D>& b) {
    switch (b.op) {
      case test::TOp::TNat:
      case test::TOp::TIndex:
      case test::TOp::TList:
      case test::TOp::TNatLit:
      case test::TOp::TNil:
      case test::TOp::TCons:
        return true;
      default:
        return false;
    }
  }
  static bool isCastConstraint(const test::TestBuiltin<D>& b) { return b.op == test::TOp::THasNatLits; }
};

static_assert(NormalisableBuiltin<test::TB>);
static_assert(TypableBuiltin<test::TB>);
static_assert(TypableBuiltin<test::FlatTB>);

// The normaliser and read-back, instantiated in TestVocabulary.cpp.
QUORLAN_NBE_DECLARE(extern, test::TB)
QUORLAN_NBE_DECLARE(extern, test::FlatTB)
QUORLAN_QUOTE_DECLARE(extern, test::TB, test::TB)
QUORLAN_QUOTE_DECLARE(extern, test::FlatTB, test::FlatTB)
QUORLAN_QUOTE_DECLARE(extern, test::TB, Builtin)
QUORLAN_QUOTE_DECLARE(extern, test::FlatTB, Builtin)

extern template class Expr<test::TB>;
extern template class Value<test::TB>;
extern template class Expr<test::FlatTB>;
extern template class Value<test::FlatTB>;

}  // namespace quorlan

namespace quorlan::test {

// Builders over the dependent tag.
using E = Expr<TB>;
using V = Value<TB>;

inline TB tb(TOp op, std::int64_t value = 0) { return TB{op, value}; }
inline E natLit(std::int64_t n) { return E::Builtin(noProvenance, tb(TOp::TNatLit, n)); }
inline V vNatLit(std::int64_t n) { return V::VBuiltin(tb(TOp::TNatLit, n)); }

}  // namespace quorlan::test
