#pragma once
// What the normaliser needs of a builtin vocabulary: how each builtin evaluates, its blocking
// status, which builtins are overloaded type-class operations, and which are casts.
//
// `NormalisableBuiltin<B>` requires `PrintableBuiltin<B>`, `HasBlockingStatus<B>` and the trait
// `NormalisableBuiltinTraits<B>` with
//   static builtin::EvalScheme<B> evalScheme(const B&);
//   static bool isTypeClassOp(const B&);
//   static std::optional<CastFn<B>> isCast(const Provenance&, const B&);
// Evaluation functions take the caller's `Logger&` first; none of them logs.

#include <concepts>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Builtin/Interface/Args.hpp"
#include "Data/Builtin/Interface/Blocking.hpp"
#include "Data/Builtin/Interface/Printable.hpp"
#include "Data/Code/Value.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The normaliser's application of a function value to a spine, tied to its environment; the
// higher-order evaluation rules receive it.
template <Vocabulary B>
using EvalApp = std::function<Value<B>(Logger&, const Value<B>&, const Spine<B>&)>;

namespace builtin {

// The builtin reduces by computing on its arguments: `run` reads the spine into its argument record
// and applies the rule, giving nothing when the spine does not fit the record, in which case the
// normaliser keeps the neutral `VBuiltin`(builtin, spine).
//
// `runOwned`, when set, is the same on a spine the caller gives up: the record takes the spine's
// arguments without copying them. A spine that does not fit is left as it was.
template <Vocabulary B>
struct Simple {
  std::function<std::optional<Value<B>>(Logger&, const Spine<B>&)> run;
  std::function<std::optional<Value<B>>(Logger&, Spine<B>&&)> runOwned = {};
};

// As `Simple`, the rule also receiving the normaliser's application function.
template <Vocabulary B>
struct NonSimple {
  std::function<std::optional<Value<B>>(Logger&, const EvalApp<B>&, const Spine<B>&)> run;
  std::function<std::optional<Value<B>>(Logger&, const EvalApp<B>&, Spine<B>&&)> runOwned = {};
};

// The builtin reduces by unfolding the standard-library declaration of that identifier.
struct Derived {
  Identifier identifier;
};

// The builtin never reduces by evaluation.
struct None {};

template <Vocabulary B>
using EvalScheme = std::variant<Simple<B>, NonSimple<B>, Derived, None>;

}  // namespace builtin

template <class V>
struct ValueVocabulary;
template <Vocabulary B>
struct ValueVocabulary<Value<B>> {
  using type = B;
};

namespace scheme_detail {

// The record of a spine the caller gives up, read as `IsArgs<R>::readSpine` reads it (the same
// lengths fit) but with the arguments moved out of the spine. A spine that does not fit is left
// untouched.
template <class E, auto M>
Arg<E>&& takeField(args::ArgField<M>, ArgList<E>& spine, std::size_t k) {
  return std::move(spine[k]);
}
template <class E, auto M>
E&& takeField(args::ExprField<M>, ArgList<E>& spine, std::size_t k) {
  return std::move(spine[k].expr);
}
template <class E, auto M, syntax::Relevance Rel>
E&& takeField(args::ImplicitExprField<M, Rel>, ArgList<E>& spine, std::size_t k) {
  return std::move(spine[k].expr);
}
template <class E, auto M>
std::vector<E> takeField(args::ListField<M>, ArgList<E>& spine, std::size_t k) {
  std::vector<E> rest;
  rest.reserve(spine.size() - k);
  for (; k < spine.size(); ++k) rest.push_back(std::move(spine[k].expr));
  return rest;
}

template <class F>
inline constexpr bool isListField = false;
template <auto M>
inline constexpr bool isListField<args::ListField<M>> = true;

template <class R, class E, class... F, std::size_t... K>
std::optional<R> takeAt(ArgList<E>& spine, std::index_sequence<K...>) {
  return std::optional<R>(std::in_place, takeField<E>(F{}, spine, K)...);
}

template <class R, class E, class... F>
std::optional<R> take(args::Layout<F...>, ArgList<E>& spine) {
  constexpr std::size_t fixed = (std::size_t{0} + ... + (isListField<F> ? 0 : 1));
  constexpr bool hasList = (false || ... || isListField<F>);
  if (hasList ? spine.size() < fixed : spine.size() != fixed) return std::nullopt;
  return takeAt<R, E, F...>(spine, std::index_sequence_for<F...>{});
}

template <ArgsRecord R>
std::optional<R> takeSpine(ArgList<ArgsExpr<R>>& spine) {
  return take<R, ArgsExpr<R>>(typename ArgsLayout<R>::Fields{}, spine);
}

}  // namespace scheme_detail

