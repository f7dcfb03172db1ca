/*
 * Turns resource kinds, integrity records and integrity errors into printed documents and JSON,
 * and reads the two record forms back from JSON. The writers nest: the whole-specification record
 * is built from single-file records, and the error form reuses the same array helper. The decoders
 * mirror that nesting and first check that a value is an object with its required members, then
 * read each member through a cursor. A failed check leaves by exception, so a caller gets a
 * complete record or none. The functions keep no state between calls, and the member names in
 * writers and decoders must stay the same.
 */
#include "Resource.hpp"

#include <limits>
#include <optional>

#include "Platform/Json.hpp"
#include "Prelude/Prettyprinter.hpp"

namespace quorlan {

using platform::Doc;
using platform::Json;
using platform::JsonCursor;
using platform::JsonKind;

std::string show(ExternalResource kind) {
    switch (kind) {
        case ExternalResource::Network: return "Network";
        case ExternalResource::Dataset: return "Dataset";
        case ExternalResource::Parameter: return "Parameter";
    }
    // Reached only for a value outside the three enumerators. With no default case in the switch,
    // compilers can warn when a new kind is added but not handled.
    return "";
}

Doc pretty(ExternalResource kind) {
    switch (kind) {
        case ExternalResource::Network: return platform::text("network");
        case ExternalResource::Dataset: return platform::text("dataset");
        case ExternalResource::Parameter: return platform::text("parameter");
    }
    return platform::empty();
}

Doc pretty(const std::vector<ExternalResource>& kinds) {
    std::vector<Doc> docs;
    docs.reserve(kinds.size());
    for (ExternalResource kind : kinds) docs.push_back(pretty(kind));
    return platform::list(docs);
}

// ---- printed forms ----------------------------------------------------------------------------

Doc pretty(const ResourceIntegrityInfo& info) {
    // Plain spaces rather than breakable ones, so a record stays on one line in the explanation
    // below.
    return platform::text(info.name) + platform::space() + platform::text("(") +
           platform::text(info.filePath) + platform::text(")");
}

Doc pretty(const std::vector<ResourceIntegrityInfo>& infos) {
    std::vector<Doc> docs;
    docs.reserve(infos.size());
    for (const ResourceIntegrityInfo& info : infos) docs.push_back(pretty(info));
    return platform::list(docs);
}

namespace {

// A heading, an empty line, the records one per line indented by two, an empty line, the fix.
// Hard line breaks only, so nothing rewraps whatever the page width.
Doc integrityExplanation(const std::string& heading, const std::vector<ResourceIntegrityInfo>& infos,
                         const Doc& fix) {
    // This break only ends the heading line. Each record then starts with its own break, which is
    // what makes the empty line before the first record; likewise, of the two breaks before the
    // fix, one ends the last record and one leaves a line empty.
    Doc doc = platform::text(heading) + platform::hardline();
    for (const ResourceIntegrityInfo& info : infos) {
        doc += platform::hardline() + platform::spaces(2) + pretty(info);
    }
    return doc + platform::hardline() + platform::hardline() + fix;
}

}  // namespace

Doc pretty(const ResourceIntegrityError& error) {
    if (const auto* missing = std::get_if<MissingResources>(&error)) {
        // One missing record gives "location", two or more give "locations"; the word is used
        // twice in the advice.
        std::string location = missing->resources.size() > 1 ? "locations" : "location";
        return integrityExplanation(
            "The following resources cannot not be found:", missing->resources,
            platform::text("To fix this problem, either move the missing files back to the " + location +
                           " above or use Quorlan to re-compile the specification with the new " +
                           location + "."));
    }
    // The variant has two alternatives, so an error that is not MissingResources must hold
    // AlteredResources.
    return integrityExplanation(
        "The following resources have been altered since verification was last run:",
        std::get<AlteredResources>(error).resources,
        platform::text("To fix this problem, use Quorlan to re-verify the specification."));
}

Doc pretty(const Resources& resources) {
    auto plain = [](const std::string& s) { return platform::text(s); };
    // The indent covers only the map, so the headings stay level with the specification line. A
    // heading is printed even when its map is empty.
    auto section = [&](const char* heading, const std::map<std::string, std::string>& map) {
        return platform::text(heading) + platform::hardline() +
               platform::indent(2, prettyMap(plain, plain, map));
    };
    return platform::text("specification:") + platform::space() + platform::text(resources.specification) +
           platform::hardline() + section("networks", resources.networks) + platform::hardline() +
           section("datasets", resources.datasets) + platform::hardline() +
           section("parameters", resources.parameters);
}

// ---- JSON forms -------------------------------------------------------------------------------

Json toJson(const ResourceIntegrityInfo& info) {
    // These names are the ones decodeResourceIntegrityInfo requires. The hash is written as an
    // integer so that its 64 bits come back exactly.
    return Json::object({
        {"name", Json::string(info.name)},
        {"filePath", Json::string(info.filePath)},
        {"fileHash", Json::integer(info.fileHash)},
    });
}

namespace {

Json summariesToJson(const std::vector<ResourceIntegrityInfo>& infos) {
    std::vector<Json> items;
    items.reserve(infos.size());
    for (const ResourceIntegrityInfo& info : infos) items.push_back(toJson(info));
    return Json::array(std::move(items));
}

}  // namespace

Json toJson(const ResourcesIntegrityInfo& info) {
    // Parameters become one object keyed by parameter name, unlike networks and datasets, which
    // are arrays of records that carry their own names.
    std::vector<Json::Member> parameters;
    parameters.reserve(info.parameterSummaries.size());
    for (const auto& [name, value] : info.parameterSummaries) parameters.emplace_back(name, Json::string(value));
    return Json::object({
        {"specificationSummary", toJson(info.specificationSummary)},
        {"networkSummaries", summariesToJson(info.networkSummaries)},
        {"datasetSummaries", summariesToJson(info.datasetSummaries)},
        {"parameterSummaries", Json::object(std::move(parameters))},
    });
}

Json toJson(const ResourceIntegrityError& error) {
    const bool missing = std::holds_alternative<MissingResources>(error);
    // Both branches name a vector inside the variant, so the reference binds to it without a copy.
    const std::vector<ResourceIntegrityInfo>& infos =
        missing ? std::get<MissingResources>(error).resources : std::get<AlteredResources>(error).resources;
    return Json::object({
        {"tag", Json::string(missing ? "MissingResources" : "AlteredResources")},
        {"contents", summariesToJson(infos)},
    });
}

namespace {

const std::string infoRecordContext = "parsing Quorlan.Resource.ResourceIntegrityInfo(ResourceIntegrityInfo) failed, ";
const std::string infosRecordContext =
    "parsing Quorlan.Resource.ResourcesIntegrityInfo(ResourcesIntegrityInfo) failed, ";

// Record-level checks (an object holding every listed member) fail with the record's context.
void expectRecord(const JsonCursor& cursor, const std::string& context, std::initializer_list<const char*> keys) {
    if (cursor.kind() != JsonKind::Object) {
        cursor.fail(context + "expected Object, but encountered " +
                    std::string(platform::jsonKindName(cursor.kind())));
    }
    // Only presence is tested, in the order listed, so the first absent key is the one reported.
    // The kind of each value is left to the reads that follow.
    for (const char* key : keys) {
        if (cursor.value().find(key) == nullptr) cursor.fail(context + "key \"" + key + "\" not found");
    }
}

// The exact value of an integer token: an optional minus, then decimal digits, within int64_t.
// Fractions, exponents and values beyond the range give nothing.
std::optional<std::int64_t> exactInt64(const std::string& lexeme) {
    std::size_t i = 0;
    const bool negative = !lexeme.empty() && lexeme[0] == '-';
    if (negative) i = 1;
    // Catches both the empty token and a lone minus, neither of which has a digit.
    if (i == lexeme.size()) return std::nullopt;
    // The negative range reaches one further: 2^63 against 2^63 - 1.
    const std::uint64_t limit =
        negative ? std::uint64_t{1} << 63 : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    for (; i < lexeme.size(); ++i) {
        const char c = lexeme[i];
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests magnitude * 10 + digit > limit without computing it, since the product could wrap.
        // For 9223372036854775808 the last digit is 8 and the bound is 922337203685477579; the
        // magnitude 922337203685477580 exceeds it, so nothing is returned. With a minus the bound
        // is 922337203685477580 and the value is accepted.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // Two's complement negation on the unsigned value; 2^63 becomes INT64_MIN.
    return static_cast<std::int64_t>(~magnitude + 1);
}

std::int64_t decodeFileHash(const JsonCursor& cursor) {
    cursor.expect(JsonKind::Number);
    // Works from the token's text because a double holds integers exactly only up to 2^53, and a
    // hash may use all 64 bits.
    std::optional<std::int64_t> value = exactInt64(cursor.value().numberLexeme());
    if (!value) cursor.fail("expected a signed 64-bit integer, but encountered " + cursor.value().numberLexeme());
    return *value;
}

std::vector<ResourceIntegrityInfo> decodeSummaries(const JsonCursor& cursor) {
    if (cursor.kind() != JsonKind::Array) {
        cursor.fail("parsing [] failed, expected Array, but encountered " +
                    std::string(platform::jsonKindName(cursor.kind())));
    }
    // Records keep the array's order, and an empty array gives an empty vector. One bad element
    // fails the whole list.
    std::vector<ResourceIntegrityInfo> infos;
    for (const JsonCursor& element : cursor.elements()) infos.push_back(decodeResourceIntegrityInfo(element));
    return infos;
}

}  // namespace

ResourceIntegrityInfo decodeResourceIntegrityInfo(const JsonCursor& cursor) {
    // Runs before any member is read, so {"name": 5} fails for the absent "filePath" and not for
    // the kind of "name".
    expectRecord(cursor, infoRecordContext, {"name", "filePath", "fileHash"});
    ResourceIntegrityInfo info;
    info.name = cursor.field("name").asString();
    info.filePath = cursor.field("filePath").asString();
    info.fileHash = decodeFileHash(cursor.field("fileHash"));
    return info;
}

ResourcesIntegrityInfo decodeResourcesIntegrityInfo(const JsonCursor& cursor) {
    expectRecord(cursor, infosRecordContext,
                 {"specificationSummary", "networkSummaries", "datasetSummaries", "parameterSummaries"});
    ResourcesIntegrityInfo info;
    info.specificationSummary = decodeResourceIntegrityInfo(cursor.field("specificationSummary"));
    info.networkSummaries = decodeSummaries(cursor.field("networkSummaries"));
    info.datasetSummaries = decodeSummaries(cursor.field("datasetSummaries"));
    for (const auto& [name, value] : cursor.field("parameterSummaries").members()) {
        // emplace leaves an existing entry alone, so if a name comes up twice the first value
        // stays.
        info.parameterSummaries.emplace(name, value.asString());
    }
    return info;
}

}  // namespace quorlan
