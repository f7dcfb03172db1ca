#pragma once
// Normalisation by evaluation: expressions to weak-head values.
//
// Lambdas and Pi types become closures over the environment they were met in and are opened only
// when applied; variables and metas that cannot reduce become neutral values collecting their
// arguments; declarations unfold from the declaration environment; builtin applications reduce by
// the vocabulary's evaluation scheme, and type-class operations through their instance argument.
//
// Nothing here logs or changes state. Invariant violations (a hole, a non-function applied,
// mismatched visibilities, an index outside the environment, ...) are developer errors; the
// builtin rules' `ArithmeticError` passes through unchanged.
//
// The definitions are in NBEImpl.hpp; each vocabulary instantiates them in a .cpp of its own
// (the standard one in NBEStandard.cpp).

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Data/BoundCtx.hpp"
#include "Data/Code/Expr.hpp"
#include "Data/Code/Value.hpp"
#include "Data/FreeEnv.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Syntax/Builtin.hpp"

namespace quorlan {

// The weak-head value of `e` in the bound environment `env`, references to declarations unfolded
// from `freeEnv`.
template <Vocabulary B>
Value<B> eval(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e);

// For a builtin that never reduces (no evaluation rule, no type-class operation) applied to
// arguments that are their own values (universes, builtins alone, metas alone, bound variables):
// the builtin and the spine of its value, which is that builtin applied to that spine. None for any
// other expression, which `eval` is for.
template <Vocabulary B>
std::optional<std::pair<B, Spine<B>>> evalInertBuiltinApp(const BoundEnv<B>& env, const Expr<B>& e);

// `f` applied to `args`, one argument at a time: a lambda consumes the next argument (their
// visibilities must be of one kind), a neutral head collects the rest, a builtin is evaluated again
// with its whole spine. No arguments: `f` unchanged.
template <Vocabulary B>
Value<B> evalApp(Logger& logger, const FreeEnv<B>& freeEnv, const Value<B>& f, const Spine<B>& args);

// The builtin applied to `args`, reduced by its evaluation scheme.
template <Vocabulary B>
Value<B> evalBuiltin(Logger& logger, const FreeEnv<B>& freeEnv, const B& b, const Spine<B>& args);

// The closure's body evaluated with its environment extended by (binder, value).
template <Vocabulary B>
Value<B> evalClosure(Logger& logger, const FreeEnv<B>& freeEnv, const Closure<B>& closure, const EnvBinder& binder,
                     const Value<B>& value);

namespace detail {
[[noreturn]] void malformedTypeClassOp(const std::string& shownBuiltin);
}  // namespace detail

// The first instance argument's content and the arguments after it. Every argument before it is
// dropped. No instance argument: the developer error "Malformed type class operation:" with the
// builtin's shown form.
template <Vocabulary B, class E>
std::pair<E, std::vector<syntax::Arg<E>>> findInstanceArg(const B& b, const std::vector<syntax::Arg<E>>& args) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (syntax::isInstance(args[i].visibility))
      return {args[i].expr, std::vector<syntax::Arg<E>>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end())};
  detail::malformedTypeClassOp(BuiltinTraits<B>::show(b, 0));
}

// ---- The entries over a declaration environment -----------------------------------------------
// Each returns the weak-head value; none reads it back.

template <Vocabulary B>
Value<B> normaliseInEnv(Logger& logger, const FreeEnv<B>& freeEnv, const BoundEnv<B>& env, const Expr<B>& e);

template <Vocabulary B>
Value<B> normaliseInEmptyEnv(Logger& logger, const FreeEnv<B>& freeEnv, const Expr<B>& e) {
  return normaliseInEnv<B>(logger, freeEnv, emptyBoundEnv<B>(), e);
}

// `e` under the bound context `ctx`: every variable of the context stands for itself.
template <Vocabulary B, class T>
Value<B> normalise(Logger& logger, const FreeEnv<B>& freeEnv, const BoundCtx<T>& ctx, const Expr<B>& e) {
  return normaliseInEnv<B>(logger, freeEnv, boundContextToEnv<B>(ctx), e);
}

template <Vocabulary B>
Value<B> normaliseApp(Logger& logger, const FreeEnv<B>& freeEnv, const Value<B>& f, const Spine<B>& args) {
  return evalApp<B>(logger, freeEnv, f, args);
}

template <Vocabulary B>
Value<B> normaliseBuiltin(Logger& logger, const FreeEnv<B>& freeEnv, const B& b, const Spine<B>& args) {
  return evalBuiltin<B>(logger, freeEnv, b, args);
}

// Opens the closure under a fresh variable of level `lv` (the depth at which its body is examined).
template <Vocabulary B, class T>
Value<B> normaliseClosure(Logger& logger, const FreeEnv<B>& freeEnv, Lv lv, const syntax::Binder<T>& binder,
                          const Closure<B>& closure) {
  return evalClosure<B>(logger, freeEnv, closure, stripBinderType(binder), Value<B>::VBoundVar(lv));
}

#define QUORLAN_NBE_DECLARE(EXTERN, B)                                                                         \
  EXTERN template Value<B> eval<B>(Logger&, const FreeEnv<B>&, const BoundEnv<B>&, const Expr<B>&);            \
  EXTERN template Value<B> evalApp<B>(Logger&, const FreeEnv<B>&, const Value<B>&, const Spine<B>&);           \
  EXTERN template std::optional<std::pair<B, Spine<B>>> evalInertBuiltinApp<B>(const BoundEnv<B>&, const Expr<B>&); \
  EXTERN template Value<B> evalBuiltin<B>(Logger&, const FreeEnv<B>&, const B&, const Spine<B>&);              \
  EXTERN template Value<B> evalClosure<B>(Logger&, const FreeEnv<B>&, const Closure<B>&, const EnvBinder&,     \
                                          const Value<B>&);                                                    \
  EXTERN template Value<B> normaliseInEnv<B>(Logger&, const FreeEnv<B>&, const BoundEnv<B>&, const Expr<B>&);

QUORLAN_NBE_DECLARE(extern, Builtin)

}  // namespace quorlan
