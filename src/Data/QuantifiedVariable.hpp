#pragma once
// The four kinds of query variable, each a distinct type over one De Bruijn level: the user's
// quantified variables, the inputs and outputs of network applications, tensor variables, and
// single elements of network inputs and outputs. Keeping the kinds apart stops them being mixed up,
// while all of them convert to and from levels and to tensor variables.
//
// Also here: the assignment of values to the user's variables that reconstruction returns, and
// `prettyRationalAsFloat`, the decimal in which query files hold every number.

#include <gmpxx.h>

#include <compare>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Data/DeBruijn.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Json.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

enum class QueryVariableKind { User, NetworkIO, Tensor, NetworkIOElement };

// A query variable of kind K: a level and nothing else. Ordered by the level's integer.
template <QueryVariableKind K>
struct QueryVariable {
    Lv level;

    constexpr QueryVariable() = default;
    constexpr explicit QueryVariable(Lv l) : level(l) {}
    static constexpr QueryVariable fromLv(Lv l) { return QueryVariable(l); }

    friend bool operator==(const QueryVariable&, const QueryVariable&) = default;
    friend std::strong_ordering operator<=>(const QueryVariable&, const QueryVariable&) = default;
};

using UserVariable = QueryVariable<QueryVariableKind::User>;
using NetworkIOVariable = QueryVariable<QueryVariableKind::NetworkIO>;
using TensorVariable = QueryVariable<QueryVariableKind::Tensor>;
using NetworkIOElementVariable = QueryVariable<QueryVariableKind::NetworkIOElement>;

template <QueryVariableKind K>
constexpr Lv toLv(QueryVariable<K> v) {
    return v.level;
}

// The tensor variable of the same level.
template <QueryVariableKind K>
constexpr TensorVariable toTensorVar(QueryVariable<K> v) {
    return TensorVariable(v.level);
}

// A variable kind of linear expressions: totally ordered, convertible to and from levels.
template <class V>
concept VariableLike = std::totally_ordered<V> && requires(const V& v, Lv l) {
    { toLv(v) } -> std::same_as<Lv>;
    { V::fromLv(l) } -> std::same_as<V>;
};

template <class V>
concept TensorVariableLike = VariableLike<V> && requires(const V& v) {
    { toTensorVar(v) } -> std::same_as<TensorVariable>;
};

// ---- Debug forms ---------------------------------------------------------------------------------

namespace detail {
std::string showQueryVariable(const char* prefix, Lv level, int prec);
}

// "UserVariable (Lv {unLv = 3})", parenthesised at precedence 11 or more. Element variables have
// no debug form.
template <QueryVariableKind K>
    requires(K != QueryVariableKind::NetworkIOElement)
std::string show(QueryVariable<K> v, int prec = 0) {
    constexpr const char* prefix = K == QueryVariableKind::User        ? "UserVariable"
                                   : K == QueryVariableKind::NetworkIO ? "NetworkIOVariable"
                                                                       : "TensorVariable";
    return detail::showQueryVariable(prefix, v.level, prec);
}

// ---- Enumeration of tensor variables ---------------------------------------------------------------

inline TensorVariable succ(TensorVariable v) { return TensorVariable(v.level.succ()); }
inline TensorVariable pred(TensorVariable v) { return TensorVariable(v.level.pred()); }
inline TensorVariable tensorVariableFromInt(std::int64_t n) { return TensorVariable(Lv(n)); }
inline std::int64_t tensorVariableToInt(TensorVariable v) { return v.level.unLv; }
// first, first + 1, ..., last; empty when last is below first.
std::vector<TensorVariable> enumFromTo(TensorVariable first, TensorVariable last);

// ---- JSON ------------------------------------------------------------------------------------------

// The variable's number as a JSON integer.
template <QueryVariableKind K>
platform::Json variableToJson(QueryVariable<K> v) {
    return platform::Json::integer(v.level.unLv);
}

// A JSON number whose value is a whole number within the signed 64-bit range ("2.0" reads as 2).
template <VariableLike V>
V variableFromJson(const platform::JsonCursor& cursor) {
    return V::fromLv(Lv(cursor.asInt64()));
}

// ---- Numbers in query files ------------------------------------------------------------------------

// The nearest double of the rational (ties to even) in fixed notation with its shortest digits:
// 1/3 is 0.3333333333333333, -2 is -2.0, 10^7 is 10000000.0, 10^-7 is 0.0000001. Beyond the range of
// doubles: Infinity after the sign. Nearer to zero than the smallest double: 0.0.
platform::Doc prettyRationalAsFloat(const mpq_class& r);
std::string prettyRationalAsFloatText(const mpq_class& r);

// ---- Assignments of the user's variables -----------------------------------------------------------

// The user's variables by name with their values, in a significant order.
struct UserVariableAssignment {
    std::vector<std::pair<std::string, syntax::Tensor<mpq_class>>> assignments;
};

// One "(name, value)" per line, in order; nothing for an empty assignment.
platform::Doc pretty(const UserVariableAssignment& assignment);
// The bracketed list of the printed assignments, aligned at the current column.
platform::Doc pretty(const std::vector<UserVariableAssignment>& assignments);

// An array of [name, tensor] pairs.
platform::Json toJson(const UserVariableAssignment& assignment);
UserVariableAssignment userVariableAssignmentFromJson(const platform::JsonCursor& cursor);

}  // namespace quorlan

template <>
struct std::hash<quorlan::TensorVariable> {
    std::size_t operator()(quorlan::TensorVariable v) const noexcept {
        return std::hash<std::int64_t>{}(v.level.unLv);
    }
};
