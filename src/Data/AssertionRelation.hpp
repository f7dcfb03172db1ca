#pragma once
// Relations of a linear expression to zero, normalised assertions and the bounds of a variable.
//
// Every comparison of a property is held as one `LinearExpr` standing in a relation to zero. The
// relation kind is `Relation` for an assertion, `InequalityRelation` for an inequality or a bound,
// and `std::monostate` (no relation) for an equality split off an assertion.

#include <compare>
#include <optional>
#include <source_location>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Assertion.hpp"
#include "Data/Code/BooleanExpr.hpp"
#include "Data/Code/LinearExpr.hpp"
#include "Syntax/Enums.hpp"

namespace quorlan {

// e = 0, e <= 0, e < 0; ordered in this order.
enum class Relation { OEq, OLe, OLt };

// e < 0, e <= 0; ordered in this order.
enum class InequalityRelation { Strict, NonStrict };

// `linearExpr` stands in `relation` to zero. Ordered by relation, then expression.
template <class R, class V, class C>
struct NormalisedRelation {
    R relation;
    LinearExpr<V, C> linearExpr;

    friend bool operator==(const NormalisedRelation&, const NormalisedRelation&) = default;
    friend std::weak_ordering operator<=>(const NormalisedRelation& a, const NormalisedRelation& b) {
        if (a.relation != b.relation) return a.relation < b.relation ? std::weak_ordering::less : std::weak_ordering::greater;
        return a.linearExpr <=> b.linearExpr;
    }
};

// An assertion over variables of kind V with a rational-tensor constant.
template <class V>
using Assertion = NormalisedRelation<Relation, V, RationalTensor>;

// A lower or upper bound of a variable.
template <class V, class C>
using Bound = NormalisedRelation<InequalityRelation, V, C>;

template <class V, class C>
Bound<V, C> makeBound(InequalityRelation relation, LinearExpr<V, C> expr) {
    return Bound<V, C>{relation, std::move(expr)};
}

// The bounds collected for one variable, in the order they were collected. Ordered by the lower
// bounds, then the upper bounds, each list lexicographically.
template <class V, class C>
struct Bounds {
    std::vector<Bound<V, C>> lowerBounds;
    std::vector<Bound<V, C>> upperBounds;

