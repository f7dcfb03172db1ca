#pragma once
// A toy vocabulary for the evaluator and the read-back: one builtin of each evaluation scheme.
//
//   Lit n    a natural literal; never reduces
//   Add      `Simple`: two explicit arguments; the sum of two literals, else neutral
//   Apply    `NonSimple`: applies its first argument to its second through the evaluator
//   Double   `Derived` from the declaration "double", blocked on its first argument
//   Opaque   `None`; it converts to the standard vocabulary as an application
//   Op       a type-class operation
//   Vec      `None`: a vector of its arguments
//   At       `Simple`: the element of a `Vec` at a literal position
//
// The conversion into the standard vocabulary counts its calls, so tests can see how often
// builtins are read back.

#include <cstdint>
#include <string>

#include "Compile/Normalise/NBE.hpp"
#include "Compile/Normalise/Quote.hpp"
#include "Compile/Normalise/ReusableEvaluator.hpp"
#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Builtin/Interface/Normalisable.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Name.hpp"

namespace quorlan::test {

struct NbeToy {
  enum class Kind : std::uint8_t { Lit, Add, Apply, Double, Opaque, Op, Vec, At } kind = Kind::Lit;
  std::int64_t value = 0;
  friend bool operator==(const NbeToy&, const NbeToy&) = default;
};

inline NbeToy toyLit(std::int64_t n) { return {NbeToy::Kind::Lit, n}; }
inline NbeToy toyOp(NbeToy::Kind k) { return {k, 0}; }

// How many times the conversion into the standard vocabulary ran.
extern std::int64_t toyConversions;
// How many times `Apply` ran its rule.
extern std::int64_t toyApplications;

// The declaration `Double` unfolds to.
inline Identifier toyDoubleIdentifier() { return syntax::userIdentifier("double"); }

}  // namespace quorlan::test

namespace quorlan {

template <>
struct BuiltinTraits<test::NbeToy> {
  static std::uint64_t hash(const test::NbeToy& b) {
    return 9000 + 100 * static_cast<std::uint64_t>(b.kind) + static_cast<std::uint64_t>(b.value);
  }
  static std::string show(const test::NbeToy& b, int prec);
};

template <>
struct ConvertableBuiltinTraits<test::NbeToy, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const test::NbeToy& b);
};

template <>
struct PrintableBuiltinTraits<test::NbeToy> {
  static platform::Doc pretty(const test::NbeToy& b) { return platform::text(BuiltinTraits<test::NbeToy>::show(b, 0)); }
  static std::optional<CoercionArgs<test::NbeToy>> coercionArgs(const test::NbeToy&) { return std::nullopt; }
  static std::optional<Identifier> isDerivedBuiltin(const test::NbeToy&) { return std::nullopt; }
};

template <>
struct BuiltinBlockingTraits<test::NbeToy> {
  static builtin::BlockingStatus blockingStatus(const test::NbeToy& b, const Spine<test::NbeToy>& spine);
};

template <>
struct NormalisableBuiltinTraits<test::NbeToy> {
  static builtin::EvalScheme<test::NbeToy> evalScheme(const test::NbeToy& b);
  static bool isTypeClassOp(const test::NbeToy& b) { return b.kind == test::NbeToy::Kind::Op; }
  static std::optional<CastFn<test::NbeToy>> isCast(const Provenance&, const test::NbeToy&) { return std::nullopt; }
};

static_assert(NormalisableBuiltin<test::NbeToy>);

QUORLAN_NBE_DECLARE(extern, test::NbeToy)
QUORLAN_REUSABLE_EVALUATOR_DECLARE(extern, test::NbeToy)
QUORLAN_QUOTE_DECLARE(extern, test::NbeToy, test::NbeToy)
QUORLAN_QUOTE_DECLARE(extern, test::NbeToy, Builtin)

}  // namespace quorlan

namespace quorlan::test {

using TE = Expr<NbeToy>;
using TV = Value<NbeToy>;
using TArg = ExprArg<NbeToy>;
using TVArg = ValueArg<NbeToy>;

}  // namespace quorlan::test
