/*
 * Turns property and query addresses into printed text, debug text, JSON and file names, and
 * converts and prints the relations of query assertions. A query address is a property address
 * with a number, so its JSON functions hand the first part to those of the property. The decoder
 * refuses a property name that cannot stand as one path component, because the file-name functions
 * further down join the name to a folder as it is. Decoding stops through the cursor's fail, and
 * no call leaves state behind for the next.
 */
#include "Verify/Core.hpp"

#include "Data/AssertionRelation.hpp"
#include "Platform/Json.hpp"
#include "Prelude/Misc.hpp"
#include "Syntax/Enums.hpp"
#include "Syntax/Pretty.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

// Without indices the result is the bare name. Two addresses that differ only in propertyID print
// alike, so the text cannot serve as a unique key.
std::string prettyPropertyAddress(const PropertyAddress& address) {
    std::string out = address.propertyName;
    for (std::int64_t index : address.propertyIndices) {
        out += '!';
        out += std::to_string(index);
    }
    return out;
}

platform::Doc pretty(const PropertyAddress& address) {
    return platform::text(prettyPropertyAddress(address));
}

namespace {

// Escapes only the double quote and the backslash, so a"b becomes "a\"b"; other bytes, UTF-8
// sequences included, pass through unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace

std::string show(const PropertyAddress& address) {
    std::string indices = "[";
    // The comma goes before each element but the first, so no indices give [] and the indices 0
    // and 1 give [0,1].
    for (std::size_t i = 0; i < address.propertyIndices.size(); ++i) {
        if (i > 0) indices += ',';
        indices += std::to_string(address.propertyIndices[i]);
    }
    indices += ']';
    return "PropertyAddress {propertyID = " + std::to_string(address.propertyID) +
           ", propertyName = " + quoted(address.propertyName) + ", propertyIndices = " + indices +
           "}";
}

namespace {

// Prefix of the failures that the property decoder raises itself, so that a message names the
// record being read.
const std::string addressContext = "parsing Quorlan.Verify.Core.PropertyAddress(PropertyAddress) failed, ";

// A name that stays one file-name component: not empty, not "." or "..", no "/" and no NUL.
bool isSafeFileNameComponent(const std::string& name) {
    // The two dot names denote folders, not files. The NUL test below matters because a
    // std::string can hold one, while a C path would end there.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

// The three keys are written even when there are no indices, since decodePropertyAddress demands
// each of them.
platform::Json toJson(const PropertyAddress& address) {
    using platform::Json;
    std::vector<Json> indices;
    indices.reserve(address.propertyIndices.size());
    for (std::int64_t i : address.propertyIndices) indices.push_back(Json::integer(i));
    return Json::object({{"propertyID", Json::integer(address.propertyID)},
                         {"propertyName", Json::string(address.propertyName)},
                         {"propertyIndices", Json::array(std::move(indices))}});
}

// Checks the shape of the whole record before reading a field, so that a wrong kind or a missing
// key is reported with the record's context.
PropertyAddress decodePropertyAddress(const platform::JsonCursor& cursor) {
    if (cursor.kind() != platform::JsonKind::Object) {
        cursor.fail(addressContext + "expected Object, but encountered " +
                    std::string(platform::jsonKindName(cursor.kind())));
    }
    // Keys are tried in this order, so when several are missing the failure names the first.
    // Further keys in the object are not looked at.
    for (const char* key : {"propertyID", "propertyName", "propertyIndices"}) {
        if (cursor.value().find(key) == nullptr) cursor.fail(addressContext + "key \"" + key + "\" not found");
    }
    PropertyAddress out;
    out.propertyID = cursor.field("propertyID").asInt64();
    const platform::JsonCursor name = cursor.field("propertyName");
    out.propertyName = name.asString();
    // The check is made while decoding, before the address can reach calculateQueryFileName. It
    // fails on the cursor of the name, not on that of the record.
    if (!isSafeFileNameComponent(out.propertyName)) {
        name.fail(addressContext + "the property name " + platform::jsonStringLiteral(out.propertyName) +
                  " cannot name a file");
    }
    for (const platform::JsonCursor& index : cursor.field("propertyIndices").elements()) {
        out.propertyIndices.push_back(index.asInt64());
    }
    return out;
}

platform::Json toJson(const QueryAddress& address) {
    return platform::Json::array({toJson(address.first), platform::Json::integer(address.second)});
}

QueryAddress decodeQueryAddress(const platform::JsonCursor& cursor) {
    std::vector<platform::JsonCursor> parts = cursor.elements();
    // The length must be settled before parts[0] and parts[1] are used; a shorter array would be
    // indexed past its end.
    if (parts.size() != 2) {
        cursor.fail("expected a pair of 2 elements, but encountered an array of length " + std::to_string(parts.size()));
    }
    PropertyAddress property = decodePropertyAddress(parts[0]);
    return {std::move(property), parts[1].asInt64()};
}

// Yields only EqRel, LeRel and LtRel; the two "greater" relations come from flipQueryRel. The
// switch has no default, which lets a compiler warn about an enumerator without a case.
QueryRelation relationToQueryRelation(Relation relation) {
    switch (relation) {
        case Relation::OEq: return QueryRelation::EqRel;
        case Relation::OLe: return QueryRelation::LeRel;
        case Relation::OLt: return QueryRelation::LtRel;
    }
    return QueryRelation::EqRel;
}

// Exchanging sides is not negation: x <= 3 becomes 3 >= x, so LeRel maps to GeRel and not to
// GtRel. Strictness is kept, and equality maps to itself.
QueryRelation flipQueryRel(QueryRelation relation) {
    switch (relation) {
        case QueryRelation::EqRel: return QueryRelation::EqRel;
        case QueryRelation::LeRel: return QueryRelation::GeRel;
        case QueryRelation::LtRel: return QueryRelation::GtRel;
        case QueryRelation::GeRel: return QueryRelation::LeRel;
        case QueryRelation::GtRel: return QueryRelation::LtRel;
    }
    return relation;
}

// Borrows the spelling from the comparison operators of the syntax, so a query relation and a
// source operator print the same.
platform::Doc pretty(QueryRelation relation) {
    using syntax::ComparisonOp;
    switch (relation) {
        case QueryRelation::EqRel: return syntax::prettyComparisonOp(ComparisonOp::Eq);
        case QueryRelation::LeRel: return syntax::prettyComparisonOp(ComparisonOp::Le);
        case QueryRelation::LtRel: return syntax::prettyComparisonOp(ComparisonOp::Lt);
        case QueryRelation::GeRel: return syntax::prettyComparisonOp(ComparisonOp::Ge);
        case QueryRelation::GtRel: return syntax::prettyComparisonOp(ComparisonOp::Gt);
    }
    return platform::empty();
}

std::string show(QueryRelation relation) {
    switch (relation) {
        case QueryRelation::EqRel: return "EqRel";
        case QueryRelation::LeRel: return "LeRel";
        case QueryRelation::LtRel: return "LtRel";
        case QueryRelation::GeRel: return "GeRel";
        case QueryRelation::GtRel: return "GtRel";
    }
    return "";
}

platform::Doc createNetworkVarName(const std::string& networkName, std::int64_t application, InputOrOutput side) {
    // The position in the table is the digit itself, so the order of the entries must stay 0 to 9.
    static const char* const subscripts[] = {"\u2080", "\u2081", "\u2082", "\u2083", "\u2084",
                                             "\u2085", "\u2086", "\u2087", "\u2088", "\u2089"};
    std::string out = networkName;
    // Works digit by digit on the decimal text: application 12 of f on the input side gives
    // f₁₂[input]. A character that is not a digit, such as a minus sign, is copied as it is.
    for (char c : std::to_string(application)) {
        if (c >= '0' && c <= '9') {
            out += subscripts[c - '0'];
        } else {
            out += c;
        }
    }
    out += '[';
    out += platform::layoutAsText(pretty(side));
    out += ']';
    return platform::text(out);
}

// calculateQueryFileName puts the same two parts together itself, so a change to the prefix must
// be made in both places.
std::string calculatePropertyFilePrefix(const PropertyAddress& address) {
    std::string out = address.propertyName;
    out += syntax::showTensorIndices(address.propertyIndices);
    return out;
}

// The property name is joined unchanged and must already be a single path component;
// decodePropertyAddress ensures this for addresses read from JSON.
std::string calculateQueryFileName(const std::string& folder, const std::string& propertyName,
                                   const std::vector<std::int64_t>& indices, std::int64_t queryNumber) {
    std::string out = folder;
    // The folders out and out/ lead to the same path. An empty folder gets no slash, which would
    // otherwise turn a relative path into one from the root.
    if (!out.empty() && out.back() != '/') out += '/';
    out += propertyName;
    out += syntax::showTensorIndices(indices);
    out += "-query";
    out += std::to_string(queryNumber);
    out += ".txt";
    return out;
}

// Leaves out propertyID, so two properties with the same name, indices and query number share one
// path.
std::string calculateQueryFileName(const std::string& folder, const QueryAddress& address) {
    return calculateQueryFileName(folder, address.first.propertyName, address.first.propertyIndices, address.second);
}

}  // namespace quorlan
