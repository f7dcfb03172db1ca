#pragma once
// Arguments of applications, generic in what they hold.

#include <string>
#include <utility>
#include <vector>

#include "Syntax/Provenance.hpp"
#include "Syntax/Visibility.hpp"

namespace quorlan::syntax {

template <class E>
struct Arg {
  Provenance provenance;
  Visibility visibility = Explicit;
  Relevance relevance = Relevant;
  E expr;

  // Skips provenance and compares visibilities by kind only.
  friend bool operator==(const Arg& a, const Arg& b) {
    return sameVisibilityKind(a.visibility, b.visibility) && a.relevance == b.relevance &&
           a.expr == b.expr;
  }
};

template <class E>
using GenericArg = Arg<E>;

// "Arg  <visibility> <relevance> <expr>" with the expression shown by
// `showExpr(expr, 11)`; parenthesised at precedence 11.
template <class E, class S>
std::string showArg(const Arg<E>& a, S&& showExpr, int prec = 0) {
  std::string out = std::string("Arg  ") + showVisibility(a.visibility, 11) + " " + showRelevance(a.relevance) +
                    " " + showExpr(a.expr, 11);
  return prec >= 11 ? "(" + out + ")" : out;
}

template <class E>
const E& argExpr(const Arg<E>& a) {
  return a.expr;
}

template <class E>
const Provenance& provenanceOf(const Arg<E>& a) {
  return a.provenance;
}

// (noProvenance, Explicit, Relevant, e)
template <class E>
Arg<E> explicitArg(E e) {
  return Arg<E>{noProvenance, Explicit, Relevant, std::move(e)};
}

// (noProvenance, the library's implicit-argument visibility, Relevant, e)
template <class E>
Arg<E> implicit1(E e) {
  return Arg<E>{noProvenance, implicitArgVisibility, Relevant, std::move(e)};
}

// The same argument holding f(expr); provenance, visibility and relevance kept.
template <class E, class F>
auto mapArg(F&& f, const Arg<E>& a) -> Arg<std::decay_t<decltype(f(a.expr))>> {
  return {a.provenance, a.visibility, a.relevance, f(a.expr)};
}

// Applies f to each argument's expression, first to last, keeping the rest.
// An exception thrown by f stops the traversal.
template <class E, class F>
auto traverseArgs(F&& f, const std::vector<Arg<E>>& args)
    -> std::vector<Arg<std::decay_t<decltype(f(args.front().expr))>>> {
  std::vector<Arg<std::decay_t<decltype(f(args.front().expr))>>> out;
  out.reserve(args.size());
  for (const auto& a : args) out.push_back({a.provenance, a.visibility, a.relevance, f(a.expr)});
  return out;
}

// The span of a list of arguments: `listProvenance` of their provenances, folded in place.
template <class E>
Provenance argsProvenance(const std::vector<Arg<E>>& args) {
  Provenance acc = noProvenance;
  for (auto it = args.rbegin(); it != args.rend(); ++it) acc = mergeProvenance(it->provenance, acc);
  return acc;
}

}  // namespace quorlan::syntax
