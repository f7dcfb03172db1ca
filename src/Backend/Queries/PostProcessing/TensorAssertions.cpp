#include "Backend/Queries/PostProcessing/TensorAssertions.hpp"

namespace quorlan {

namespace {

ElementAssertion toElementAssertion(Relation relation, const TensorLinearExpr& e) {
    LinearExpr<NetworkIOElementVariable, RationalTensor> out{{}, e.constantValue};
    out.coefficients.reserve(e.coefficients.size());
    for (const auto& [v, c] : e.coefficients) out.coefficients.emplace_back(NetworkIOElementVariable(toLv(v)), c);
    return ElementAssertion{relation, std::move(out)};
}

}  // namespace

MaybeTrivial<ElementConjunction> eliminateRemainingTensorAssertions(const GlobalCtx& ctx,
                                                                    const MetaNetworkApplications& meta,
                                                                    const std::vector<TensorAssertion>& conjunction) {
    ElementConjunction out;
    for (const TensorAssertion& a : conjunction) {
        if (a.linearExpr.constantValue.shape().empty()) {
            out.assertions.push_back(toElementAssertion(a.relation, a.linearExpr));
            continue;
        }
        for (const TensorLinearExpr& e : reduceTensorExpr(ctx, a.linearExpr))
            out.assertions.push_back(toElementAssertion(a.relation, e));
    }
    if (out.assertions.empty()) return Trivial<ElementConjunction>(true);
    for (const auto& [network, app] : toListOfApplications(meta)) {
        for (TensorVariable v : {app.inputVariable, app.outputVariable})
            out.tensorSteps.push_back(makeReconstructTensorVariable(v, lookupNetworkElementVariables(ctx, v)));
    }
    return NonTrivial(std::move(out));
}

}  // namespace quorlan
