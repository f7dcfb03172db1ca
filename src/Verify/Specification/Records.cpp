/*
 * Converts the cache index to and from JSON and supplies the checked steps for reading a property
 * tree. Decoding goes from the outside in: a value's kind and keys are checked before its fields
 * are taken, and a mismatch is reported through the cursor at the value concerned. The tag decoder
 * comes first for a property node, since its answer tells the caller which of the two contents
 * readers fits. Writer and reader must agree on key names, tags and format names, so a change to
 * one needs the same change in the other.
 */
#include "Verify/Specification/Records.hpp"

namespace quorlan {

// Names come out in the iteration order of the store's mapping.
std::vector<std::string> getQueryVariables(const VariableStore& store) {
    std::vector<std::string> names;
    names.reserve(store.queryVariableMapping.size());
    for (const auto& [name, variable] : store.queryVariableMapping) names.push_back(name);
    return names;
}

using platform::Json;
using platform::JsonCursor;
using platform::JsonKind;

namespace {

const std::string multiPropertyContext = "parsing Quorlan.Verify.Specification.MultiProperty failed, ";
const std::string indexContext =
    "parsing Quorlan.Verify.Specification.SpecificationCacheIndex(SpecificationCacheIndex) failed, ";

std::string kindName(const JsonCursor& cursor) { return std::string(platform::jsonKindName(cursor.kind())); }

void expectKind(const JsonCursor& cursor, JsonKind kind, const std::string& context) {
    if (cursor.kind() != kind) {
        cursor.fail(context + "expected " + std::string(platform::jsonKindName(kind)) + ", but encountered " +
                    kindName(cursor));
    }
}

// Keys are looked up in the order given, so the first one absent is the one reported. Keys outside
// the list are accepted without complaint.
void expectKeys(const JsonCursor& cursor, std::initializer_list<const char*> keys, const std::string& context) {
    expectKind(cursor, JsonKind::Object, context);
    for (const char* key : keys) {
        if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    }
}

// The exact length check is what lets callers index the items directly.
std::vector<JsonCursor> arrayOfLength(const JsonCursor& cursor, std::size_t length, const std::string& context) {
    expectKind(cursor, JsonKind::Array, context);
    std::vector<JsonCursor> items = cursor.elements();
    if (items.size() != length) {
        cursor.fail(context + "expected Array of length " + std::to_string(length) + ", but encountered Array of length " +
                    std::to_string(items.size()));
    }
    return items;
}

}  // namespace

Json toJson(const EmptyPayload&) { return Json::array({}); }

// Accepts whatever value stands in the payload's place, not just the empty array that `toJson`
// writes.
EmptyPayload decodeEmptyPayload(const JsonCursor&) { return EmptyPayload{}; }

namespace detail {

// True for a single property, false for a multi property. It also establishes that "contents"
// exists, which the two contents readers below don't check with a message of their own.
bool decodeMultiPropertyTag(const JsonCursor& cursor) {
    expectKeys(cursor, {"tag", "contents"}, multiPropertyContext);
    const JsonCursor tag = cursor.field("tag");
    expectKind(tag, JsonKind::String, multiPropertyContext);
    if (tag.asString() == "SingleProperty") return true;
    if (tag.asString() == "MultiProperty") return false;
    tag.fail(multiPropertyContext + "expected tag field to be one of [\"SingleProperty\", \"MultiProperty\"], but found tag " +
             platform::jsonStringLiteral(tag.asString()));
}

std::pair<JsonCursor, JsonCursor> singlePropertyContents(const JsonCursor& cursor) {
    std::vector<JsonCursor> items = arrayOfLength(cursor.field("contents"), 2, multiPropertyContext);
    return {items[0], items[1]};
}

std::vector<JsonCursor> multiPropertyContents(const JsonCursor& cursor) {
    const JsonCursor contents = cursor.field("contents");
    expectKind(contents, JsonKind::Array, multiPropertyContext);
    return contents.elements();
}

// An element is a [name, property] pair. The context is empty, so a three-item array gives
// "expected Array of length 2, but encountered Array of length 3" with no prefix.
std::pair<std::string, JsonCursor> namedPropertyElement(const JsonCursor& cursor) {
    std::vector<JsonCursor> items = arrayOfLength(cursor, 2, "");
    expectKind(items[0], JsonKind::String, "");
    return {items[0].asString(), items[1]};
}

}  // namespace detail

Json toJson(const SpecificationCacheIndex& index) {
    auto writePayload = [](const EmptyPayload& p) { return toJson(p); };
    std::vector<Json::Member> members{{"resourcesIntegrityInfo", toJson(index.resourcesIntegrityInfo)},
                                      {"properties", namedPropertiesToJson<EmptyPayload>(writePayload, index.properties)}};
    // The key is left out when no format is recorded, and the decoder accepts its absence.
    if (index.queryFormat) members.emplace_back("queryFormat", Json::string(show(*index.queryFormat)));
    return Json::object(std::move(members));
}

SpecificationCacheIndex decodeSpecificationCacheIndex(const JsonCursor& cursor) {
    expectKeys(cursor, {"resourcesIntegrityInfo", "properties"}, indexContext);
    SpecificationCacheIndex out;
    out.resourcesIntegrityInfo = decodeResourcesIntegrityInfo(cursor.field("resourcesIntegrityInfo"));
    const JsonCursor properties = cursor.field("properties");
    expectKind(properties, JsonKind::Array, indexContext);
    out.properties = namedPropertiesFromJson<EmptyPayload>(decodeEmptyPayload, properties);
    if (const std::optional<JsonCursor> format = cursor.optionalField("queryFormat")) {
        format->expect(JsonKind::String);
        // Matches the exact text of `show`, so renaming a format there makes indexes already
        // written with the old name fail to decode.
        for (QueryFormatID id : allQueryFormatIDs()) {
            if (show(id) == format->asString()) out.queryFormat = id;
        }
        // Still empty after the loop means that no known format has this name; an unknown name
        // fails instead of passing as "none recorded".
        if (!out.queryFormat) format->fail(indexContext + "unknown query format");
    }
    return out;
}

}  // namespace quorlan
