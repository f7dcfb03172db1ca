#pragma once
// The query records that need the network types or the JSON layer, kept out of "Verify/Core.hpp",
// which the warnings include: meta-network entries, the JSON form of the network context record,
// and the JSON form of query results.

#include <string>
#include <vector>

#include "Compile/Resource/NetworkType.hpp"
#include "Platform/Json.hpp"
#include "Verify/Core.hpp"

namespace quorlan {

// One network application of a query: the applied network's declared name and its context.
// Ordered by name, then context.
struct MetaNetworkEntry {
    std::string metaNetworkEntryName;
    NetworkContextInfo metaNetworkEntryInfo;

    friend auto operator<=>(const MetaNetworkEntry&, const MetaNetworkEntry&) = default;
    friend bool operator==(const MetaNetworkEntry&, const MetaNetworkEntry&) = default;
};

using MetaNetwork = std::vector<MetaNetworkEntry>;

// "name:", a soft line break, then the network type.
platform::Doc pretty(const MetaNetworkEntry& entry);
platform::Doc pretty(const MetaNetwork& entries);
// Record syntax, parenthesised at precedence 11 or more.
std::string show(const NetworkContextInfo& info, int prec = 0);
std::string show(const MetaNetworkEntry& entry, int prec = 0);

// {"networkFilepath": path, "networkType": type}; {"metaNetworkEntryName": name,
// "metaNetworkEntryInfo": info}. Reading fails, with the record's "parsing Quorlan.Verify.Core.<T>(<T>)
// failed, " context, on a value that is not such an object.
platform::Json toJson(const NetworkContextInfo& info);
NetworkContextInfo decodeNetworkContextInfo(const platform::JsonCursor& cursor);
platform::Json toJson(const MetaNetworkEntry& entry);
MetaNetworkEntry decodeMetaNetworkEntry(const platform::JsonCursor& cursor);
platform::Json toJson(const MetaNetwork& entries);
MetaNetwork decodeMetaNetwork(const platform::JsonCursor& cursor);

namespace detail {
// The tag of a query result: true for "SAT", false for "UnSAT"; anything else fails naming both.
bool decodeQueryResultTag(const platform::JsonCursor& cursor);
}  // namespace detail

// {"tag": "SAT", "contents": witness or null} or {"tag": "UnSAT"}. A "SAT" object without
// "contents" is refused: the writer always writes the key.
template <class W, class Write>
platform::Json queryResultToJson(Write&& writeWitness, const QueryResult<W>& r) {
    using platform::Json;
    if (!r.sat) return Json::object({{"tag", Json::string("UnSAT")}});
    return Json::object({{"tag", Json::string("SAT")}, {"contents", r.witness ? writeWitness(*r.witness) : Json()}});
}

template <class W, class Read>
QueryResult<W> queryResultFromJson(Read&& readWitness, const platform::JsonCursor& cursor) {
    if (!detail::decodeQueryResultTag(cursor)) return QueryResult<W>::UnSAT();
    const platform::JsonCursor contents = cursor.field("contents");
    if (contents.kind() == platform::JsonKind::Null) return QueryResult<W>::SAT(std::nullopt);
    return QueryResult<W>::SAT(readWitness(contents));
}

}  // namespace quorlan
