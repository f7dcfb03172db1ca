#pragma once
// The loss vocabulary: the builtins of a loss program, after the differentiable logic has replaced
// booleans, comparisons and quantifiers by rational-tensor arithmetic and searches.
//
// `LossBuiltin` has three cases, each holding a value of the inner type of the same name:
//   LossBuiltinFunction     Add, Mul (natural or rational-tensor domain), Neg, Sub, Div, Min, Max
//                           (rational tensors), PowRat, the four rational reductions, At,
//                           StackTensor, ConstTensor, SearchRatTensor, MapList, FoldList
//   LossBuiltinType         UnitType, IndexType, NatType, RatType, ListType, TensorType
//   LossBuiltinConstructor  Nil, Cons, UnitLiteral, IndexLiteral, NatLiteral, NatTensorLiteral,
//                           RatTensorLiteral
// The members that the standard vocabulary also has are the syntax library's own member types
// (the domains and literal payloads included), so equality and ordering are theirs; `At` and
// `SearchRatTensor` are the loss vocabulary's own. Alternative order is constructor order.
//
// A loss builtin prints by converting to the standard vocabulary; `SearchRatTensor`, which has no
// standard counterpart, converts to the standard library's free variable "search".

#include <compare>
#include <cstdint>
#include <string>
#include <variant>

#include "Data/Builtin/Interface/Accessor.hpp"
#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

namespace loss {

using syntax::Add;
using syntax::ConstTensor;
using syntax::Div;
using syntax::FoldList;
using syntax::MapList;
using syntax::Max;
using syntax::Min;
using syntax::Mul;
using syntax::Neg;
using syntax::PowRat;
using syntax::ReduceAddRatTensor;
using syntax::ReduceMaxRatTensor;
using syntax::ReduceMinRatTensor;
using syntax::ReduceMulRatTensor;
using syntax::StackTensor;
using syntax::Sub;

// Indexing a tensor (the standard `AtTensor`).
struct At {
  auto operator<=>(const At&) const = default;
};
// A search over a rational tensor; it never reduces.
struct SearchRatTensor {
  auto operator<=>(const SearchRatTensor&) const = default;
};

using syntax::IndexType;
using syntax::ListType;
using syntax::NatType;
using syntax::RatType;
using syntax::TensorType;
using syntax::UnitType;

using syntax::Cons;
using syntax::IndexLiteral;
using syntax::NatLiteral;
using syntax::NatTensorLiteral;
using syntax::Nil;
using syntax::RatTensorLiteral;
using syntax::UnitLiteral;

}  // namespace loss

using LossBuiltinFunction =
    std::variant<loss::Add, loss::Mul, loss::Neg, loss::Sub, loss::Div, loss::Min, loss::Max, loss::PowRat,
                 loss::ReduceAddRatTensor, loss::ReduceMulRatTensor, loss::ReduceMinRatTensor,
                 loss::ReduceMaxRatTensor, loss::At, loss::StackTensor, loss::ConstTensor, loss::SearchRatTensor,
                 loss::MapList, loss::FoldList>;

using LossBuiltinType =
    std::variant<loss::UnitType, loss::IndexType, loss::NatType, loss::RatType, loss::ListType, loss::TensorType>;

using LossBuiltinConstructor = std::variant<loss::Nil, loss::Cons, loss::UnitLiteral, loss::IndexLiteral,
                                            loss::NatLiteral, loss::NatTensorLiteral, loss::RatTensorLiteral>;

struct LossBuiltin {
  std::variant<LossBuiltinFunction, LossBuiltinType, LossBuiltinConstructor> value;

  LossBuiltin(LossBuiltinFunction f) : value(std::move(f)) {}     // NOLINT: a case of the vocabulary
  LossBuiltin(LossBuiltinType t) : value(std::move(t)) {}         // NOLINT
  LossBuiltin(LossBuiltinConstructor c) : value(std::move(c)) {}  // NOLINT

  const LossBuiltinFunction* function() const { return std::get_if<LossBuiltinFunction>(&value); }
  const LossBuiltinType* type() const { return std::get_if<LossBuiltinType>(&value); }
  const LossBuiltinConstructor* constructor() const { return std::get_if<LossBuiltinConstructor>(&value); }

  friend bool operator==(const LossBuiltin&, const LossBuiltin&) = default;
};

// Shown forms: the constructor name and its field at application precedence, in parentheses when
// shown at precedence 11 or more.
std::string showLossBuiltinFunction(const LossBuiltinFunction& f, int prec = 0);
std::string showLossBuiltinType(const LossBuiltinType& t, int prec = 0);
std::string showLossBuiltinConstructor(const LossBuiltinConstructor& c, int prec = 0);
std::string showLossBuiltin(const LossBuiltin& b, int prec = 0);

// Printed forms of the inner types ("add" and the domain, "**", "!", "stack", "RatElement", ...).
platform::Doc pretty(const LossBuiltinFunction& f);
platform::Doc pretty(const LossBuiltinType& t);
platform::Doc pretty(const LossBuiltinConstructor& c);
// The shown form at precedence 0, so "LossBuiltinFunction PowRat".
platform::Doc pretty(const LossBuiltin& b);
platform::Doc pretty(const std::vector<LossBuiltin>& bs);

template <>
struct BuiltinTraits<LossBuiltin> {
  // Structural and deterministic; held in memory only.
  static std::uint64_t hash(const LossBuiltin& b);
  static std::string show(const LossBuiltin& b, int prec) { return showLossBuiltin(b, prec); }
};

template <>
struct ConvertableBuiltinTraits<LossBuiltin, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const LossBuiltin& b);
};
template <>
struct ConvertableBuiltinTraits<LossBuiltinFunction, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const LossBuiltinFunction& f);
};
template <>
struct ConvertableBuiltinTraits<LossBuiltinType, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const LossBuiltinType& t);
};
template <>
struct ConvertableBuiltinTraits<LossBuiltinConstructor, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const LossBuiltinConstructor& c);
};

template <>
struct PrintableBuiltinTraits<LossBuiltin> {
  static platform::Doc pretty(const LossBuiltin& b) { return quorlan::pretty(b); }
  static std::optional<CoercionArgs<LossBuiltin>> coercionArgs(const LossBuiltin&) { return std::nullopt; }
  static std::optional<Identifier> isDerivedBuiltin(const LossBuiltin&) { return std::nullopt; }
};

static_assert(PrintableBuiltin<LossBuiltin>);

// Recognises exactly LossBuiltinFunction(f) (domain included) and builds it.
Accessor<LossBuiltin, Unit> functionAccessor(const LossBuiltinFunction& f);
// Recognises exactly LossBuiltinType(t) and builds it.
Accessor<LossBuiltin, Unit> typeAccessor(const LossBuiltinType& t);

}  // namespace quorlan
