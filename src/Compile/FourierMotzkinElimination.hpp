#pragma once
// Fourier-Motzkin elimination of one variable from a conjunction of linear inequalities, and the
// choice of a value for that variable once every other variable has one.
//
// Elimination splits the inequalities into the variable's lower bounds, its upper bounds and those
// that do not mention it, and combines every lower bound with every upper bound. The bounds are
// returned so that a value can be rebuilt later: any values of the other variables that satisfy the
// combined inequalities leave room between the greatest lower and the least upper bound.
// Everything is exact rational arithmetic.

#include <utility>
#include <variant>
#include <vector>

#include "Data/AssertionRelation.hpp"
#include "Data/Code/LinearExpr.hpp"

namespace quorlan {

// The bounds of x and the inequalities left once x is gone. The combined inequalities come first,
// lower bounds outermost, then the relations that did not mention x, in their input order. Nothing
// is simplified, deduplicated or decided.
template <VariableLike V, ConstantLike C>
std::pair<Bounds<V, C>, std::vector<Bound<V, C>>> fourierMotzkinElimination(const V& x,
                                                                           const std::vector<Bound<V, C>>& relations) {
    Bounds<V, C> bounds;
    std::vector<Bound<V, C>> untouched;
    for (const Bound<V, C>& r : relations) {
        auto [c, solved] = rearrangeExprToSolveFor(x, r.linearExpr);
        const int sign = sgn(c);
        if (sign < 0) {
            bounds.lowerBounds.push_back(Bound<V, C>{r.relation, std::move(solved)});
        } else if (sign > 0) {
            bounds.upperBounds.push_back(Bound<V, C>{r.relation, std::move(solved)});
        } else {
            untouched.push_back(r);
        }
    }
    std::vector<Bound<V, C>> out;
    out.reserve(bounds.lowerBounds.size() * bounds.upperBounds.size() + untouched.size());
    const mpq_class one(1), minusOne(-1);
    for (const Bound<V, C>& lower : bounds.lowerBounds) {
        for (const Bound<V, C>& upper : bounds.upperBounds) {
            const bool strict =
                lower.relation == InequalityRelation::Strict || upper.relation == InequalityRelation::Strict;
            out.push_back(Bound<V, C>{strict ? InequalityRelation::Strict : InequalityRelation::NonStrict,
                                      addExprs(one, minusOne, lower.linearExpr, upper.linearExpr)});
        }
    }
    for (Bound<V, C>& r : untouched) out.push_back(std::move(r));
    return {std::move(bounds), std::move(out)};
}

extern template std::pair<TensorBounds, std::vector<Bound<TensorVariable, RationalTensor>>> fourierMotzkinElimination(
    const TensorVariable&, const std::vector<Bound<TensorVariable, RationalTensor>>&);

// A value for the eliminated variable, as a scalar tensor, strictly inside its bounds evaluated
// under the assignment (or on the single point they allow): 0 without bounds, one beyond the only
// side there is, the midpoint otherwise. The first variable of a bound (lower bounds first) that
// has no value is returned instead. Bounds that leave no room are the developer error
// "Fourier-Motzkin reconstruction failed. This isn't supposed to be possible..."; a bound whose
// value is not a scalar is the developer error of `extractRationalConstant`.
std::variant<TensorVariable, RationalTensor> reconstructFourierMotzkinVariableValue(
    const TensorBounds& bounds, const std::map<TensorVariable, RationalTensor>& assignment);

}  // namespace quorlan
