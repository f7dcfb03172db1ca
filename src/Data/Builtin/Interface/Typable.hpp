#pragma once
// What the type checker needs of a builtin vocabulary.
//
// `TypableBuiltin<B>` requires `PrintableBuiltin<B>` and the trait `TypableBuiltinTraits<B>` with
//   static Expr<B> typeBuiltin(const DeclTypeLookup<B>&, const Provenance&, const B&);
//                                                                // the builtin's type
//   static constexpr bool useDependentMetas;                     // a per-vocabulary constant
//   static bool isConstructor(const B&);     // a constructor-like head: mismatches are definite
//   static bool isCastConstraint(const B&);  // a type class whose constraints are cast constraints
// When `useDependentMetas` is false the checker's fresh metas depend on no bound variable.
//
// A builtin defined in the standard library's text takes the type its declaration records, so
// `typeBuiltin` receives the checker's declaration context through `DeclTypeLookup`; a vocabulary
// without such builtins ignores it.

#include <concepts>

#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Code/Expr.hpp"

namespace quorlan {

// The declared types of the declarations in scope, as the type checker's declaration context
// records them.
template <Vocabulary B>
class DeclTypeLookup {
 public:
  virtual ~DeclTypeLookup() = default;
  // The type of the declaration of `identifier`. An identifier that is not declared is the
  // context lookup's developer error.
  virtual Expr<B> declType(const Identifier& identifier) const = 0;
};

template <class B>
struct TypableBuiltinTraits {};

template <class B>
concept TypableBuiltin = PrintableBuiltin<B> &&
                         requires(const DeclTypeLookup<B>& decls, const B& b, const Provenance& p) {
  { TypableBuiltinTraits<B>::typeBuiltin(decls, p, b) } -> std::same_as<Expr<B>>;
  { TypableBuiltinTraits<B>::useDependentMetas } -> std::convertible_to<bool>;
  { TypableBuiltinTraits<B>::isConstructor(b) } -> std::same_as<bool>;
  { TypableBuiltinTraits<B>::isCastConstraint(b) } -> std::same_as<bool>;
};

template <TypableBuiltin B>
Expr<B> typeBuiltin(const DeclTypeLookup<B>& decls, const Provenance& p, const B& b) {
  return TypableBuiltinTraits<B>::typeBuiltin(decls, p, b);
}
template <TypableBuiltin B>
constexpr bool useDependentMetas() {
  return TypableBuiltinTraits<B>::useDependentMetas;
}
template <TypableBuiltin B>
bool isConstructor(const B& b) {
  return TypableBuiltinTraits<B>::isConstructor(b);
}
template <TypableBuiltin B>
bool isCastConstraint(const B& b) {
  return TypableBuiltinTraits<B>::isCastConstraint(b);
}

}  // namespace quorlan
