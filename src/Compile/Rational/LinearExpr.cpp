#include "Compile/Rational/LinearExpr.hpp"

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Data/Builtin/Interface/EvalArithmetic.hpp"
#include "Data/Code/ValueIdentity.hpp"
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

// The operands whose linear forms an operation's form is built from; none for the other forms.
std::vector<StdValue> linearOperands(const RatTensorValue& view) {
    return std::visit(
        platform::Overloaded{
            [](const VNegRatTensor& v) { return std::vector<StdValue>{v.args.tensorOp1Arg}; },
            [](const VAddRatTensor& v) { return std::vector<StdValue>{v.args.tensorOp2Arg1, v.args.tensorOp2Arg2}; },
            [](const VSubRatTensor& v) { return std::vector<StdValue>{v.args.tensorOp2Arg1, v.args.tensorOp2Arg2}; },
            [](const VMulRatTensor& v) { return std::vector<StdValue>{v.args.tensorOp2Arg1, v.args.tensorOp2Arg2}; },
            [](const VDivRatTensor& v) { return std::vector<StdValue>{v.args.tensorOp2Arg1, v.args.tensorOp2Arg2}; },
            [](const auto&) { return std::vector<StdValue>{}; },
        },
        view);
}

// The operands of an operation, as `linearOperands` gives them, without a vector: up to two.
struct OperandRefs {
    const StdValue* first = nullptr;
    const StdValue* second = nullptr;
};
OperandRefs operandRefs(const RatTensorValue& view) {
    return std::visit(
        platform::Overloaded{
            [](const VNegRatTensor& v) { return OperandRefs{&v.args.tensorOp1Arg, nullptr}; },
            [](const VAddRatTensor& v) { return OperandRefs{&v.args.tensorOp2Arg1, &v.args.tensorOp2Arg2}; },
            [](const VSubRatTensor& v) { return OperandRefs{&v.args.tensorOp2Arg1, &v.args.tensorOp2Arg2}; },
            [](const VMulRatTensor& v) { return OperandRefs{&v.args.tensorOp2Arg1, &v.args.tensorOp2Arg2}; },
            [](const VDivRatTensor& v) { return OperandRefs{&v.args.tensorOp2Arg1, &v.args.tensorOp2Arg2}; },
            [](const auto&) { return OperandRefs{}; },
        },
        view);
}

// The linear form of one side, walked as the graph it is: each node is compiled once, however many
// operations share it, and with an explicit stack, so sums of thousands of terms nest no deeper
// than the walk's own vector. Operands are finished left before right, so the first failure met is
// the one a left-to-right recursion would meet.
template <class V>
class SideCompiler {
public:
    SideCompiler(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, std::optional<RationalTensor>& zero)
        : resolve_(resolve), dims_(dims), zero_(zero) {}

    // A side of a few operations (an element comparison such as x!i - c <= e) is compiled by
    // direct recursion, without the tables the general walk keeps. Every occurrence counts towards
    // the limit, so a shared graph falls to the general walk long before re-walking it could cost
    // more than a few nodes. The forms, and the first failure met, are those of the general walk.
    std::optional<LinExpr<V>> compileSmall(const StdValue& root) {
        std::size_t budget = smallSideNodes;
        std::optional<Done> d = small(root, budget);
        if (!d) return std::nullopt;
        return std::move(d->expr);
    }

    LinExpr<V> compile(const StdValue& root) {
        countUses(root);
        // A node may be pushed once per operation reading it; it is expanded once, when first met on
        // top, and every later frame of it finds it finished.
        std::vector<Frame> stack;
        stack.push_back(Frame{root, std::nullopt, {}});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (!top.view) {
                if (done_.contains(valueNodeAddress(top.value))) {
                    stack.pop_back();
                    continue;
                }
                top.view = toRatTensorValue(top.value);
                top.operands = linearOperands(*top.view);
                // The left operand on top, so that it is finished first.
                std::vector<StdValue> operands = top.operands;
                for (auto it = operands.rbegin(); it != operands.rend(); ++it) {
                    if (!done_.contains(valueNodeAddress(*it))) stack.push_back(Frame{*it, std::nullopt, {}});
                }
                continue;
            }
            Frame frame = std::move(top);
            stack.pop_back();
            done_.emplace(valueNodeAddress(frame.value), combine(frame));
        }
        return take(root);
    }

