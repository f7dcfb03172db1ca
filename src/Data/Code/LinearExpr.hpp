#pragma once
// Sparse linear expressions: a sum of exact rational coefficients times variables, plus a constant.
//
// The coefficients are a vector of (variable, coefficient) pairs sorted by variable, each variable
// at most once, so that sums are one merge in linear time and a lookup is a binary search. Every
// operation returns a new expression; coefficients are GMP rationals, never doubles. The constant is
// in practice a tensor of rationals: each variable then stands for a tensor of the constant's shape.

#include <gmpxx.h>

#include <algorithm>
#include <compare>
#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Hashing.hpp"
#include "Data/QuantifiedVariable.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Json.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// ---- Constants ------------------------------------------------------------------------------------

using RationalTensor = syntax::Tensor<mpq_class>;

// a*x + b*y elementwise; the shapes must agree (the tensor library's developer error otherwise).
RationalTensor addConstants(const mpq_class& a, const mpq_class& b, const RationalTensor& x, const RationalTensor& y);
// p + q, or p - q when `subtract`: the canonical rational GMP's sum gives. Operands whose numerators
// and denominators fit in 64 bits are added in 128-bit integers, without GMP's general routine.
mpq_class sumOfRationals(const mpq_class& p, const mpq_class& q, bool subtract);
// a*x elementwise.
RationalTensor scaleConstant(const mpq_class& a, const RationalTensor& x);
// Every element is 0 (an explicit tensor without elements is zero); the shape is not looked at.
bool isZero(const RationalTensor& x);
// Whether x is a constant tensor of zero: the form of most constants, where a sum needs no element
// arithmetic.
bool isConstantZero(const RationalTensor& x);
// The weights 1 and -1 and the scalar zero of linear forms, built once for the run and never
// released, so the hot paths neither build nor free them.
const mpq_class& rationalOne();
const mpq_class& rationalMinusOne();
const RationalTensor& scalarZeroTensor();

// A constant kind of linear expressions.
template <class C>
concept ConstantLike = requires(const mpq_class& a, const C& x) {
    { addConstants(a, a, x, x) } -> std::same_as<C>;
    { scaleConstant(a, x) } -> std::same_as<C>;
    { isZero(x) } -> std::same_as<bool>;
};

// The value of a zero-dimensional constant tensor. Anything else, an explicit tensor of empty shape
// included, is the developer error "Cannot extract constant from multi-dim tensor" followed by the
// tensor.
mpq_class extractRationalConstant(const RationalTensor& t,
                                  std::source_location location = std::source_location::current());

// The general floating form of a coefficient's magnitude: its nearest double, fixed from 0.1 up to
// 10^7 and scientific outside ("2.0", "0.5", "5.0e-2", "1.0e7").
std::string prettyCoefficient(const mpq_class& magnitude);

// ---- The expression --------------------------------------------------------------------------------

template <class V, class C>
struct LinearExpr {
    using Term = std::pair<V, mpq_class>;
    // Ascending by variable, each variable once. Explicit zero coefficients may occur (see
    // `scaleExpr`); `addExprs` drops them.
    std::vector<Term> coefficients;
    C constantValue;

    friend bool operator==(const LinearExpr&, const LinearExpr&) = default;
};

// The record constructor: the pairs in any order; when a variable occurs more than once, the later
// pair's coefficient stands. Entries are kept as given, zero coefficients included.
template <class V, class C>
LinearExpr<V, C> Sparse(std::vector<std::pair<V, mpq_class>> pairs, C constant) {
    // Pairs already in strictly ascending order (the usual case: terms built from another
    // expression's) are kept as they are.
    if (std::adjacent_find(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return !(a.first < b.first); }) ==
        pairs.end()) {
        return LinearExpr<V, C>{std::move(pairs), std::move(constant)};
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<V, mpq_class>> unique;
    unique.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i + 1 < pairs.size() && pairs[i + 1].first == pairs[i].first) continue;
        unique.push_back(std::move(pairs[i]));
    }
    return LinearExpr<V, C>{std::move(unique), std::move(constant)};
}

