#pragma once
// A small builtin vocabulary other than the standard one: natural numbers and lists only, with a
// coercion and a builtin that converts to an application. Generic code is exercised over it; its
// expressions, values and patterns are instantiated in MiniVocabulary.cpp.

#include <cstdint>
#include <string>
#include <variant>

#include "Data/Builtin/Interface/Access.hpp"
#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Interface.hpp"
// The patterns are instantiated implicitly for the mini vocabulary wherever tests use them.
#include "Data/Code/InterfaceImpl.hpp"
#include "Data/Code/Value.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan::test {

struct MiniNat {
  std::int64_t value;
  friend bool operator==(const MiniNat&, const MiniNat&) = default;
};
struct MiniNatTensor {
  syntax::Tensor<std::int64_t> tensor;
  friend bool operator==(const MiniNatTensor& a, const MiniNatTensor& b) { return a.tensor == b.tensor; }
};
enum class MiniOp : std::uint8_t { NatType, Add, Mul, Nil, Cons, MapList, FoldList, Coerce, Double };

// `Coerce` is a coercion the printer hides (it shows its last argument); `Double` converts to the
// standard application `Mul MulNat` applied to the natural literal 2.
using Mini = std::variant<MiniNat, MiniNatTensor, MiniOp>;

}  // namespace quorlan::test

namespace quorlan {

template <>
struct BuiltinTraits<test::Mini> {
  static std::uint64_t hash(const test::Mini& b);
  static std::string show(const test::Mini& b, int prec);
};

template <>
struct BuiltinHasNatTypeTraits<test::Mini> {
  static const Accessor<test::Mini, Unit>& accessNatTypeBuiltin();
};

template <>
struct BuiltinHasNatLiteralsTraits<test::Mini> {
  static const Accessor<test::Mini, std::int64_t>& accessNatLitBuiltin();
  static const Accessor<test::Mini, syntax::Tensor<std::int64_t>>& accessNatTensorLitBuiltin();
  static const Accessor<test::Mini, Unit>& accessAddNatBuiltin();
  static const Accessor<test::Mini, Unit>& accessMulNatBuiltin();
};

template <>
struct BuiltinHasListLiteralsTraits<test::Mini> {
  static const Accessor<test::Mini, Unit>& accessNilBuiltin();
  static const Accessor<test::Mini, Unit>& accessConsBuiltin();
  static const Accessor<test::Mini, Unit>& accessMapListBuiltin();
  static const Accessor<test::Mini, Unit>& accessFoldListBuiltin();
};

template <>
struct ConvertableBuiltinTraits<test::Mini, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const test::Mini& b);
};

template <>
struct PrintableBuiltinTraits<test::Mini> {
  static platform::Doc pretty(const test::Mini& b);
  static std::optional<CoercionArgs<test::Mini>> coercionArgs(const test::Mini& b);
  static std::optional<Identifier> isDerivedBuiltin(const test::Mini& b);
};

extern template Expr<Builtin> convertExprBuiltins<test::Mini, Builtin>(const Expr<test::Mini>&);

}  // namespace quorlan

namespace quorlan::test {
using M = Expr<Mini>;
using MV = Value<Mini>;
}  // namespace quorlan::test
