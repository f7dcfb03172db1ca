#pragma once
// Conversion between builtin vocabularies, chiefly into the standard vocabulary so that every
// expression prints through one printer.
//
// `ConvertableBuiltin<S, T>` is the trait `ConvertableBuiltinTraits<S, T>` with
//   static Expr<T> convertBuiltin(const Provenance&, const S&);
// The result is an expression, so a builtin without a direct counterpart may become an application
// or any other expression. Every vocabulary converts into itself (`Builtin`(p, b)); the standard
// builtin's groups and `ComparisonOp` convert into the standard vocabulary.

#include <concepts>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Platform/Doc.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

template <class S, class T>
struct ConvertableBuiltinTraits {};

template <class S, class T>
concept ConvertableBuiltin = Vocabulary<T> && requires(const Provenance& p, const S& s) {
  { ConvertableBuiltinTraits<S, T>::convertBuiltin(p, s) } -> std::same_as<Expr<T>>;
};

template <class T, class S>
  requires ConvertableBuiltin<S, T>
Expr<T> convertBuiltin(const Provenance& p, const S& s) {
  return ConvertableBuiltinTraits<S, T>::convertBuiltin(p, s);
}

// Any vocabulary into itself.
template <Vocabulary B>
struct ConvertableBuiltinTraits<B, B> {
  static Expr<B> convertBuiltin(const Provenance& p, const B& b) { return Expr<B>::Builtin(p, b); }
};

// The groups of the standard builtin, each as the standard builtin of that group.
template <>
struct ConvertableBuiltinTraits<syntax::BuiltinType, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const syntax::BuiltinType& x);
};
template <>
struct ConvertableBuiltinTraits<syntax::TypeClassOp, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const syntax::TypeClassOp& x);
};
template <>
struct ConvertableBuiltinTraits<syntax::BuiltinConstructor, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const syntax::BuiltinConstructor& x);
};
template <>
struct ConvertableBuiltinTraits<syntax::BuiltinFunction, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const syntax::BuiltinFunction& x);
};
template <>
struct ConvertableBuiltinTraits<syntax::DerivedFunction, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, const syntax::DerivedFunction& x);
};
// A comparison becomes the overloaded comparison operation `CompareTC`, not a function.
template <>
struct ConvertableBuiltinTraits<syntax::ComparisonOp, Builtin> {
  static Expr<Builtin> convertBuiltin(const Provenance& p, syntax::ComparisonOp x);
};

// Rebuilds the expression over T, converting every builtin occurrence. A converted builtin that is
// itself an application absorbs the occurrence's (already converted) arguments, so no application
// ever stands directly in the function position of another; a bare builtin converts to exactly
// its conversion. (Defined in ConvertImpl.hpp.)
template <Vocabulary S, Vocabulary T>
  requires ConvertableBuiltin<S, T>
Expr<T> convertExprBuiltins(const Expr<S>& e);

// A builtin without a counterpart in the target vocabulary, shown by its printed form: the free
// variable of the standard library whose name is the document laid out as text. Nothing can look
// the identifier up; it exists for printing only.
template <Vocabulary T>
Expr<T> cheatConvertBuiltin(const Provenance& p, const platform::Doc& doc) {
  return Expr<T>::FreeVar(p, syntax::stdlibIdentifier(platform::layoutAsText(doc)));
}

extern template Expr<Builtin> convertExprBuiltins<Builtin, Builtin>(const Expr<Builtin>&);

}  // namespace quorlan
