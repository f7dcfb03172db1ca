/*
 * Renders elimination data for debug output by handing the generic printers callbacks that carry
 * the variable names. The functions build on each other: steps, bounds and assertions print their
 * linear expressions through one function, which prints tensors through another. The name context
 * has to be built with namedCtxOf's order, or levels would be shown under the wrong names.
 */
#include "Backend/Queries/UserVariableElimination/Print.hpp"

#include "Compile/Print/Algebra.hpp"
#include "Compile/Print/Composite.hpp"
#include "Syntax/Pretty.hpp"
#include "Verify/SpecificationPrint.hpp"

namespace quorlan {

NamedBoundCtx namedCtxOf(const std::vector<std::string>& newestFirst) {
    NamedBoundCtx out;
    // cons adds at the front, so the oldest name goes in first: {"z", "y"} adds y, then z, which
    // leaves z in front as the newest.
    for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it) out = out.cons(*it);
    return out;
}

platform::Doc prettyVariableWithNames(const NamedBoundCtx& names, Lv lv) {
    return prettyVariableAt<Builtin>(PrintMode::Named, lv, names);
}

platform::Doc prettyRationalTensor(const RationalTensor& t) { return syntax::prettyTensor(t); }

platform::Doc prettyLinearExprInCtx(const NamedBoundCtx& names, const TensorLinearExpr& e) {
    return prettyLinearExprWithNames(names, prettyRationalTensor, e);
}

platform::Doc prettyAssertionInCtx(const NamedBoundCtx& names, const TensorAssertion& a) {
    return boundLayout(pretty(a.relation), prettyLinearExprInCtx(names, a.linearExpr));
}

platform::Doc prettyAssertionsInCtx(const NamedBoundCtx& names, const MaybeTrivialAssertions& e) {
    return prettyTrivialWith(
        [&](const AssertionExpr& x) {
            return prettyBooleanExprWith([&](const TensorAssertion& a) { return prettyAssertionInCtx(names, a); }, x);
        },
        e);
}

platform::Doc prettyBoundsInCtx(const NamedBoundCtx& names, const TensorBounds& bounds) {
    return prettyBoundsWith([&](const TensorLinearExpr& e) { return prettyLinearExprInCtx(names, e); }, bounds);
}

platform::Doc prettyStepInCtx(const NamedBoundCtx& names, const CompilationStep& step) {
    // The lambda is generic because steps hold both user and tensor variables; toLv brings either
    // to a level.
    return prettyCompilationStepWith([&](auto v) { return prettyVariableWithNames(names, toLv(v)); },
                                     [&](const TensorLinearExpr& e) { return prettyLinearExprInCtx(names, e); }, step);
}

}  // namespace quorlan
