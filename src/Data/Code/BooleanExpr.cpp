/*
 * Does the JSON work of the boolean structures that does not depend on the atom type, so the
 * header's templates keep only the recursion and the calls to the atom reader or writer. A tagged
 * value is read by matching its tag, then fetching its contents; a wrapper object goes straight to
 * its member array. Failures are raised on the cursor nearest the offending value, and the code
 * after each check relies on `fail` not returning.
 */
#include "Data/Code/BooleanExpr.hpp"

namespace quorlan::detail {

// A null constructor leaves out the parentheses, for failures met before the tag is known;
// "MaybeTrivial" with "Trivial" ends in "MaybeTrivial(Trivial) failed, ".
std::string booleanContext(const char* type, const char* constructor) {
    std::string out = "parsing Quorlan.Data.Code.BooleanExpr.";
    out += type;
    if (constructor != nullptr) {
        out += '(';
        out += constructor;
        out += ')';
    }
    return out + " failed, ";
}

namespace {
void expectObject(const platform::JsonCursor& cursor, const std::string& context) {
    if (cursor.kind() != platform::JsonKind::Object) {
        cursor.fail(context + "expected Object, but encountered " + std::string(platform::jsonKindName(cursor.kind())));
    }
}
}  // namespace

// The result is a position in `tags`; `booleanExprFromJson` casts it to `Kind` and indexes its
// contexts with it, so the caller's order must match the enum.
std::size_t expectTag(const platform::JsonCursor& cursor, const std::string& context,
                      std::initializer_list<const char*> tags) {
    expectObject(cursor, context);
    const platform::Json* tag = cursor.value().find("tag");
    if (tag == nullptr) cursor.fail(context + "key \"tag\" not found");
    if (tag->kind() != platform::JsonKind::String) {
        cursor.field("tag").fail(context + "expected String, but encountered " +
                                 std::string(platform::jsonKindName(tag->kind())));
    }
    std::size_t index = 0;
    std::string expected;
    // Rejected names accumulate as the search goes, so the list is complete exactly when nothing
    // matched.
    for (const char* name : tags) {
        if (tag->asString() == name) return index;
        if (index > 0) expected += ", ";
        expected += platform::jsonStringLiteral(name);
        ++index;
    }
    cursor.field("tag").fail(context + "expected tag field to be one of [" + expected + "], but found tag " +
                             platform::jsonStringLiteral(tag->asString()));
}

platform::JsonCursor contentsOf(const platform::JsonCursor& cursor, const std::string& context) {
    if (cursor.value().find("contents") == nullptr) cursor.fail(context + "key \"contents\" not found");
    return cursor.field("contents");
}

std::vector<platform::JsonCursor> wrapperMembers(const platform::JsonCursor& cursor, const char* type, const char* key) {
    // Type and constructor share one name here, giving "ConjunctAll(ConjunctAll)".
    const std::string context = booleanContext(type, type);
    expectObject(cursor, context);
    if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    const platform::JsonCursor list = cursor.field(key);
    if (list.kind() != platform::JsonKind::Array) {
        list.fail(context + "expected Array, but encountered " + std::string(platform::jsonKindName(list.kind())));
    }
    std::vector<platform::JsonCursor> items = list.elements();
    // `NonEmpty::fromVector` treats an empty sequence as a developer error, so bad input has to be
    // stopped here as a parse failure.
    if (items.empty()) list.fail(context + "expected a non-empty list, but encountered an empty array");
    return items;
}

bool trivialContents(const platform::JsonCursor& cursor, const std::string& context) {
    if (cursor.kind() != platform::JsonKind::Boolean) {
        cursor.fail(context + "expected Bool, but encountered " + std::string(platform::jsonKindName(cursor.kind())));
    }
    return cursor.value().asBoolean();
}

platform::Json tagged(const char* tag, platform::Json contents) {
    return platform::Json::object({{"tag", platform::Json::string(tag)}, {"contents", std::move(contents)}});
}

}  // namespace quorlan::detail