private:
    struct Frame {
        StdValue value;
        std::optional<RatTensorValue> view;  // once expanded
        std::vector<StdValue> operands;
    };
    // A finished form, with the number of operations that have yet to read it; `clean` when it holds
    // no zero coefficient, so that terms may be appended to it as the merge of `addExprs` would.
    struct Done {
        LinExpr<V> expr;
        bool clean;
    };

    // How many operations read each node, so that the last reader may take the form instead of
    // copying it.
    void countUses(const StdValue& root) {
        std::unordered_set<const void*> seen{valueNodeAddress(root)};
        std::vector<StdValue> pending{root};
        while (!pending.empty()) {
            StdValue v = std::move(pending.back());
            pending.pop_back();
            for (StdValue& operand : linearOperands(toRatTensorValue(v))) {
                const void* key = valueNodeAddress(operand);
                ++uses_[key];
                if (seen.insert(key).second) pending.push_back(std::move(operand));
            }
        }
        uses_[valueNodeAddress(root)] += 1;
    }

    // The form of a finished node for one reader: moved out for its last reader, copied otherwise.
    Done read(const StdValue& v) {
        const void* key = valueNodeAddress(v);
        auto it = done_.find(key);
        if (--uses_[key] == 0) {
            Done out = std::move(it->second);
            done_.erase(it);
            return out;
        }
        return it->second;
    }
    LinExpr<V> take(const StdValue& root) { return read(root).expr; }

    // a*l + b*r. A sum whose right operand's variables all come after the left operand's, as in the
    // long sums of a reduction, is extended in place; anything else is merged.
    static Done add(const mpq_class& b, Done l, const Done& r) {
        const auto& terms = r.expr.coefficients;
        if (l.clean && (l.expr.coefficients.empty() || terms.empty() || l.expr.coefficients.back().first < terms.front().first)) {
            for (const auto& [v, c] : terms) {
                mpq_class scaled = b == 1 ? c : b == -1 ? mpq_class(-c) : mpq_class(b * c);
                if (scaled != 0) l.expr.coefficients.emplace_back(v, std::move(scaled));
            }
            l.expr.constantValue = addConstants(rationalOne(), b, l.expr.constantValue, r.expr.constantValue);
            return l;
        }
        return Done{addExprs(rationalOne(), b, l.expr, r.expr), true};
    }

    // The constant of a variable's form: zero, in the relation's shape. Every variable of a
    // relation has the same one, built once and its storage shared; the scalar zero, the constant
    // of every element comparison, is built once for the run and never released.
    const RationalTensor& zero() {
        if (dims_.empty()) return scalarZeroTensor();
        if (!zero_) zero_.emplace(syntax::ConstantTensor<mpq_class>(dims_, mpq_class(0)));
        return *zero_;
    }

    static Done scale(const mpq_class& k, const Done& e) { return Done{scaleExpr(k, e.expr), e.clean && k != 0}; }

    static constexpr std::size_t smallSideNodes = 16;

    std::optional<Done> small(const StdValue& v, std::size_t& budget) {
        if (budget == 0) return std::nullopt;
        --budget;
        const RatTensorValue view = toRatTensorValue(v);
        const OperandRefs refs = operandRefs(view);
        std::optional<Done> first;
        std::optional<Done> second;
        if (refs.first && !(first = small(*refs.first, budget))) return std::nullopt;
        if (refs.second && !(second = small(*refs.second, budget))) return std::nullopt;
        return combineWith(v, view, [&](std::size_t i) { return std::move(i == 0 ? *first : *second); });
    }

    Done combine(const Frame& f) {
        return combineWith(f.value, *f.view, [&](std::size_t i) { return read(f.operands[i]); });
    }

    // The form of the node `value` (whose view is `view`) from its operands' forms, given by
    // `operand(i)` in the order the operation reads them.
    template <class Operand>
    Done combineWith(const StdValue& value, const RatTensorValue& view, Operand&& operand) {
        auto unexpected = [&value]() -> Done { throw LinearityFailure{UnexpectedExpr{value}}; };
        auto unreduced = [&value]() -> Done { throw LinearityFailure{UnreducedExpr{value}}; };
        return std::visit(
            platform::Overloaded{
                [](const VRatTensorLiteral& v) { return Done{LinExpr<V>{{}, v.tensor}, true}; },
                [&](const VNegRatTensor&) { return scale(rationalMinusOne(), operand(0)); },
                [&](const VAddRatTensor&) {
                    Done l = operand(0);
                    return add(rationalOne(), std::move(l), operand(1));
                },
                [&](const VSubRatTensor&) {
                    Done l = operand(0);
                    return add(rationalMinusOne(), std::move(l), operand(1));
                },
                [&](const VMulRatTensor&) {
                    Done l = operand(0);
                    Done r = operand(1);
                    if (const mpq_class* k = scalarConstant(l.expr)) return scale(*k, r);
                    if (const mpq_class* k = scalarConstant(r.expr)) return scale(*k, l);
                    throw LinearityFailure{NonLinearity{}};
                },
                [&](const VDivRatTensor&) {
                    Done l = operand(0);
                    Done r = operand(1);
                    const mpq_class* k = scalarConstant(r.expr);
                    if (!k) throw LinearityFailure{NonLinearity{}};
                    // A zero divisor is the user's arithmetic error, raised before GMP sees it.
                    return scale(divRatChecked(mpq_class(1), *k), l);
                },
                [&](const VMinRatTensor&) { return unexpected(); },
                [&](const VMaxRatTensor&) { return unexpected(); },
                [&](const VReduceAddRatTensor&) { return unexpected(); },
                [&](const VReduceMulRatTensor&) { return unexpected(); },
                [&](const VReduceMinRatTensor&) { return unexpected(); },
                [&](const VReduceMaxRatTensor&) { return unexpected(); },
                [&](const VIfRatTensor&) { return unreduced(); },
                [&](const VRatTensorVar& v) {
                    std::vector<std::pair<V, mpq_class>> terms;
                    terms.reserve(1);
                    terms.emplace_back(resolve_(v.level), 1);
                    return Done{LinExpr<V>{std::move(terms), zero()}, true};
                },
                [&](const VNetworkApp&) { return unreduced(); },
                [&](const VRatConstTensor&) { return unreduced(); },
                [&](const VRatStackTensor&) { return unreduced(); },
                [&](const VRatAt&) { return unreduced(); },
                [&](const VRatForeach&) { return unreduced(); },
            },
            view);
    }

    const std::function<V(Lv)>& resolve_;
    const syntax::TensorShape& dims_;
    std::optional<RationalTensor>& zero_;
    std::unordered_map<const void*, std::size_t> uses_;
    std::unordered_map<const void*, Done> done_;
};

template <class V>
LinExpr<V> compileValue(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, const StdValue& value,
                        std::optional<RationalTensor>& zero) {
    SideCompiler<V> compiler(resolve, dims, zero);
    if (std::optional<LinExpr<V>> small = compiler.compileSmall(value)) return std::move(*small);
    return compiler.compile(value);
}

}  // namespace

template <VariableLike V>
std::variant<LinearityError, std::pair<LinearExpr<V, RationalTensor>, LinearExpr<V, RationalTensor>>>
compileLinearRelation(const std::function<V(Lv)>& resolve, const syntax::TensorShape& dims, const StdValue& lhs,
                      const StdValue& rhs) {
    try {
        std::optional<RationalTensor> zero;
        LinExpr<V> left = compileValue(resolve, dims, lhs, zero);
        LinExpr<V> right = compileValue(resolve, dims, rhs, zero);
        return std::make_pair(std::move(left), std::move(right));
    } catch (LinearityFailure& failure) {
        return std::move(failure.error);
    }
}

template std::variant<LinearityError, std::pair<TensorLinearExpr, TensorLinearExpr>> compileLinearRelation(
    const std::function<TensorVariable(Lv)>&, const syntax::TensorShape&, const StdValue&, const StdValue&);

}  // namespace quorlan
