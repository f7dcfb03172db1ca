#include "Compile/Rational/LinearExpr.hpp"

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Platform/Overloaded.hpp"

namespace quorlan {

namespace {

// The private channel of linearity failures, so that a resolver's own exceptions are never taken
// for one.
struct LinearityFailure {
    LinearityError error;
};

template <class V>
using LinExpr = LinearExpr<V, RationalTensor>;

// The value k when the expression is a scalar constant ConstantTensor([], k).
template <class V>
const mpq_class* scalarConstant(const LinExpr<V>& e) {
    if (!e.coefficients.empty()) return nullptr;
    const RationalTensor& t = e.constantValue;
    if (!t.isConstant() || !t.shape().empty()) return nullptr;
    return &t.constantValue();
}

template <class V>
LinExpr<V> multiply(const LinExpr<V>& left, const LinExpr<V>& right) {
    if (const mpq_class* k = scalarConstant(left)) return scaleExpr(*k, right);
    if (const mpq_class* k = scalarConstant(right)) return scaleExpr(*k, left);
    throw LinearityFailure{NonLinearity{}};
}

template <class V>
LinExpr<V> divide(const LinExpr<V>& left, const LinExpr<V>& right) {
    const mpq_class* k = scalarConstant(right);
    if (!k) throw LinearityFailure{NonLinearity{}};
    // A zero divisor is the user's arithmetic error, raised before GMP sees it.
    return scaleExpr(divRatChecked(mpq_class(1), *k), left);
}

// Recurses over the nesting of the value; the frame holds the view and little else.
template <class V>
LinExpr<V> compileValue(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, const StdValue& value) {
    const mpq_class one(1), minusOne(-1);
    auto both = [&](const TensorOp2Args<StdValue>& args, auto&& combine) {
        LinExpr<V> left = compileValue(resolve, dims, args.tensorOp2Arg1);
        LinExpr<V> right = compileValue(resolve, dims, args.tensorOp2Arg2);
        return combine(left, right);
    };
    auto unexpected = [&value]() -> LinExpr<V> { throw LinearityFailure{UnexpectedExpr{value}}; };
    auto unreduced = [&value]() -> LinExpr<V> { throw LinearityFailure{UnreducedExpr{value}}; };
    return std::visit(
        platform::Overloaded{
            [](const VRatTensorLiteral& v) { return LinExpr<V>{{}, v.tensor}; },
            [&](const VNegRatTensor& v) { return scaleExpr(minusOne, compileValue(resolve, dims, v.args.tensorOp1Arg)); },
            [&](const VAddRatTensor& v) {
                return both(v.args, [&](const LinExpr<V>& l, const LinExpr<V>& r) { return addExprs(one, one, l, r); });
            },
            [&](const VSubRatTensor& v) {
                return both(v.args, [&](const LinExpr<V>& l, const LinExpr<V>& r) { return addExprs(one, minusOne, l, r); });
            },
            [&](const VMulRatTensor& v) { return both(v.args, multiply<V>); },
            [&](const VDivRatTensor& v) { return both(v.args, divide<V>); },
            [&](const VMinRatTensor&) { return unexpected(); },
            [&](const VMaxRatTensor&) { return unexpected(); },
            [&](const VReduceAddRatTensor&) { return unexpected(); },
            [&](const VReduceMulRatTensor&) { return unexpected(); },
            [&](const VReduceMinRatTensor&) { return unexpected(); },
            [&](const VReduceMaxRatTensor&) { return unexpected(); },
            [&](const VIfRatTensor&) { return unreduced(); },
            [&](const VRatTensorVar& v) {
                return LinExpr<V>{{{resolve(v.level), one}}, syntax::ConstantTensor<mpq_class>(dims, mpq_class(0))};
            },
            [&](const VNetworkApp&) { return unreduced(); },
            [&](const VRatConstTensor&) { return unreduced(); },
            [&](const VRatStackTensor&) { return unreduced(); },
            [&](const VRatAt&) { return unreduced(); },
            [&](const VRatForeach&) { return unreduced(); },
        },
        toRatTensorValue(value));
}

}  // namespace

template <VariableLike V>
std::variant<LinearityError, std::pair<LinearExpr<V, RationalTensor>, LinearExpr<V, RationalTensor>>>
compileLinearRelation(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, const StdValue& lhs,
                      const StdValue& rhs) {
    try {
        LinExpr<V> left = compileValue(resolve, dims, lhs);
        LinExpr<V> right = compileValue(resolve, dims, rhs);
        return std::make_pair(std::move(left), std::move(right));
    } catch (LinearityFailure& failure) {
        return std::move(failure.error);
    }
}

template std::variant<LinearityError, std::pair<TensorLinearExpr, TensorLinearExpr>> compileLinearRelation(
    const std::function<TensorVariable(Lv)>&, const syntax::TensorShape&, const StdValue&, const StdValue&);

}  // namespace quorlan
