#pragma once
// What the printer needs of a builtin vocabulary.
//
// `PrintableBuiltin<B>` requires B's debug text (`BuiltinTraits<B>::show`, part of `Vocabulary`), a
// conversion to the standard vocabulary, and the trait `PrintableBuiltinTraits<B>` with
//   static platform::Doc pretty(const B&);
//   static std::optional<CoercionArgs<B>> coercionArgs(const B&);
//   static std::optional<Identifier> isDerivedBuiltin(const B&);
// `coercionArgs` is present exactly for a coercion the printer should not show: applied to the
// coercion's arguments, the function gives the expression to print in its place. `isDerivedBuiltin`
// names the standard-library declaration of a derived function.

#include <concepts>
#include <functional>
#include <optional>
#include <vector>

#include "Data/Builtin/Interface/Convert.hpp"
#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"

namespace quorlan {

template <Vocabulary B>
using CoercionArgs = std::function<Expr<B>(const std::vector<ExprArg<B>>&)>;

template <class B>
struct PrintableBuiltinTraits {};

template <class B>
concept PrintableBuiltin = Vocabulary<B> && ConvertableBuiltin<B, Builtin> && requires(const B& b) {
  { PrintableBuiltinTraits<B>::pretty(b) } -> std::same_as<platform::Doc>;
  { PrintableBuiltinTraits<B>::coercionArgs(b) } -> std::same_as<std::optional<CoercionArgs<B>>>;
  { PrintableBuiltinTraits<B>::isDerivedBuiltin(b) } -> std::same_as<std::optional<Identifier>>;
};

template <PrintableBuiltin B>
std::optional<CoercionArgs<B>> coercionArgs(const B& b) {
  return PrintableBuiltinTraits<B>::coercionArgs(b);
}

template <PrintableBuiltin B>
std::optional<Identifier> isDerivedBuiltin(const B& b) {
  return PrintableBuiltinTraits<B>::isDerivedBuiltin(b);
}

// True exactly for a builtin standing alone, or an application whose function is a builtin, when
// that builtin is a coercion. An application with any other head is no coercion, whatever its
// arguments are.
template <PrintableBuiltin B>
bool isCoercionExpr(const Expr<B>& e) {
  const Expr<B>* head = &e;
  if (const auto* app = e.asApp()) head = &app->fun;
  if (const auto* b = head->asBuiltin()) return coercionArgs(b->builtin).has_value();
  return false;
}

}  // namespace quorlan
