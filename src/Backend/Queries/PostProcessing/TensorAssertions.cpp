/*
 * Breaks tensor assertions down to assertions over single elements and records how the network
 * tensors are put together again. eliminateRemainingTensorAssertions drives both halves: it
 * appends the pieces of each assertion in turn, and only if some remain does it add the
 * reconstruction steps.
 */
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

void appendElementAssertions(const GlobalCtx& ctx, const TensorAssertion& a, std::vector<ElementAssertion>& out) {
    // An empty shape means a scalar, not a tensor without elements: shape [] is kept as one
    // assertion, while [0] goes on to the reduction.
    if (a.linearExpr.constantValue.shape().empty()) {
        out.push_back(toElementAssertion(a.relation, a.linearExpr));
        return;
    }
    for (const TensorLinearExpr& e : reduceTensorExpr(ctx, a.linearExpr)) out.push_back(toElementAssertion(a.relation, e));
}

std::vector<CompilationStep> tensorReconstructionSteps(const GlobalCtx& ctx, const MetaNetworkApplications& meta) {
    std::vector<CompilationStep> steps;
    for (const auto& [network, app] : toListOfApplications(meta)) {
        for (TensorVariable v : {app.inputVariable, app.outputVariable})
            steps.push_back(makeReconstructTensorVariable(v, lookupNetworkElementVariables(ctx, v)));
    }
    return steps;
}

MaybeTrivial<ElementConjunction> eliminateRemainingTensorAssertions(const GlobalCtx& ctx,
                                                                    const MetaNetworkApplications& meta,
                                                                    const std::vector<TensorAssertion>& conjunction) {
    ElementConjunction out;
    for (const TensorAssertion& a : conjunction) appendElementAssertions(ctx, a, out.assertions);
    // An empty conjunction holds, so the result is true when there were no assertions or their
    // tensors had no elements.
    if (out.assertions.empty()) return Trivial<ElementConjunction>(true);
    out.tensorSteps = tensorReconstructionSteps(ctx, meta);
    return NonTrivial(std::move(out));
}

}  // namespace quorlan
