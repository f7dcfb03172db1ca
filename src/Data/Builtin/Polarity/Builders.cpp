/*
 * Builds the expressions that polarity typing rules are written with. The named relation builders
 * all go through polarityTypeClass, which applies a relation to its arguments, and the forAll
 * builders nest one binder per polarity variable. Builders return DSL expressions that are run
 * later, so whatever a nested one needs is captured by value.
 */
#include "Data/Builtin/Polarity/Builders.hpp"

#include "Data/Code/DSLImpl.hpp"

namespace quorlan::dsl {
// The header names the same instantiations with extern; the empty first argument makes this the
// one place that defines them.
QUORLAN_DSL_DECLARE(, PolarityBuiltin)
}  // namespace quorlan::dsl

namespace quorlan::polarity {

using B = PolarityBuiltin;

PolExpr tPol() { return dsl::type0<B>(); }

PolExpr unquantified() { return dsl::builtin<B>(B{Polarity{Unquantified{}}}); }

PolExpr polarityTypeClass(const PolarityRelation& r, const std::vector<PolExpr>& args) {
  // The number of arguments is not checked against the relation; each named builder below fixes
  // it, two for NegPolarity and four for IfPolarity.
  return dsl::explicitApp<B>(dsl::builtin<B>(B{r}), args);
}

PolExpr negPolarity(const PolExpr& a, const PolExpr& b) { return polarityTypeClass(NegPolarity{}, {a, b}); }

PolExpr quantifierPolarity(const Provenance& p, Quantifier q, const PolExpr& a, const PolExpr& b) {
  return polarityTypeClass(QuantifierPolarity{p, q}, {a, b});
}

PolExpr impliesPolarity(const PolExpr& a, const PolExpr& b, const PolExpr& c) {
  return polarityTypeClass(ImpliesPolarity{}, {a, b, c});
}

PolExpr ifPolarity(const PolExpr& c, const PolExpr& a, const PolExpr& b, const PolExpr& r) {
  return polarityTypeClass(IfPolarity{}, {c, a, b, r});
}

PolExpr maxPolarity(const PolExpr& a, const PolExpr& b, const PolExpr& c) {
  return polarityTypeClass(MaxPolarity{}, {a, b, c});
}

PolExpr forAllPolarities(const PolBody& body) { return dsl::forAll<B>("p", tPol(), body); }

PolExpr forAllPolarityPairs(const PolBody2& body) {
  // The body and the outer variables are copied into the lambdas because these may run after this
  // function has returned, when a captured reference would dangle.
  return dsl::forAll<B>("p1", tPol(), [body](const PolExpr& p1) {
    return dsl::forAll<B>("p2", tPol(), [body, p1](const PolExpr& p2) { return body(p1, p2); });
  });
}

PolExpr forAllPolarityTriples(const PolBody3& body) {
  return dsl::forAll<B>("p1", tPol(), [body](const PolExpr& p1) {
    return dsl::forAll<B>("p2", tPol(), [body, p1](const PolExpr& p2) {
      return dsl::forAll<B>("p3", tPol(), [body, p1, p2](const PolExpr& p3) { return body(p1, p2, p3); });
    });
  });
}

}  // namespace quorlan::polarity
