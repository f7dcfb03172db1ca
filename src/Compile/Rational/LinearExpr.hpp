#pragma once
// Compiling the two sides of a comparison of rational tensors into sparse linear expressions.
//
// Only the linear forms are accepted: literals, variables, negation, addition, subtraction, and
// multiplication or division by a scalar constant. Every other form is refused with the reason it
// is not linear (`LinearityError`), which the caller reports in its own terms.

#include <functional>
#include <utility>
#include <variant>

#include "Data/Code/LinearExpr.hpp"
#include "Data/Code/TypedView.hpp"

namespace quorlan {

// A product or quotient that is not linear.
struct NonLinearity {};
// A form that should not occur in a comparison at this stage; carries the value of that form.
struct UnexpectedExpr {
    StdValue value;
};
// A form that normalisation should have removed; carries the value of that form.
struct UnreducedExpr {
    StdValue value;
};
using LinearityError = std::variant<NonLinearity, UnexpectedExpr, UnreducedExpr>;

// Both sides of a comparison, left first. `resolve` maps the level of a bound variable to the
// expression variable; `dims` is the shape of the compared tensors, the shape of a variable's zero
// constant. The first linearity failure met (the left side before the right, the left operand
// before the right) is the result, and the right side is then never looked at. A constant divisor
// of zero is the `ArithmeticError` "Arithmetic error: division by zero"; an ill-typed value is the
// developer error of `toRatTensorValue`; failures of `resolve` pass through.
template <VariableLike V>
std::variant<LinearityError, std::pair<LinearExpr<V, RationalTensor>, LinearExpr<V, RationalTensor>>>
compileLinearRelation(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, const StdValue& lhs,
                      const StdValue& rhs);

extern template std::variant<LinearityError, std::pair<TensorLinearExpr, TensorLinearExpr>> compileLinearRelation(
    const std::function<TensorVariable(Lv)>&, const syntax::TensorShape&, const StdValue&, const StdValue&);

}  // namespace quorlan
