/*
 * Builds the context, property and partitions that compilePartitionsToQueries takes, at a size
 * chosen by n. One global context is passed through every addition, the user tensor first and then
 * the applications, and the variables recorded on the way are the ones the assertions name. The
 * result holds a single partition with an empty trace, whose expression has the nine conjunctions
 * as its disjuncts.
 */
#pragma once
// A query set shaped like an image robustness property: a user tensor of n elements, 18 applications
// of a network [n] -> [10], and 9 conjunctions, each bounding every element of the first
// application's input from both sides, comparing the outputs of two applications, and equating the
// first application's input with each other input.

#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Backend/Queries/UserVariableElimination/Partitions.hpp"
#include "Syntax/Name.hpp"
#include "Verify/QueryFormat.hpp"

namespace quorlan::metanettest {

struct CostFixture {
    GlobalCtx ctx;
    PropertyMetaData property;
    Partitions partitions;
};

inline CostFixture makeCostFixture(std::int64_t n) {
    CostFixture out;
    NetworkContextInfo info;
    info.networkFilepath = "classifier.onnx";
    info.networkType.inputTensor.dimensions = {n};
    info.networkType.outputTensor.dimensions = {10};
    auto [image, ctx] = addUserVarToGlobalContext("image", {n}, emptyGlobalCtx());
    std::vector<std::pair<TensorVariable, TensorVariable>> apps;
    for (int i = 0; i < 18; ++i) {
        // Each call extends the context it is given and returns the new one, which has to be
        // stored back before the next turn; otherwise the applications would not build on each
        // other.
        auto [in, o, next] = addNetworkApplicationToGlobalCtx("f", info, ctx, StdValue::VBoundVar(toLv(image), {}));
        ctx = std::move(next);
        apps.emplace_back(TensorVariable(in.asVBoundVar()->level), TensorVariable(o.asVBoundVar()->level));
    }
    // Read while ctx still holds its contents, since it is moved into the result further down.
    const std::vector<TensorVariable> firstInput = tensorVariableElements(lookupNetworkElementVariables(ctx, apps[0].first));
    std::vector<AssertionExpr> conjunctions;
    for (int q = 0; q < 9; ++q) {
        std::vector<AssertionExpr> atoms;
        // Two bounds per element, one output comparison and 17 input equalities make 2n + 18
        // atoms, which is 1586 for n = 784.
        atoms.reserve(firstInput.size() * 2 + 18);
        for (TensorVariable x : firstInput) {
            // An assertion reads terms + constant <= 0, so -x + 0 <= 0 states x >= 0.
            atoms.push_back(Query(TensorAssertion{Relation::OLe, Sparse<TensorVariable, RationalTensor>({{x, mpq_class(-1)}}, syntax::ZeroDimTensor(mpq_class(0)))}));
            atoms.push_back(Query(TensorAssertion{Relation::OLe, Sparse<TensorVariable, RationalTensor>({{x, mpq_class(1)}}, syntax::ZeroDimTensor(mpq_class(-q - 1, 10)))}));
        }
        atoms.push_back(Query(TensorAssertion{Relation::OLe, Sparse<TensorVariable, RationalTensor>({{apps[0].second, mpq_class(1)}, {apps[1].second, mpq_class(-1)}},
                                                                                                 syntax::ConstantTensor<mpq_class>({10}, mpq_class(0)))}));
        // Starts at 1 because application 0 is the one the other 17 are equated with. These are
        // equalities between whole tensors, so the zero constant has the input's shape {n}.
        for (std::size_t i = 1; i < apps.size(); ++i)
            atoms.push_back(Query(TensorAssertion{Relation::OEq, Sparse<TensorVariable, RationalTensor>({{apps[0].first, mpq_class(1)}, {apps[i].first, mpq_class(-1)}},
                                                                                                     syntax::ConstantTensor<mpq_class>({n}, mpq_class(0)))}));
        conjunctions.push_back(Conjunct(conjunctAllOf(std::move(atoms))));
    }
    out.ctx = std::move(ctx);
    // The key "f" and the info are the same as those the applications were added with.
    out.property = PropertyMetaData{queryFormats(QueryFormatID::MarabouQueries), {{"f", info}},
                                    DeclarationSite{syntax::userIdentifier("robust"), noProvenance},
                                    PropertyAddress{0, "robust", {}}, std::nullopt};
    out.partitions.emplace(CompilationTrace(), Disjunct(disjunctAllOf(std::move(conjunctions))));
    return out;
}

}  // namespace quorlan::metanettest
