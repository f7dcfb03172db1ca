/*
 * Decides constant assertions by the signs of their elements, maps relations to comparison
 * operators, and reads and writes inequalities and bounds as JSON. Printing takes one path, from
 * inequality to relation to comparison operator. The JSON tags come from `show`, so it and the
 * reader must change together.
 */
#include "Data/AssertionRelation.hpp"

#include "Platform/Exceptions.hpp"
#include "Syntax/Pretty.hpp"

namespace quorlan {

syntax::ComparisonOp relationToComparisonOp(Relation relation) {
    switch (relation) {
        case Relation::OEq: return syntax::ComparisonOp::Eq;
        case Relation::OLe: return syntax::ComparisonOp::Le;
        case Relation::OLt: return syntax::ComparisonOp::Lt;
    }
    return syntax::ComparisonOp::Eq;
}

Relation inequalityToRelation(InequalityRelation relation) {
    return relation == InequalityRelation::Strict ? Relation::OLt : Relation::OLe;
}

namespace detail {
// The location is passed down from `comparisonToAssertion`, so the error points at that function's
// caller rather than here.
void cannotConvertNe(std::source_location location) {
    platform::developerError(platform::text("Cannot convert `Ne` to assertion"), location);
}
}  // namespace detail

bool checkTriviality(Relation relation, const RationalTensor& constant) {
    for (std::int64_t i = 0; i < constant.storedCount(); ++i) {
        const int sign = sgn(constant.stored(i));
        // For stored elements -1 and 0, `OLe` holds on both, `OLt` fails at the 0 and `OEq` fails
        // at the -1.
        const bool holds = relation == Relation::OEq ? sign == 0 : relation == Relation::OLe ? sign <= 0 : sign < 0;
        if (!holds) return false;
    }
    return true;
}

platform::Doc pretty(Relation relation) { return syntax::prettyComparisonOp(relationToComparisonOp(relation)); }

platform::Doc pretty(InequalityRelation relation) { return pretty(inequalityToRelation(relation)); }

std::string show(InequalityRelation relation) {
    return relation == InequalityRelation::Strict ? "Strict" : "NonStrict";
}

platform::Json toJson(InequalityRelation relation) { return platform::Json::string(show(relation)); }

InequalityRelation inequalityRelationFromJson(const platform::JsonCursor& cursor) {
    const std::string context = "parsing Quorlan.Data.Assertion.InequalityRelation failed, ";
    // The kind is tested first, so that a value of another kind fails with this context before it
    // is read as a string.
    if (cursor.kind() != platform::JsonKind::String) {
        cursor.fail(context + "expected String, but encountered " + std::string(platform::jsonKindName(cursor.kind())));
    }
    const std::string& tag = cursor.asString();
    if (tag == "Strict") return InequalityRelation::Strict;
    if (tag == "NonStrict") return InequalityRelation::NonStrict;
    cursor.fail(context + "expected one of the tags [\"Strict\", \"NonStrict\"], but found tag " +
                platform::jsonStringLiteral(tag));
}

namespace detail {
void expectAssertionRecord(const platform::JsonCursor& cursor, const char* type, std::initializer_list<const char*> keys) {
    // The type name doubles as the constructor name: "Bounds" gives "parsing
    // Quorlan.Data.Assertion.Bounds(Bounds) failed, ".
    const std::string context = "parsing Quorlan.Data.Assertion." + std::string(type) + "(" + type + ") failed, ";
    if (cursor.kind() != platform::JsonKind::Object) {
        cursor.fail(context + "expected Object, but encountered " + std::string(platform::jsonKindName(cursor.kind())));
    }
    for (const char* key : keys) {
        // Keys are looked up in the order given, so an empty object read as "Bounds" reports
        // "lowerBounds". Extra keys are accepted.
        if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    }
}
}  // namespace detail

platform::Json toJson(const TensorBounds& bounds) { return boundsToJson(rationalTensorToJson, bounds); }

TensorBounds tensorBoundsFromJson(const platform::JsonCursor& cursor) {
    return boundsFromJson<RationalTensor>(rationalTensorFromJson, cursor);
}

}  // namespace quorlan