    friend bool operator==(const Bounds&, const Bounds&) = default;
    friend std::weak_ordering operator<=>(const Bounds& a, const Bounds& b) {
        auto lists = [](const std::vector<Bound<V, C>>& x, const std::vector<Bound<V, C>>& y) {
            return std::lexicographical_compare_three_way(x.begin(), x.end(), y.begin(), y.end());
        };
        std::weak_ordering lower = lists(a.lowerBounds, b.lowerBounds);
        return lower != 0 ? lower : lists(a.upperBounds, b.upperBounds);
    }
};

// ---- Conversions ---------------------------------------------------------------------------------

syntax::ComparisonOp relationToComparisonOp(Relation relation);
Relation inequalityToRelation(InequalityRelation relation);

template <class V, class C>
NormalisedRelation<Relation, V, C> inequalityToNormRelation(const NormalisedRelation<InequalityRelation, V, C>& r) {
    return {inequalityToRelation(r.relation), r.linearExpr};
}

// An inequality (`OLt` strict, `OLe` non-strict) or an equality (`OEq`), the expression unchanged.
template <class V, class C>
std::variant<NormalisedRelation<InequalityRelation, V, C>, NormalisedRelation<std::monostate, V, C>> splitRelation(
    const NormalisedRelation<Relation, V, C>& r) {
    using Inequality = NormalisedRelation<InequalityRelation, V, C>;
    using Equality = NormalisedRelation<std::monostate, V, C>;
    switch (r.relation) {
        case Relation::OLt: return Inequality{InequalityRelation::Strict, r.linearExpr};
        case Relation::OLe: return Inequality{InequalityRelation::NonStrict, r.linearExpr};
        case Relation::OEq: break;
    }
    return Equality{std::monostate{}, r.linearExpr};
}

template <class V, class C>
std::optional<LinearExpr<V, C>> getEquality(const NormalisedRelation<Relation, V, C>& r) {
    if (r.relation != Relation::OEq) return std::nullopt;
    return r.linearExpr;
}

template <class R, class V, class C>
std::set<V> variablesOf(const NormalisedRelation<R, V, C>& r) {
    return linearExprVariables(r.linearExpr);
}
template <class R, class V, class C>
bool containsVariable(const NormalisedRelation<R, V, C>& r, const V& v) {
    return containsVariable(r.linearExpr, v);
}
template <class R, class V, class C>
const syntax::TensorShape& shapeOf(const NormalisedRelation<R, V, C>& r) {
    return shapeOf(r.linearExpr);
}

// ---- Construction and decision -------------------------------------------------------------------

namespace detail {
[[noreturn]] void cannotConvertNe(std::source_location location);
}

// lhs - rhs related to zero by `Eq`, `Le`, `Lt`; rhs - lhs for `Ge`, `Gt`. Nothing is scaled,
// divided or reordered. `Ne` has no assertion form: developer error.
template <VariableLike V>
Assertion<V> comparisonToAssertion(syntax::ComparisonOp op, const LinearExpr<V, RationalTensor>& lhs,
                                   const LinearExpr<V, RationalTensor>& rhs,
                                   std::source_location location = std::source_location::current()) {
    using syntax::ComparisonOp;
    const mpq_class one(1), minusOne(-1);
    switch (op) {
        case ComparisonOp::Eq: return {Relation::OEq, addExprs(one, minusOne, lhs, rhs)};
        case ComparisonOp::Le: return {Relation::OLe, addExprs(one, minusOne, lhs, rhs)};
        case ComparisonOp::Lt: return {Relation::OLt, addExprs(one, minusOne, lhs, rhs)};
        case ComparisonOp::Ge: return {Relation::OLe, addExprs(minusOne, one, lhs, rhs)};
        case ComparisonOp::Gt: return {Relation::OLt, addExprs(minusOne, one, lhs, rhs)};
        case ComparisonOp::Ne: break;
    }
    detail::cannotConvertNe(location);
}

// Whether every element of the tensor stands in the relation to zero. A dense tensor is tested in
// storage order up to the first failing element; one without elements satisfies every relation.
bool checkTriviality(Relation relation, const RationalTensor& constant);

// Substitutes the solutions into the assertion; with no variable left, the assertion is decided by
// its constant.
template <VariableLike V>
MaybeTrivial<Assertion<V>> eliminateVarsInAssertion(const std::map<V, LinearExpr<V, RationalTensor>>& solutions,
                                                     const Assertion<V>& assertion) {
    auto result = eliminateVars(solutions, assertion.linearExpr);
    if (const RationalTensor* constant = std::get_if<RationalTensor>(&result)) {
        return Trivial<Assertion<V>>(checkTriviality(assertion.relation, *constant));
    }
    return NonTrivial(Assertion<V>{assertion.relation, std::get<LinearExpr<V, RationalTensor>>(std::move(result))});
}

// ---- Bounds --------------------------------------------------------------------------------------

// The variable with what it lacks when a side is empty; otherwise both sides as non-empty lists.
template <class X, class V, class C>
std::variant<std::pair<X, UnderConstrainedVariableStatus>, std::pair<NonEmpty<Bound<V, C>>, NonEmpty<Bound<V, C>>>>
checkBoundsExist(const std::pair<X, Bounds<V, C>>& variableBounds) {
    using Missing = std::pair<X, UnderConstrainedVariableStatus>;
    using Both = std::pair<NonEmpty<Bound<V, C>>, NonEmpty<Bound<V, C>>>;
    const auto& [variable, bounds] = variableBounds;
    const bool lower = !bounds.lowerBounds.empty();
    const bool upper = !bounds.upperBounds.empty();
    if (!lower && !upper) return Missing{variable, UnderConstrainedVariableStatus::Unconstrained};
    if (!lower) return Missing{variable, UnderConstrainedVariableStatus::BoundedAbove};
    if (!upper) return Missing{variable, UnderConstrainedVariableStatus::BoundedBelow};
    return Both{NonEmpty<Bound<V, C>>::fromVector(bounds.lowerBounds), NonEmpty<Bound<V, C>>::fromVector(bounds.upperBounds)};
}

// ---- Printing ------------------------------------------------------------------------------------

// As the comparison operators `Eq`, `Le`, `Lt` print.
platform::Doc pretty(Relation relation);
// `Strict` as `Lt` prints, `NonStrict` as `Le`.
platform::Doc pretty(InequalityRelation relation);
// "Strict", "NonStrict".
std::string show(InequalityRelation relation);

// "NormalisedRelation {relation = <r>, linearExpr = <e>}", parenthesised at precedence 11 or more.
template <class R, class V, class C, class ShowRelation, class ShowExpr>
std::string showNormalisedRelation(ShowRelation&& showRelation, ShowExpr&& showExpr, const NormalisedRelation<R, V, C>& r,
                                   int prec = 0) {
    std::string out = "NormalisedRelation {relation = ";
    out += showRelation(r.relation);
    out += ", linearExpr = ";
    out += showExpr(r.linearExpr);
    out += '}';
    return prec >= 11 ? detail::linearInParentheses(out) : out;
}

// "Bounds {lowerBounds = [...], upperBounds = [...]}", each element in the relation form.
template <class V, class C, class ShowExpr>
std::string showBounds(ShowExpr&& showExpr, const Bounds<V, C>& bounds, int prec = 0) {
    auto list = [&](const std::vector<Bound<V, C>>& bs) {
        std::string out(1, '[');
        for (std::size_t i = 0; i < bs.size(); ++i) {
            if (i > 0) out += ',';
            out += showNormalisedRelation([](InequalityRelation r) { return show(r); }, showExpr, bs[i]);
        }
        out += ']';
        return out;
    };
    std::string out = "Bounds {lowerBounds = ";
    out += list(bounds.lowerBounds);
    out += ", upperBounds = ";
    out += list(bounds.upperBounds);
    out += '}';
    return prec >= 11 ? detail::linearInParentheses(out) : out;
}

// ---- JSON ----------------------------------------------------------------------------------------

platform::Json toJson(InequalityRelation relation);
// Exactly "Strict" or "NonStrict".
InequalityRelation inequalityRelationFromJson(const platform::JsonCursor& cursor);

namespace detail {
// Fails with the record's context unless the value is an object holding every key.
void expectAssertionRecord(const platform::JsonCursor& cursor, const char* type, std::initializer_list<const char*> keys);
}

template <class R, class C, class WriteRelation, class WriteConstant>
platform::Json normalisedRelationToJson(WriteRelation&& writeRelation, WriteConstant&& writeConstant,
                                        const NormalisedRelation<R, TensorVariable, C>& r) {
    return platform::Json::object(
        {{"relation", writeRelation(r.relation)}, {"linearExpr", linearExprToJson(writeConstant, r.linearExpr)}});
}

template <class R, class C, class ReadRelation, class ReadConstant>
NormalisedRelation<R, TensorVariable, C> normalisedRelationFromJson(ReadRelation&& readRelation,
                                                                    ReadConstant&& readConstant,
                                                                    const platform::JsonCursor& cursor) {
    detail::expectAssertionRecord(cursor, "NormalisedRelation", {"relation", "linearExpr"});
    R relation = readRelation(cursor.field("relation"));
    return {relation, linearExprFromJson<C>(readConstant, cursor.field("linearExpr"))};
}

template <class C, class WriteConstant>
platform::Json boundsToJson(WriteConstant&& writeConstant, const Bounds<TensorVariable, C>& bounds) {
    auto list = [&](const std::vector<Bound<TensorVariable, C>>& bs) {
        std::vector<platform::Json> items;
        items.reserve(bs.size());
        for (const auto& b : bs) {
            items.push_back(normalisedRelationToJson([](InequalityRelation r) { return toJson(r); }, writeConstant, b));
        }
        return platform::Json::array(std::move(items));
    };
    return platform::Json::object({{"lowerBounds", list(bounds.lowerBounds)}, {"upperBounds", list(bounds.upperBounds)}});
}

template <class C, class ReadConstant>
Bounds<TensorVariable, C> boundsFromJson(ReadConstant&& readConstant, const platform::JsonCursor& cursor) {
    detail::expectAssertionRecord(cursor, "Bounds", {"lowerBounds", "upperBounds"});
    auto list = [&](const platform::JsonCursor& c) {
        std::vector<Bound<TensorVariable, C>> out;
        for (const platform::JsonCursor& item : c.elements()) {
            out.push_back(normalisedRelationFromJson<InequalityRelation, C>(inequalityRelationFromJson, readConstant, item));
        }
        return out;
    };
    Bounds<TensorVariable, C> out;
    out.lowerBounds = list(cursor.field("lowerBounds"));
    out.upperBounds = list(cursor.field("upperBounds"));
    return out;
}

// The stored instance: tensor variables with rational-tensor constants.
using TensorBounds = Bounds<TensorVariable, RationalTensor>;
platform::Json toJson(const TensorBounds& bounds);
TensorBounds tensorBoundsFromJson(const platform::JsonCursor& cursor);

}  // namespace quorlan
