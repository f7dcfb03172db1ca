#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::platform {
class Json;
class JsonCursor;
}  // namespace quorlan::platform

namespace quorlan {

// The relation of a normalised assertion (defined with the assertions) and the side of a network
// (defined in the Prelude); declared here so that this header stays light.
enum class Relation;
enum class InputOrOutput;

// Names one property, or one element of a tensor of properties. Ordered by identifier, then
// name (by UTF-8 bytes, which is code-point order), then indices.
struct PropertyAddress {
    std::int64_t propertyID = 0;
    std::string propertyName;
    std::vector<std::int64_t> propertyIndices;

    friend bool operator==(const PropertyAddress&, const PropertyAddress&) = default;
    friend std::strong_ordering operator<=>(const PropertyAddress&, const PropertyAddress&) = default;
};

// A query: the property it belongs to and its number within that property.
using QueryAddress = std::pair<PropertyAddress, std::int64_t>;

// The printed form: the name, then "!" and each index in decimal (p!0!1). The identifier is not
// printed.
platform::Doc pretty(const PropertyAddress& address);
std::string prettyPropertyAddress(const PropertyAddress& address);

// The debug form: PropertyAddress {propertyID = 1, propertyName = "p", propertyIndices = [0,1]}.
std::string show(const PropertyAddress& address);

// {"propertyID": n, "propertyName": s, "propertyIndices": [...]}. Reading fails, with the context
// "parsing Quorlan.Verify.Core.PropertyAddress(PropertyAddress) failed, ", on anything else, and on a
// name that could leave a folder when it becomes part of a file name: empty, "." or "..", or holding
// "/" or NUL.
platform::Json toJson(const PropertyAddress& address);
PropertyAddress decodePropertyAddress(const platform::JsonCursor& cursor);

// [address, query number].
platform::Json toJson(const QueryAddress& address);
QueryAddress decodeQueryAddress(const platform::JsonCursor& cursor);

// ---- Query relations -----------------------------------------------------------------------------

// The relation of a query assertion's left-hand side to its right-hand side. Ordered as declared.
enum class QueryRelation { EqRel, LeRel, LtRel, GeRel, GtRel };

// OEq, OLe, OLt to EqRel, LeRel, LtRel.
QueryRelation relationToQueryRelation(Relation relation);
// The relation after the two sides are exchanged; an involution.
QueryRelation flipQueryRel(QueryRelation relation);
// As the comparison operators print: "==", "<=", "<", ">=", ">".
platform::Doc pretty(QueryRelation relation);
// The constructor name.
std::string show(QueryRelation relation);

// ---- Query results -------------------------------------------------------------------------------

// The answer to one query: satisfiable with an optional witness, or unsatisfiable.
template <class W>
struct QueryResult {
    bool sat = false;
    std::optional<W> witness;  // only for SAT

    static QueryResult SAT(std::optional<W> w) { return QueryResult{true, std::move(w)}; }
    static QueryResult UnSAT() { return QueryResult{false, std::nullopt}; }
};

// f applied to the witness; the constructor is kept.
template <class W, class F>
auto mapQueryResult(F&& f, const QueryResult<W>& r) {
    using R = std::decay_t<decltype(f(*r.witness))>;
    if (!r.sat) return QueryResult<R>::UnSAT();
    if (!r.witness) return QueryResult<R>::SAT(std::nullopt);
    return QueryResult<R>::SAT(f(*r.witness));
}

// "UNSAT", or "SAT: " followed by the witness's printed form (nothing without one).
template <class W, class P>
platform::Doc prettyQueryResult(P&& printWitness, const QueryResult<W>& r) {
    if (!r.sat) return platform::text("UNSAT");
    platform::Doc out = platform::text("SAT: ");
    if (r.witness) out += printWitness(*r.witness);
    return out;
}

// The debug form: "UnSAT", "SAT Nothing", or "SAT (Just <witness>)" with the witness's debug form
// at argument precedence; parenthesised at precedence 11 or more unless it is "UnSAT".
template <class W, class S>
std::string showQueryResult(S&& showWitness, const QueryResult<W>& r, int prec = 0) {
    if (!r.sat) return "UnSAT";
    std::string out = "SAT ";
    if (r.witness) {
        out += "(Just ";
        out += showWitness(*r.witness, 11);
        out += ')';
    } else {
        out += "Nothing";
    }
    if (prec < 11) return out;
    std::string wrapped(1, '(');
    wrapped += out;
    wrapped += ')';
    return wrapped;
}

// ---- Names ---------------------------------------------------------------------------------------

// The display name of a network application's input or output: the name, the application index in
// subscript digits, and "[input]" or "[output]", as in f₀[input].
platform::Doc createNetworkVarName(const std::string& networkName, std::int64_t application, InputOrOutput side);

// The property name followed by the text of its indices, if any.
std::string calculatePropertyFilePrefix(const PropertyAddress& address);

// The path of a query's file in the folder: the property prefix, "-query", the number and ".txt",
// joined to the folder with "/" (nothing for an empty folder, no second "/" after one).
std::string calculateQueryFileName(const std::string& folder, const QueryAddress& address);
std::string calculateQueryFileName(const std::string& folder, const std::string& propertyName,
                                   const std::vector<std::int64_t>& indices, std::int64_t queryNumber);

}  // namespace quorlan
