#include "Compile/FourierMotzkinElimination.hpp"

#include "Platform/Exceptions.hpp"

namespace quorlan {

template std::pair<TensorBounds, std::vector<Bound<TensorVariable, RationalTensor>>> fourierMotzkinElimination(
    const TensorVariable&, const std::vector<Bound<TensorVariable, RationalTensor>>&);

namespace {

// A running bound: an infinity on its side (a flag, never a number) or a rational, with the
// strictness of the tightest bound met so far at that value.
struct RunningBound {
    bool infinite = true;
    mpq_class value;
    InequalityRelation strictness = InequalityRelation::NonStrict;
};

// Tightens `current` by each bound in turn; `tighter(a, b)` says whether a is a tighter value
// than b. Stops at the first variable without a value.
template <class Tighter>
std::optional<TensorVariable> tighten(RunningBound& current, const std::vector<Bound<TensorVariable, RationalTensor>>& bounds,
                                      const std::map<TensorVariable, RationalTensor>& assignment, Tighter tighter) {
    for (const auto& bound : bounds) {
        auto evaluated = evaluateExpr(bound.linearExpr, assignment);
        if (const TensorVariable* missing = std::get_if<TensorVariable>(&evaluated)) return *missing;
        mpq_class v = extractRationalConstant(std::get<RationalTensor>(evaluated));
        if (current.infinite || tighter(v, current.value)) {
            current.infinite = false;
            current.value = std::move(v);
            current.strictness = bound.relation;
        } else if (v == current.value && bound.relation == InequalityRelation::Strict) {
            current.strictness = InequalityRelation::Strict;
        }
    }
    return std::nullopt;
}

}  // namespace

std::variant<TensorVariable, RationalTensor> reconstructFourierMotzkinVariableValue(
    const TensorBounds& bounds, const std::map<TensorVariable, RationalTensor>& assignment) {
    RunningBound lower, upper;
    if (auto missing = tighten(lower, bounds.lowerBounds, assignment,
                               [](const mpq_class& a, const mpq_class& b) { return a > b; })) {
        return *missing;
    }
    if (auto missing = tighten(upper, bounds.upperBounds, assignment,
                               [](const mpq_class& a, const mpq_class& b) { return a < b; })) {
        return *missing;
    }
    mpq_class chosen;
    if (lower.infinite && upper.infinite) {
        chosen = 0;
    } else if (lower.infinite) {
        chosen = upper.value - 1;
    } else if (upper.infinite) {
        chosen = lower.value + 1;
    } else if (lower.value < upper.value) {
        chosen = (lower.value + upper.value) / 2;
    } else if (lower.value == upper.value && lower.strictness == InequalityRelation::NonStrict &&
               upper.strictness == InequalityRelation::NonStrict) {
        chosen = lower.value;
    } else {
        platform::developerError(
            platform::text("Fourier-Motzkin reconstruction failed. This isn't supposed to be possible..."));
    }
    return syntax::ZeroDimTensor(std::move(chosen));
}

}  // namespace quorlan
