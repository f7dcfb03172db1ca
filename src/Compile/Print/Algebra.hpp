#pragma once
// How the printer shows the boolean structures, linear expressions, bounds and query variables of
// query compilation: each object's parts are printed by the caller's printers (the stages paired
// with a context) and combined through the composite layouts.

#include <utility>
#include <vector>

#include "Compile/Print/Composite.hpp"
#include "Data/AssertionRelation.hpp"
#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/LinearExpr.hpp"
#include "Data/QuantifiedVariable.hpp"

namespace quorlan {

// "True" or "False" for a decided formula; the payload by `print` otherwise.
template <class T, class P>
Doc prettyTrivialWith(P&& print, const MaybeTrivial<T>& m) {
  if (m.isTrivial()) return trivialLayout(m.trivialValue());
  return print(m.payload());
}

template <class T, class P>
Doc prettyConjunctAllWith(P&& print, const ConjunctAll<T>& c) {
  std::vector<Doc> docs;
  docs.reserve(c.unConjunctAll.size());
  for (const T& x : c.unConjunctAll) docs.push_back(print(x));
  return conjunctionLayout(docs);
}

template <class T, class P>
Doc prettyDisjunctAllWith(P&& print, const DisjunctAll<T>& d) {
  std::vector<Doc> docs;
  docs.reserve(d.unDisjunctAll.size());
  for (const T& x : d.unDisjunctAll) docs.push_back(print(x));
  return disjunctionLayout(docs);
}

// A query by `print`; conjunctions and disjunctions by their layouts, members by this same rule.
template <class A, class P>
Doc prettyBooleanExprWith(P&& print, const BooleanExpr<A>& e) {
  using K = typename BooleanExpr<A>::Kind;
  auto member = [&print](const BooleanExpr<A>& m) { return prettyBooleanExprWith(print, m); };
  switch (e.kind()) {
    case K::Query: return print(e.atom());
    case K::Conjunct: return prettyConjunctAllWith(member, e.conjuncts());
    case K::Disjunct: return prettyDisjunctAllWith(member, e.disjuncts());
  }
  return Doc();
}

// The sum with each variable by `printVariable` and the constant by `printConstant`.
template <class V, ConstantLike C, class PV, class PC>
Doc prettyLinearExprWith(PV&& printVariable, PC&& printConstant, const LinearExpr<V, C>& e) {
  return prettyLinearExpr(std::forward<PV>(printVariable), std::forward<PC>(printConstant), e);
}

// The sum under naming: each variable by the name its level has in `names` (a binder without a
// name, or a level outside the names, is a developer error), the constant by `printConstant`.
template <VariableLike V, ConstantLike C, class PC>
Doc prettyLinearExprWithNames(const NamedBoundCtx& names, PC&& printConstant, const LinearExpr<V, C>& e,
                              const CallTrail& trail = {},
                              std::source_location location = std::source_location::current()) {
  return prettyLinearExpr([&](const V& v) { return platform::text(linearVariableName(toLv(v), names, trail, location)); },
                          std::forward<PC>(printConstant), e);
}

// One bound: "<expression> <relation> 0".
template <class V, class C, class P>
Doc prettyBoundWith(P&& printExpr, const Bound<V, C>& bound) {
  return boundLayout(pretty(bound.relation), printExpr(bound.linearExpr));
}

// "below by max <lower> and above by min <upper>", each expression by `printExpr`.
template <class V, class C, class P>
Doc prettyBoundsWith(P&& printExpr, const Bounds<V, C>& bounds) {
  auto side = [&](const std::vector<Bound<V, C>>& bs) {
    std::vector<std::pair<Doc, Doc>> out;
    out.reserve(bs.size());
    for (const auto& b : bs) out.emplace_back(pretty(b.relation), printExpr(b.linearExpr));
    return out;
  };
  return boundsLayout(side(bounds.lowerBounds), side(bounds.upperBounds));
}

// A query variable: the bound variable at its level, with no arguments, printed with the names.
template <DescopableBuiltin B, VariableLike V>
Doc prettyQueryVariableWith(PrintMode mode, const V& v, const NamedBoundCtx& names) {
  return prettyVariableAt<B>(mode, toLv(v), names);
}

}  // namespace quorlan
