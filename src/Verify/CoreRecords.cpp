/*
 * Prints the meta-network records and converts them to and from JSON. Each layer hands its nested
 * value to the next: a meta-network to its entries, an entry to its context record, and that
 * record to the functions of the network type. Both record decoders call expectRecord before they
 * read a field, so a failure there names the innermost record whose shape is wrong. The tag
 * decoder at the end serves the query result template in the header.
 */
#include "Verify/CoreRecords.hpp"

namespace quorlan {

namespace {

// The type name appears twice: NetworkContextInfo gives "parsing
// Quorlan.Verify.Core.NetworkContextInfo(NetworkContextInfo) failed, ".
std::string recordContext(const char* type) {
    std::string out = "parsing Quorlan.Verify.Core.";
    out += type;
    out += '(';
    out += type;
    out += ") failed, ";
    return out;
}

// Tests only that the keys are present; the kinds of their values are left to the field readers.
// The first missing key in list order is the one reported, and extra keys are ignored.
void expectRecord(const platform::JsonCursor& cursor, const char* type, std::initializer_list<const char*> keys) {
    const std::string context = recordContext(type);
    if (cursor.kind() != platform::JsonKind::Object) {
        cursor.fail(context + "expected Object, but encountered " + std::string(platform::jsonKindName(cursor.kind())));
    }
    for (const char* key : keys) {
        if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    }
}

// Haskell's string literal form, as the debug forms of records show texts.
std::string quoted(const std::string& text) {
    std::string out(1, '"');
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Precedence 11 is that of a function argument in Haskell's show, where a record needs
// parentheses; at 10 or below the text is returned unchanged.
std::string inParentheses(const std::string& text, int prec) {
    if (prec < 11) return text;
    std::string out(1, '(');
    out += text;
    out += ')';
    return out;
}

}  // namespace

platform::Doc pretty(const MetaNetworkEntry& entry) {
    // The group encloses only the line break, not the network type after it.
    return platform::text(entry.metaNetworkEntryName) + platform::text(":") + platform::group(platform::line()) +
           pretty(entry.metaNetworkEntryInfo.networkType);
}

platform::Doc pretty(const MetaNetwork& entries) {
    std::vector<platform::Doc> docs;
    docs.reserve(entries.size());
    for (const MetaNetworkEntry& e : entries) docs.push_back(pretty(e));
    return platform::list(docs);
}

std::string show(const NetworkContextInfo& info, int prec) {
    std::string out = "NetworkContextInfo {networkFilepath = ";
    out += quoted(info.networkFilepath);
    out += ", networkType = ";
    out += show(info.networkType);
    out += '}';
    return inParentheses(out, prec);
}

std::string show(const MetaNetworkEntry& entry, int prec) {
    std::string out = "MetaNetworkEntry {metaNetworkEntryName = ";
    out += quoted(entry.metaNetworkEntryName);
    out += ", metaNetworkEntryInfo = ";
    // Uses the default precedence 0, because a record inside a field stands without parentheses.
    out += show(entry.metaNetworkEntryInfo);
    out += '}';
    return inParentheses(out, prec);
}

platform::Json toJson(const NetworkContextInfo& info) {
    return platform::Json::object(
        {{"networkFilepath", platform::Json::string(info.networkFilepath)}, {"networkType", toJson(info.networkType)}});
}

NetworkContextInfo decodeNetworkContextInfo(const platform::JsonCursor& cursor) {
    expectRecord(cursor, "NetworkContextInfo", {"networkFilepath", "networkType"});
    NetworkContextInfo out;
    out.networkFilepath = cursor.field("networkFilepath").asString();
    out.networkType = decodeNetworkType(cursor.field("networkType"));
    return out;
}

platform::Json toJson(const MetaNetworkEntry& entry) {
    return platform::Json::object({{"metaNetworkEntryName", platform::Json::string(entry.metaNetworkEntryName)},
                                   {"metaNetworkEntryInfo", toJson(entry.metaNetworkEntryInfo)}});
}

// The entry's own keys are checked first; the nested record is then checked by its own decoder
// under its own context.
MetaNetworkEntry decodeMetaNetworkEntry(const platform::JsonCursor& cursor) {
    expectRecord(cursor, "MetaNetworkEntry", {"metaNetworkEntryName", "metaNetworkEntryInfo"});
    MetaNetworkEntry out;
    out.metaNetworkEntryName = cursor.field("metaNetworkEntryName").asString();
    out.metaNetworkEntryInfo = decodeNetworkContextInfo(cursor.field("metaNetworkEntryInfo"));
    return out;
}

platform::Json toJson(const MetaNetwork& entries) {
    std::vector<platform::Json> items;
    items.reserve(entries.size());
    for (const MetaNetworkEntry& e : entries) items.push_back(toJson(e));
    return platform::Json::array(std::move(items));
}

// Keeps the order and any duplicates of the array, so an entry's position survives a round trip
// through toJson. An empty array gives an empty meta-network.
MetaNetwork decodeMetaNetwork(const platform::JsonCursor& cursor) {
    MetaNetwork out;
    for (const platform::JsonCursor& item : cursor.elements()) out.push_back(decodeMetaNetworkEntry(item));
    return out;
}

namespace detail {
// Decides whether queryResultFromJson goes on to read "contents": for "UnSAT" it does not. The
// comparison is exact, including case.
bool decodeQueryResultTag(const platform::JsonCursor& cursor) {
    const std::string& tag = cursor.field("tag").asString();
    if (tag == "SAT") return true;
    if (tag == "UnSAT") return false;
    // No return follows, so this relies on fail not returning.
    cursor.field("tag").fail("expected tag field to be one of [\"SAT\", \"UnSAT\"], but found tag " +
                             platform::jsonStringLiteral(tag));
}
}  // namespace detail

}  // namespace quorlan
