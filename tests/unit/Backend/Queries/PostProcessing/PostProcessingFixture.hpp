#pragma once
// Shared pieces of the meta-network and post-processing tests: contexts built with the elimination
// context's own operations, assertion builders and compact texts.

#include <string>
#include <utility>
#include <vector>

#include "Backend/Prelude/TestServices.hpp"
#include "Backend/Queries/ConstraintSearch.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Syntax/Name.hpp"
#include "Verify/QueryFormat.hpp"

namespace quorlan::metanettest {

using V = TensorVariable;
using Terms = std::vector<std::pair<V, mpq_class>>;

inline V var(std::int64_t level) { return V(Lv(level)); }
inline RationalTensor scalar(const mpq_class& q) { return syntax::ZeroDimTensor(q); }
inline RationalTensor vecOf(std::vector<mpq_class> qs) {
    const syntax::TensorShape shape{static_cast<std::int64_t>(qs.size())};
    return syntax::fromVector<mpq_class>(shape, std::move(qs));
}
inline TensorAssertion rel(Relation r, Terms terms, RationalTensor constant) {
    return TensorAssertion{r, Sparse(std::move(terms), std::move(constant))};
}

inline NetworkContextInfo networkOf(std::vector<std::int64_t> input, std::vector<std::int64_t> output) {
    NetworkContextInfo info;
    info.networkFilepath = "f.onnx";
    info.networkType.inputTensor.dimensions = std::move(input);
    info.networkType.outputTensor.dimensions = std::move(output);
    return info;
}

// One application: its input and output variables.
struct NetApp {
    V input;
    V output;
};

// Adds an application of `name` to the context.
inline NetApp apply(GlobalCtx& ctx, const std::string& name, const NetworkContextInfo& info) {
    const StdValue arg = StdValue::VBoundVar(Lv(0), {});
    auto [in, out, next] = addNetworkApplicationToGlobalCtx(name, info, ctx, arg);
    ctx = std::move(next);
    return NetApp{V(in.asVBoundVar()->level), V(out.asVBoundVar()->level)};
}

// The element variables of a tensor variable, in element order.
inline std::vector<V> elementsOf(const GlobalCtx& ctx, V v) {
    return tensorVariableElements(lookupNetworkElementVariables(ctx, v));
}

inline std::string nameOf(const GlobalCtx& ctx, V v) { return lookupTensorVariableInfo(ctx, v).variableName; }

// "2·a + -1·b + [0] REL" style text of an assertion: terms by name, then the constant.
inline std::string text(const GlobalCtx& ctx, const TensorAssertion& a) {
    std::string out;
    for (const auto& [v, c] : a.linearExpr.coefficients) out += c.get_str() + "*" + nameOf(ctx, v) + " + ";
    const RationalTensor& k = a.linearExpr.constantValue;
    if (k.shape().empty()) {
        out += k.constantValue().get_str();
    } else {
        out += "[";
        bool first = true;
        for (const mpq_class& q : syntax::toVector(k)) {
            out += (first ? "" : ", ") + q.get_str();
            first = false;
        }
        out += "]";
    }
    const char* r[] = {" = 0", " <= 0", " < 0"};
    return out + r[static_cast<int>(a.relation)];
}

}  // namespace quorlan::metanettest
