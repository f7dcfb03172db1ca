#pragma once
// Small shared utilities: joining imported programs with the user's, and common questions about
// core expressions, arguments and binders.

#include <optional>
#include <utility>
#include <vector>

#include "Data/Code/Expr.hpp"
#include "Data/Code/ExprTraverse.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// The declarations of every import in order, then the program's own; nothing is dropped or
// renamed, so a name declared twice occurs twice.
template <class E>
syntax::GenericProg<E> mergeImports(const std::vector<syntax::GenericProg<E>>& imports,
                                    const syntax::GenericProg<E>& prog) {
  syntax::GenericProg<E> merged;
  for (const auto& import : imports) merged.insert(merged.end(), import.begin(), import.end());
  merged.insert(merged.end(), prog.begin(), prog.end());
  return merged;
}

// A universe of any level.
template <Vocabulary B>
bool isTypeUniverse(const Expr<B>& e) {
  return e.kind() == ExprKind::Universe;
}

// The identifiers of all `FreeVar` nodes, left to right, duplicates kept. The record of a `Record`
// and the identifier of a `RecordAcc` are not collected.
template <Vocabulary B>
std::vector<Identifier> freeNamesIn(const Expr<B>& e) {
  std::vector<Identifier> names;
  forEachSubExpr(e, [&names](const Expr<B>& x) {
    if (const auto* v = x.asFreeVar()) names.push_back(v->identifier);
  });
  return names;
}

// An application as its function and arguments; anything else as itself with no arguments.
template <Vocabulary B>
std::pair<Expr<B>, std::vector<ExprArg<B>>> toHead(const Expr<B>& e) {
  if (const auto* app = e.asApp()) return {app->fun, app->args};
  return {e, {}};
}

// The function of an application; anything else itself.
template <Vocabulary B>
Expr<B> exprHead(const Expr<B>& e) {
  if (const auto* app = e.asApp()) return app->fun;
  return e;
}

// The meta of a `Meta`, alone or applied.
template <Vocabulary B>
std::optional<MetaID> getMetaID(const Expr<B>& e) {
  if (const auto* m = e.asMeta()) return m->meta;
  if (const auto* app = e.asApp())
    if (const auto* m = app->fun.asMeta()) return m->meta;
  return std::nullopt;
}

template <class E>
std::optional<E> getExplicitArg(const Arg<E>& a) {
  if (syntax::isExplicit(a.visibility)) return a.expr;
  return std::nullopt;
}

// Implicit only: an instance argument gives nothing.
template <class E>
std::optional<E> getImplicitArg(const Arg<E>& a) {
  if (syntax::isImplicit(a.visibility)) return a.expr;
  return std::nullopt;
}

template <class E>
std::optional<E> getRelevantArg(const Arg<E>& a) {
  if (a.relevance == Relevance::Relevant) return a.expr;
  return std::nullopt;
}

// The expressions of the explicit arguments, in order.
template <class E>
std::vector<E> filterOutNonExplicitArgs(const std::vector<Arg<E>>& args) {
  std::vector<E> out;
  for (const auto& a : args)
    if (std::optional<E> e = getExplicitArg(a)) out.push_back(std::move(*e));
  return out;
}

// The same, for the (non-empty) arguments of an application.
template <class E>
std::vector<E> onlyExplicit(const std::vector<Arg<E>>& args) {
  return filterOutNonExplicitArgs(args);
}

namespace detail {
[[noreturn]] void binderWithoutName();
}  // namespace detail

// The name of a binder shown by name; a binder shown by its type only is a developer error.
template <class T>
syntax::Name getBinderName(const Binder<T>& b) {
  if (std::optional<syntax::Name> name = syntax::nameOf(b)) return *name;
  detail::binderWithoutName();
}

}  // namespace quorlan