// Coefficients as their ascending list of pairs, lexicographically (a proper prefix first), then the
// constants.
template <class V, class C>
std::weak_ordering operator<=>(const LinearExpr<V, C>& a, const LinearExpr<V, C>& b) {
    const std::size_t n = std::min(a.coefficients.size(), b.coefficients.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto& [va, ca] = a.coefficients[i];
        const auto& [vb, cb] = b.coefficients[i];
        if (va != vb) return va < vb ? std::weak_ordering::less : std::weak_ordering::greater;
        if (ca != cb) return ca < cb ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (a.coefficients.size() != b.coefficients.size())
        return a.coefficients.size() < b.coefficients.size() ? std::weak_ordering::less : std::weak_ordering::greater;
    if (a.constantValue < b.constantValue) return std::weak_ordering::less;
    if (b.constantValue < a.constantValue) return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

template <class V, class C>
const syntax::TensorShape& shapeOf(const LinearExpr<V, C>& e) {
    return syntax::shapeOf(e.constantValue);
}

// The coefficient pairs from the default seed, then the constant.
template <class H, class V, class C>
void hashInto(H& h, const LinearExpr<V, C>& e) {
    h.integer(static_cast<std::int64_t>(e.coefficients.size()));
    for (const auto& [v, c] : e.coefficients) {
        h.integer(toLv(v).unLv);
        h.text(c.get_str());
    }
    h.constructor(e.constantValue.isConstant() ? 1 : 0);
    for (std::int64_t d : e.constantValue.shape()) h.integer(d);
    for (std::int64_t i = 0; i < e.constantValue.storedCount(); ++i) h.text(e.constantValue.stored(i).get_str());
}

// ---- Construction and access -----------------------------------------------------------------------

template <class V, class C>
LinearExpr<V, C> constantExpr(C constant) {
    return LinearExpr<V, C>{{}, std::move(constant)};
}

template <class V, class C>
LinearExpr<V, C> singletonVarExpr(C constant, V v) {
    return LinearExpr<V, C>{{{v, mpq_class(1)}}, std::move(constant)};
}

// The constant when there are no coefficients at all (explicit zero entries count).
template <class V, class C>
std::optional<C> isConstant(const LinearExpr<V, C>& e) {
    if (!e.coefficients.empty()) return std::nullopt;
    return e.constantValue;
}

template <class V, class C>
std::set<V> linearExprVariables(const LinearExpr<V, C>& e) {
    std::set<V> out;
    for (const auto& term : e.coefficients) out.insert(out.end(), term.first);
    return out;
}

template <class V, class C>
std::set<V> variablesOf(const LinearExpr<V, C>& e) {
    return linearExprVariables(e);
}

namespace detail {
// "(" text ")", built with appends only.
inline std::string linearInParentheses(const std::string& text) {
    std::string out(1, '(');
    out += text;
    out += ')';
    return out;
}

template <class V, class C>
auto findTerm(const LinearExpr<V, C>& e, const V& v) {
    auto it = std::lower_bound(e.coefficients.begin(), e.coefficients.end(), v,
                               [](const auto& term, const V& key) { return term.first < key; });
    return (it != e.coefficients.end() && it->first == v) ? it : e.coefficients.end();
}
}  // namespace detail

template <class V, class C>
bool containsVariable(const LinearExpr<V, C>& e, const V& v) {
    return detail::findTerm(e, v) != e.coefficients.end();
}

// 0 when the variable is absent.
template <class V, class C>
mpq_class lookupCoefficient(const LinearExpr<V, C>& e, const V& v) {
    auto it = detail::findTerm(e, v);
    return it == e.coefficients.end() ? mpq_class(0) : it->second;
}

// Every key k replaced by f(k). Where f sends several variables to one, only the coefficient of the
// greatest original variable survives: coefficients are not summed.
template <class V, class C, class F>
auto mapVariables(F&& f, const LinearExpr<V, C>& e) {
    using W = std::decay_t<std::invoke_result_t<F&, const V&>>;
    std::vector<std::pair<W, mpq_class>> mapped;
    mapped.reserve(e.coefficients.size());
    for (const auto& [v, c] : e.coefficients) mapped.emplace_back(f(v), c);
    // The originals are ascending, so among equal new keys the last one came from the greatest.
    return Sparse(std::move(mapped), e.constantValue);
}

// ---- Arithmetic ------------------------------------------------------------------------------------

// a*e1 + b*e2 in one merge; sums that come to zero are dropped. A side whose weight is exactly 1 is
// taken as it is.
template <VariableLike V, ConstantLike C>
LinearExpr<V, C> addExprs(const mpq_class& a, const mpq_class& b, const LinearExpr<V, C>& e1,
                          const LinearExpr<V, C>& e2) {
    const bool scaleFirst = a != 1;
    const bool scaleSecond = b != 1;
    // A weight of -1 (the right side of every difference) negates, without forming products.
    auto times = [](const mpq_class& k, const mpq_class& c) { return k == -1 ? mpq_class(-c) : mpq_class(k * c); };
    std::vector<std::pair<V, mpq_class>> out;
    out.reserve(e1.coefficients.size() + e2.coefficients.size());
    auto i = e1.coefficients.begin();
    auto j = e2.coefficients.begin();
    auto push = [&out](const V& v, mpq_class c) {
        if (c != 0) out.emplace_back(v, std::move(c));
    };
    while (i != e1.coefficients.end() || j != e2.coefficients.end()) {
        if (j == e2.coefficients.end() || (i != e1.coefficients.end() && i->first < j->first)) {
            push(i->first, scaleFirst ? times(a, i->second) : i->second);
            ++i;
        } else if (i == e1.coefficients.end() || j->first < i->first) {
            push(j->first, scaleSecond ? times(b, j->second) : j->second);
            ++j;
        } else {
            mpq_class left = scaleFirst ? times(a, i->second) : i->second;
            mpq_class right = scaleSecond ? times(b, j->second) : j->second;
            push(i->first, left + right);
            ++i;
            ++j;
        }
    }
    return LinearExpr<V, C>{std::move(out), addConstants(a, b, e1.constantValue, e2.constantValue)};
}

// a*e; every entry is kept, also when a is 0.
template <class V, ConstantLike C>
LinearExpr<V, C> scaleExpr(const mpq_class& a, const LinearExpr<V, C>& e) {
    std::vector<std::pair<V, mpq_class>> out;
    out.reserve(e.coefficients.size());
    const bool negate = a == -1;  // negation forms no products
    for (const auto& [v, c] : e.coefficients) out.emplace_back(v, negate ? mpq_class(-c) : mpq_class(a * c));
    return LinearExpr<V, C>{std::move(out), scaleConstant(a, e.constantValue)};
}

// Solves e = 0 for v: the coefficient c of v and the expression v equals, the other terms and the
// constant scaled by -1/c. When c is 0 (v absent or with coefficient 0) the result is (0, e) and no
// division takes place.
template <VariableLike V, ConstantLike C>
std::pair<mpq_class, LinearExpr<V, C>> rearrangeExprToSolveFor(const V& v, const LinearExpr<V, C>& e) {
    const mpq_class c = lookupCoefficient(e, v);
    if (c == 0) return {c, e};
    const mpq_class factor = mpq_class(-1) / c;  // c is not zero
    std::vector<std::pair<V, mpq_class>> out;
    out.reserve(e.coefficients.size());
    for (const auto& [w, d] : e.coefficients) {
        if (w != v) out.emplace_back(w, factor * d);
    }
    return {c, LinearExpr<V, C>{std::move(out), scaleConstant(factor, e.constantValue)}};
}

// Substitutes solved variables: each variable of e that the map solves is replaced by its solution
// times its coefficient in e itself, from the greatest such variable to the least. A variable that
// a solution brings in is not substituted again, so the result is fully reduced only when the
// solutions are in solved form (no solution mentions a solved variable). The result is the constant
// alone when no variable is left.
template <VariableLike V, ConstantLike C>
std::variant<C, LinearExpr<V, C>> eliminateVars(const std::map<V, LinearExpr<V, C>>& solutions,
                                                 const LinearExpr<V, C>& e) {
    std::vector<std::pair<const LinearExpr<V, C>*, const std::pair<V, mpq_class>*>> pairs;
    for (const auto& term : e.coefficients) {
        auto it = solutions.find(term.first);
        if (it != solutions.end()) pairs.emplace_back(&it->second, &term);
    }
    if (pairs.empty()) {
        if (e.coefficients.empty()) return e.constantValue;
        return e;
    }
    if (e.coefficients.size() == 1) {
        // One term, solved: c times its solution, without the solved variable itself, plus the
        // constant; the solution's terms are already in ascending order. This is what the general
        // road below gives, without its map.
        const auto& [v, c] = e.coefficients.front();
        if (c == 0) return e;
        const LinearExpr<V, C>& solution = *pairs.front().first;
        LinearExpr<V, C> result{{}, addConstants(mpq_class(1), c, e.constantValue, solution.constantValue)};
        result.coefficients.reserve(solution.coefficients.size());
        for (const auto& [w, d] : solution.coefficients) {
            if (w == v) continue;
            mpq_class product = c == 1 ? mpq_class(d) : c == -1 ? mpq_class(-d) : mpq_class(c * d);
            if (product != 0) result.coefficients.emplace_back(w, std::move(product));
        }
        if (result.coefficients.empty()) return std::move(result.constantValue);
        return result;
    }
    // The steps are taken on a map of the coefficients, so that substituting n variables into an
    // expression of n terms costs n log n rather than a merge of the whole expression per variable.
    // A sum that comes to zero is dropped at the end, which is what dropping it after each step
    // gives, since adding to an absent entry or to a zero one is the same.
    bool stepped = false;
    std::map<V, mpq_class> terms;
    C constant = e.constantValue;
    for (const auto& [v, c] : e.coefficients) terms.emplace(v, c);
    for (auto p = pairs.rbegin(); p != pairs.rend(); ++p) {
        const auto& [v, c] = *p->second;
        if (c == 0) continue;
        stepped = true;
        // Coefficients of 1 and -1, the usual ones, need no multiplication.
        if (c == 1) {
            for (const auto& [w, d] : p->first->coefficients) terms[w] += d;
        } else if (c == -1) {
            for (const auto& [w, d] : p->first->coefficients) terms[w] -= d;
        } else {
            for (const auto& [w, d] : p->first->coefficients) terms[w] += c * d;
        }
        constant = addConstants(mpq_class(1), c, constant, p->first->constantValue);
        terms.erase(v);
    }
    if (!stepped) {
        if (e.coefficients.empty()) return e.constantValue;
        return e;
    }
    LinearExpr<V, C> result{{}, std::move(constant)};
    result.coefficients.reserve(terms.size());
    for (auto& [w, d] : terms) {
        if (d != 0) result.coefficients.emplace_back(w, std::move(d));
    }
    if (result.coefficients.empty()) return std::move(result.constantValue);
    return result;
}

// The value of e under the assignment, visiting its variables in ascending order; the first
// variable without a value is returned instead (also when its coefficient is 0).
template <VariableLike V, ConstantLike C>
std::variant<V, C> evaluateExpr(const LinearExpr<V, C>& e, const std::map<V, C>& assignment) {
    C value = e.constantValue;
    for (const auto& [v, c] : e.coefficients) {
        auto it = assignment.find(v);
        if (it == assignment.end()) return v;
        value = addConstants(mpq_class(1), c, value, it->second);
    }
    return value;
}

// Folds e into another representation: without terms, buildConstant(true, constant); otherwise
// buildTerm(true, first term), buildTerm(false, t) for each further term, and buildConstant(false,
// constant), joined right-nested: join(p1, join(p2, ... join(pn, constantPart))). Built with a loop
// from the last part.
template <class V, class C, class BuildConstant, class BuildTerm, class Join>
auto linearExprToExpr(BuildConstant&& buildConstant, BuildTerm&& buildTerm, Join&& join,
                      const LinearExpr<V, C>& e) {
    if (e.coefficients.empty()) return buildConstant(true, e.constantValue);
    auto acc = buildConstant(false, e.constantValue);
    for (std::size_t i = e.coefficients.size(); i-- > 0;) {
        acc = join(buildTerm(i == 0, e.coefficients[i]), std::move(acc));
    }
    return acc;
}

// The sum as text: "2.0x - y + 0.5z + 3". A coefficient of 1 or -1 prints the variable alone; other
// magnitudes print in the general floating form right before the variable. A zero constant prints
// nothing after terms, and the constant printer's text when there are no terms; any other constant
// is " + " and its text.
template <class V, ConstantLike C, class VarPrinter, class ConstPrinter>
platform::Doc prettyLinearExpr(VarPrinter&& printVariable, ConstPrinter&& printConstant, const LinearExpr<V, C>& e) {
    // Built left to right as one concatenation; the right-nested join of the parts is the same
    // document.
    if (e.coefficients.empty()) {
        if (isZero(e.constantValue)) return printConstant(e.constantValue);
        return platform::text(" + ") + printConstant(e.constantValue);
    }
    platform::Doc out;
    bool first = true;
    for (const auto& [v, c] : e.coefficients) {
        const int sign = sgn(c);
        out += platform::text(sign > 0 ? (first ? "" : " + ") : (first ? "-" : " - "));
        if (c == 1 || c == -1) {
            out += printVariable(v);
        } else {
            out += platform::text(prettyCoefficient(sign > 0 ? c : mpq_class(-c))) + printVariable(v);
        }
        first = false;
    }
    if (!isZero(e.constantValue)) out += platform::text(" + ") + printConstant(e.constantValue);
    return out;
}

// "Sparse {coefficients = fromList [(v,n % d),...], constantValue = c}", parenthesised at
// precedence 11 or more.
template <class V, class C, class ShowVariable, class ShowConstant>
std::string showLinearExpr(ShowVariable&& showVariable, ShowConstant&& showConstant, const LinearExpr<V, C>& e,
                           int prec = 0) {
    std::string out = "Sparse {coefficients = fromList [";
    bool first = true;
    for (const auto& [v, c] : e.coefficients) {
        if (!first) out += ',';
        out += '(';
        out += showVariable(v);
        out += ',';
        out += c.get_num().get_str();
        out += " % ";
        out += c.get_den().get_str();
        out += ')';
        first = false;
    }
    out += "], constantValue = ";
    out += showConstant(e.constantValue);
    out += '}';
    return prec >= 11 ? detail::linearInParentheses(out) : out;
}

// The debug form over query variables and rational tensors.
template <QueryVariableKind K>
    requires(K != QueryVariableKind::NetworkIOElement)
std::string show(const LinearExpr<QueryVariable<K>, RationalTensor>& e, int prec = 0) {
    return showLinearExpr([](const QueryVariable<K>& v) { return show(v); },
                          [](const RationalTensor& t) { return syntax::showTensor(t); }, e, prec);
}

// The arithmetic over the variable kinds in use is compiled once, in LinearExpr.cpp.
#define QUORLAN_LINEAR_EXPR_INSTANCES(PREFIX, V)                                                              \
    PREFIX template LinearExpr<V, RationalTensor> addExprs(const mpq_class&, const mpq_class&,                 \
                                                           const LinearExpr<V, RationalTensor>&,                \
                                                           const LinearExpr<V, RationalTensor>&);               \
    PREFIX template LinearExpr<V, RationalTensor> scaleExpr(const mpq_class&, const LinearExpr<V, RationalTensor>&); \
    PREFIX template std::pair<mpq_class, LinearExpr<V, RationalTensor>> rearrangeExprToSolveFor(                \
        const V&, const LinearExpr<V, RationalTensor>&);                                                        \
    PREFIX template std::variant<RationalTensor, LinearExpr<V, RationalTensor>> eliminateVars(                  \
        const std::map<V, LinearExpr<V, RationalTensor>>&, const LinearExpr<V, RationalTensor>&);               \
    PREFIX template std::variant<V, RationalTensor> evaluateExpr(const LinearExpr<V, RationalTensor>&,          \
                                                                 const std::map<V, RationalTensor>&);

QUORLAN_LINEAR_EXPR_INSTANCES(extern, TensorVariable)
QUORLAN_LINEAR_EXPR_INSTANCES(extern, UserVariable)
QUORLAN_LINEAR_EXPR_INSTANCES(extern, NetworkIOElementVariable)

// ---- JSON ------------------------------------------------------------------------------------------

// {"coefficients": [[variable, rational], ...], "constantValue": constant}. Only tensor variables have
// a key form, so only expressions over them are stored.
template <class C, class WriteConstant>
platform::Json linearExprToJson(WriteConstant&& writeConstant, const LinearExpr<TensorVariable, C>& e);

template <class C, class ReadConstant>
LinearExpr<TensorVariable, C> linearExprFromJson(ReadConstant&& readConstant, const platform::JsonCursor& cursor);

namespace detail {
platform::Json coefficientsToJson(const std::vector<std::pair<TensorVariable, mpq_class>>& coefficients);
std::vector<std::pair<TensorVariable, mpq_class>> coefficientsFromJson(const platform::JsonCursor& cursor);
// Fails with the expression's context unless the value is an object holding both keys.
void expectLinearExprObject(const platform::JsonCursor& cursor);
}  // namespace detail

template <class C, class WriteConstant>
platform::Json linearExprToJson(WriteConstant&& writeConstant, const LinearExpr<TensorVariable, C>& e) {
    return platform::Json::object({{"coefficients", detail::coefficientsToJson(e.coefficients)},
                                   {"constantValue", writeConstant(e.constantValue)}});
}

template <class C, class ReadConstant>
LinearExpr<TensorVariable, C> linearExprFromJson(ReadConstant&& readConstant, const platform::JsonCursor& cursor) {
    detail::expectLinearExprObject(cursor);
    auto coefficients = detail::coefficientsFromJson(cursor.field("coefficients"));
    C constant = readConstant(cursor.field("constantValue"));
    return Sparse(std::move(coefficients), std::move(constant));
}

// The stored instance: tensor variables with a rational-tensor constant.
using TensorLinearExpr = LinearExpr<TensorVariable, RationalTensor>;
platform::Json toJson(const TensorLinearExpr& e);
TensorLinearExpr tensorLinearExprFromJson(const platform::JsonCursor& cursor);
// The tensor form with every element a rational object.
platform::Json rationalTensorToJson(const RationalTensor& t);
RationalTensor rationalTensorFromJson(const platform::JsonCursor& cursor);

}  // namespace quorlan