// A `Simple` scheme from a record kind R (over values) and a rule (Logger&, const R&) -> Value.
template <ArgsRecord R, class Rule, Vocabulary B = typename ValueVocabulary<ArgsExpr<R>>::type>
builtin::EvalScheme<B> simpleScheme(Rule rule) {
  return builtin::Simple<B>{[rule](Logger& logger, const Spine<B>& spine) -> std::optional<Value<B>> {
                              std::optional<R> record = IsArgs<R>::readSpine(spine);
                              if (!record) return std::nullopt;
                              return rule(logger, *record);
                            },
                            [rule](Logger& logger, Spine<B>&& spine) -> std::optional<Value<B>> {
                              std::optional<R> record = scheme_detail::takeSpine<R>(spine);
                              if (!record) return std::nullopt;
                              return rule(logger, *record);
                            }};
}

// A `NonSimple` scheme from a record kind R and a rule (Logger&, const EvalApp<B>&, const R&) -> Value.
template <ArgsRecord R, class Rule, Vocabulary B = typename ValueVocabulary<ArgsExpr<R>>::type>
builtin::EvalScheme<B> nonSimpleScheme(Rule rule) {
  return builtin::NonSimple<B>{
      [rule](Logger& logger, const EvalApp<B>& evalApp, const Spine<B>& spine) -> std::optional<Value<B>> {
        std::optional<R> record = IsArgs<R>::readSpine(spine);
        if (!record) return std::nullopt;
        return rule(logger, evalApp, *record);
      },
      [rule](Logger& logger, const EvalApp<B>& evalApp, Spine<B>&& spine) -> std::optional<Value<B>> {
        std::optional<R> record = scheme_detail::takeSpine<R>(spine);
        if (!record) return std::nullopt;
        return rule(logger, evalApp, *record);
      }};
}

// A cast's rewriting: applied to the cast's arguments, the expression that replaces the whole
// application.
template <Vocabulary B>
using CastFn = std::function<Expr<B>(Logger&, const std::vector<ExprArg<B>>&)>;

template <class B>
struct NormalisableBuiltinTraits {};

template <class B>
concept NormalisableBuiltin = PrintableBuiltin<B> && HasBlockingStatus<B> &&
                              requires(const B& b, const Provenance& p) {
                                { NormalisableBuiltinTraits<B>::evalScheme(b) } -> std::same_as<builtin::EvalScheme<B>>;
                                { NormalisableBuiltinTraits<B>::isTypeClassOp(b) } -> std::same_as<bool>;
                                { NormalisableBuiltinTraits<B>::isCast(p, b) } -> std::same_as<std::optional<CastFn<B>>>;
                              };

template <NormalisableBuiltin B>
builtin::EvalScheme<B> evalScheme(const B& b) {
  return NormalisableBuiltinTraits<B>::evalScheme(b);
}
template <NormalisableBuiltin B>
bool isTypeClassOp(const B& b) {
  return NormalisableBuiltinTraits<B>::isTypeClassOp(b);
}
template <NormalisableBuiltin B>
std::optional<CastFn<B>> isCast(const Provenance& p, const B& b) {
  return NormalisableBuiltinTraits<B>::isCast(p, b);
}

}  // namespace quorlan
