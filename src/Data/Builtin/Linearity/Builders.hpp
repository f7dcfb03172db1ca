#pragma once
// The expression builders with which the linearity typing table writes its types, and the table
// itself. Every node a builder creates carries the provenance it is run at.

#include <functional>

#include "Data/Builtin/Linearity/Core.hpp"
#include "Data/Code/DSL.hpp"

namespace quorlan::linearity {

using LinDSL = dsl::DSLExpr<LinearityBuiltin>;

// The type of linearities: the universe of level 0.
LinDSL tLin();
// `Linearity Constant`.
LinDSL constant();
// `Linearity (Linear (QuantifiedVariableProvenance p ""))` at the run provenance p.
LinDSL linear();
// The relation applied to the arguments, each an explicit, relevant argument.
LinDSL linearityRelation(const LinearityRelation& r, const std::vector<LinDSL>& args);
LinDSL maxLinearity(const LinDSL& a, const LinDSL& b, const LinDSL& c);
// m, not the run provenance, is the provenance the solver puts into a proof it builds.
LinDSL mulLinearity(const Provenance& m, const LinDSL& a, const LinDSL& b, const LinDSL& c);
LinDSL divLinearity(const Provenance& m, const LinDSL& a, const LinDSL& b, const LinDSL& c);
LinDSL powLinearity(const Provenance& m, const LinDSL& a, const LinDSL& b, const LinDSL& c);
LinDSL quantLinearity(Quantifier q, const LinDSL& a, const LinDSL& b);
// One implicit linearity binder "l" over the body.
LinDSL forAllLinearities(const std::function<LinDSL(const LinDSL&)>& body);
// Three nested implicit linearity binders "l1", "l2", "l3" over the body.
LinDSL forAllLinearityTriples(const std::function<LinDSL(const LinDSL&, const LinDSL&, const LinDSL&)>& body);

// The linearity type of a builtin at a provenance, built at level 0. Pure; every builtin has one.
Expr<LinearityBuiltin> typeLinearityBuiltin(const Provenance& p, const LinearityBuiltin& b);

}  // namespace quorlan::linearity

namespace quorlan::dsl {
QUORLAN_DSL_DECLARE(extern, quorlan::LinearityBuiltin)
}  // namespace quorlan::dsl
