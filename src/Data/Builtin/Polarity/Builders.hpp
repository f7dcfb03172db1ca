#pragma once
// The builders the polarity typing rules are written with: the type of polarities, the polarity
// `Unquantified`, one builder per relation a rule demands, and binders of one, two or three
// polarity variables. A relation is the builtin `PolarityRelation` r applied, explicitly and
// relevantly, to its arguments in the relation's order. Every builtin a builder creates carries the
// provenance the builder is run with. All builders are pure.

#include <vector>

#include "Data/Builtin/Polarity/Core.hpp"
#include "Data/Code/DSL.hpp"

namespace quorlan::polarity {

using PolExpr = dsl::DSLExpr<PolarityBuiltin>;
using PolBody = dsl::DSLBody<PolarityBuiltin>;
using PolBody2 = dsl::DSLBody2<PolarityBuiltin>;
using PolBody3 = dsl::DSLBody3<PolarityBuiltin>;

// The type of polarity values: the universe of level 0.
PolExpr tPol();
// The builtin `Polarity` `Unquantified`.
PolExpr unquantified();

// The relation applied to the arguments in order; the list is never empty.
PolExpr polarityTypeClass(const PolarityRelation& r, const std::vector<PolExpr>& args);
PolExpr negPolarity(const PolExpr& a, const PolExpr& b);
// The relation carries the given position and quantifier, not the run's provenance.
PolExpr quantifierPolarity(const Provenance& p, Quantifier q, const PolExpr& a, const PolExpr& b);
PolExpr impliesPolarity(const PolExpr& a, const PolExpr& b, const PolExpr& c);
PolExpr ifPolarity(const PolExpr& c, const PolExpr& a, const PolExpr& b, const PolExpr& r);
PolExpr maxPolarity(const PolExpr& a, const PolExpr& b, const PolExpr& c);

// Implicit, relevant binders of type `tPol` displayed by name: "p"; "p1" then "p2"; "p1", "p2",
// "p3", the first outermost. The body receives the variables outermost first.
PolExpr forAllPolarities(const PolBody& body);
PolExpr forAllPolarityPairs(const PolBody2& body);
PolExpr forAllPolarityTriples(const PolBody3& body);

}  // namespace quorlan::polarity

namespace quorlan::dsl {
QUORLAN_DSL_DECLARE(extern, PolarityBuiltin)
}  // namespace quorlan::dsl
