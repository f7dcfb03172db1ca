// Query records: relations, results, names, and the JSON forms of addresses, networks and results.

#include <gtest/gtest.h>

#include <string>

#include "Data/AssertionRelation.hpp"
#include "Verify/Core.hpp"
#include "Verify/CoreRecords.hpp"

namespace quorlan {
namespace {

std::string txt(const platform::Doc& d) { return platform::layoutAsText(d); }
// The identifier comes last and defaults to 0 because most cases here vary the name and the
// indices alone.
PropertyAddress address(std::string name, std::vector<std::int64_t> indices = {}, std::int64_t id = 0) {
    return PropertyAddress{id, std::move(name), std::move(indices)};
}

// Covers the text forms of the query records: file names, printed relations and results, and debug
// output.
TEST(QueryRecords, NamesAndPrintedForms) {
    struct Case {
        std::string folder;
        QueryAddress address;
        std::string path;
    };
    // A slash is put between folder and name just where one is needed: "out" and "out/" give the
    // same path, and an empty folder gives a bare name. Indices follow the name as !2!0. The
    // identifier 77 leaves no trace in the name, and a query number of -1 keeps its sign, giving
    // p-query-1.txt.
    const Case cases[] = {
        {"out", {address("p"), 5}, "out/p-query5.txt"},
        {"", {address("p"), 5}, "p-query5.txt"},
        {"out/", {address("p"), 5}, "out/p-query5.txt"},
        {"out", {address("p", {2, 0}), 5}, "out/p!2!0-query5.txt"},
        {"out", {address("p"), -1}, "out/p-query-1.txt"},
        {"out", {address("p", {}, 77), 5}, "out/p-query5.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(calculateQueryFileName(c.folder, c.address), c.path);
    // The overload that takes the parts one by one must name the same file as the one that takes
    // an address.
    EXPECT_EQ(calculateQueryFileName("out", "p", {2, 0}, 5), "out/p!2!0-query5.txt");
    EXPECT_EQ(calculatePropertyFilePrefix(address("p", {2, 3}, 9)), "p!2!3");

    EXPECT_EQ(txt(createNetworkVarName("f", 0, InputOrOutput::Input)), "f\u2080[input]");
    // The index is written digit by digit in subscript characters, so 12 becomes subscript one
    // followed by subscript two.
    EXPECT_EQ(txt(createNetworkVarName("f", 12, InputOrOutput::Output)), "f\u2081\u2082[output]");

    auto witness = [](const std::string& w) { return platform::text(w); };
    EXPECT_EQ(txt(prettyQueryResult(witness, QueryResult<std::string>::UnSAT())), "UNSAT");
    // Without a witness the label still ends in a colon and a space.
    EXPECT_EQ(txt(prettyQueryResult(witness, QueryResult<std::string>::SAT(std::nullopt))), "SAT: ");
    EXPECT_EQ(txt(prettyQueryResult(witness, QueryResult<std::string>::SAT("x = 1"))), "SAT: x = 1");
    // Mapping replaces the witness with the function's result, here the length of "abc", which is
    // 3.
    EXPECT_EQ(mapQueryResult([](const std::string& w) { return w.size(); }, QueryResult<std::string>::SAT("abc")).witness,
              std::optional<std::size_t>(3));

    auto showWitness = [](const std::string& w, int) { return w; };
    // The last argument is the surrounding precedence. At 11 a form with an argument is put in
    // parentheses, as for SAT below, while UnSAT has no argument and stays bare.
    EXPECT_EQ(showQueryResult(showWitness, QueryResult<std::string>::UnSAT(), 11), "UnSAT");
    EXPECT_EQ(showQueryResult(showWitness, QueryResult<std::string>::SAT(std::nullopt)), "SAT Nothing");
    EXPECT_EQ(showQueryResult(showWitness, QueryResult<std::string>::SAT("w"), 11), "(SAT (Just w))");

    EXPECT_EQ(relationToQueryRelation(Relation::OEq), QueryRelation::EqRel);
    EXPECT_EQ(relationToQueryRelation(Relation::OLe), QueryRelation::LeRel);
    EXPECT_EQ(relationToQueryRelation(Relation::OLt), QueryRelation::LtRel);
    for (QueryRelation r : {QueryRelation::EqRel, QueryRelation::LeRel, QueryRelation::LtRel, QueryRelation::GeRel,
                            QueryRelation::GtRel}) {
        // Flipping twice must give back the relation it started from. This alone would also hold
        // for a flip that does nothing, which is why the check that < becomes > follows.
        EXPECT_EQ(flipQueryRel(flipQueryRel(r)), r);
    }
    EXPECT_EQ(flipQueryRel(QueryRelation::LtRel), QueryRelation::GtRel);
    EXPECT_EQ(txt(pretty(QueryRelation::GeRel)), ">=");

    const MetaNetworkEntry entry{"f", NetworkContextInfo{"nets/f.onnx", NetworkType{{NetworkBaseType::NetworkRatType, {2}},
                                                                                   {NetworkBaseType::NetworkRatType, {1}}}}};
    // The type's own text is taken from its printer, so this fixes the name and the separator and
    // not how a type is printed.
    EXPECT_EQ(txt(pretty(entry)), "f: " + txt(pretty(entry.metaNetworkEntryInfo.networkType)));
    EXPECT_EQ(show(entry).rfind("MetaNetworkEntry {metaNetworkEntryName = \"f\", metaNetworkEntryInfo = NetworkContextInfo "
                                "{networkFilepath = \"nets/f.onnx\", networkType = ",
                                0),
              0u);
}

// Returns the decoder's message, or "<read>" when decoding succeeds. Parsing stands outside the
// try block, so a text that is not JSON makes the test fail instead of passing for a decoding
// failure.
std::string decodeFailure(const std::string& text, auto&& decode) {
    platform::Json j = platform::parseJson(text);
    try {
        decode(platform::JsonCursor(j));
    } catch (const platform::JsonError& e) {
        return e.what();
    }
    return "<read>";
}

TEST(QueryRecords, AddressJson) {
    // Each address must survive encoding and decoding, including a name beyond ASCII, a quote
    // mark, and negative indices and identifiers.
    for (const PropertyAddress& a : {address("p"), address("größe", {0, -3}, 4), address("x'", {}, -9)}) {
        platform::Json j = toJson(a);
        EXPECT_EQ(decodePropertyAddress(platform::JsonCursor(j)), a);
    }
    EXPECT_EQ(toJson(address("p")), platform::parseJson(R"({"propertyID": 0, "propertyName": "p", "propertyIndices": []})"));
    // A number written as 2.0 has an integral value and is read as 2, and the unknown key "x" is
    // ignored.
    platform::Json two = platform::parseJson(R"({"propertyID": 2.0, "propertyName": "p", "propertyIndices": [1], "x": 0})");
    EXPECT_EQ(decodePropertyAddress(platform::JsonCursor(two)), address("p", {1}, 2));

    auto decode = [](const platform::JsonCursor& c) { return decodePropertyAddress(c); };
    EXPECT_EQ(decodeFailure(R"({"propertyName": "p", "propertyIndices": []})", decode),
              "Error in $: parsing Quorlan.Verify.Core.PropertyAddress(PropertyAddress) failed, key \"propertyID\" not found");
    // In order: a fractional identifier, 2^63, which is one more than a signed 64-bit integer
    // holds, a fractional index, and an array in the place of the object.
    for (const std::string& bad : {std::string(R"({"propertyID": 1.5, "propertyName": "p", "propertyIndices": []})"),
                                   std::string(R"({"propertyID": 9223372036854775808, "propertyName": "p", "propertyIndices": []})"),
                                   std::string(R"({"propertyID": 0, "propertyName": "p", "propertyIndices": [0.5]})"),
                                   std::string(R"([0, "p", []])")}) {
        EXPECT_NE(decodeFailure(bad, decode), "<read>") << bad;
    }
    // Names that would leave the folder once part of a file name.
    for (const std::string& name : {std::string(""), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\\u0000b"), std::string("../x")}) {
        const std::string text = R"({"propertyID": 0, "propertyIndices": [], "propertyName": ")" + name + "\"}";
        EXPECT_NE(decodeFailure(text, decode).find("parsing Quorlan.Verify.Core.PropertyAddress(PropertyAddress) failed, "),
                  std::string::npos)
            << name;
    }

    auto decodeQuery = [](const platform::JsonCursor& c) { return decodeQueryAddress(c); };
    const std::string a = R"({"propertyID": 0, "propertyName": "p", "propertyIndices": []})";
    // A query address is an array of exactly two elements, the property address and an integral
    // query number; one element, three elements or the number 1.5 are refused.
    EXPECT_EQ(decodeFailure("[" + a + "]", decodeQuery).find("length 1") != std::string::npos, true);
    EXPECT_NE(decodeFailure("[" + a + ", 1, 2]", decodeQuery), "<read>");
    EXPECT_NE(decodeFailure("[" + a + ", 1.5]", decodeQuery), "<read>");
}

TEST(QueryRecords, NetworkAndResultJson) {
    const NetworkType type{{NetworkBaseType::NetworkRatType, {1, 28, 28}}, {NetworkBaseType::NetworkRatType, {10}}};
    const MetaNetwork entries{{"f", {"a \"quoted\" \\ path\n\t\x01.onnx", type}}, {"g", {"", type}}};
    // The round trip goes through written text and not just the JSON value, so the escaping of
    // quotes, backslashes and control characters is tested as well. The empty path of "g" must
    // come back too.
    platform::Json j = platform::parseJson(platform::writeJson(toJson(entries)));
    EXPECT_EQ(decodeMetaNetwork(platform::JsonCursor(j)), entries);
    auto decodeInfo = [](const platform::JsonCursor& c) { return decodeNetworkContextInfo(c); };
    EXPECT_EQ(decodeFailure(R"({"networkFilepath": "f"})", decodeInfo),
              "Error in $: parsing Quorlan.Verify.Core.NetworkContextInfo(NetworkContextInfo) failed, key \"networkType\" not found");
    auto decodeEntry = [](const platform::JsonCursor& c) { return decodeMetaNetworkEntry(c); };
    EXPECT_EQ(decodeFailure("[]", decodeEntry),
              "Error in $: parsing Quorlan.Verify.Core.MetaNetworkEntry(MetaNetworkEntry) failed, expected Object, but encountered Array");

    // The result codec leaves the witness to its caller, so the test passes in a writer and a
    // reader for plain integers.
    auto write = [](std::int64_t w) { return platform::Json::integer(w); };
    auto read = [](const platform::JsonCursor& c) { return c.asInt64(); };
    EXPECT_EQ(queryResultToJson(write, QueryResult<std::int64_t>::SAT(std::nullopt)),
              platform::parseJson(R"({"tag": "SAT", "contents": null})"));
    EXPECT_EQ(queryResultToJson(write, QueryResult<std::int64_t>::UnSAT()), platform::parseJson(R"({"tag": "UnSAT"})"));
    auto readText = [&](const std::string& text) {
        platform::Json v = platform::parseJson(text);
        return queryResultFromJson<std::int64_t>(read, platform::JsonCursor(v));
    };
    EXPECT_FALSE(readText(R"({"tag": "SAT", "contents": null})").witness.has_value());
    // A null witness still means SAT. The flag has to be checked beside the witness, because an
    // absent witness alone does not tell SAT from UnSAT.
    EXPECT_TRUE(readText(R"({"tag": "SAT", "contents": null})").sat);
    EXPECT_EQ(readText(R"({"tag": "SAT", "contents": 4})").witness, std::optional<std::int64_t>(4));
    // Contents beside the tag UnSAT are ignored and not refused.
    EXPECT_FALSE(readText(R"({"tag": "UnSAT", "contents": 4})").sat);
    auto decodeResult = [&](const platform::JsonCursor& c) { return queryResultFromJson<std::int64_t>(read, c); };
    // For SAT the key must be present even when there is no witness: null is accepted, a missing
    // key is not. Tags are also matched by exact case, so "Sat" fails with the list of accepted
    // tags.
    EXPECT_NE(decodeFailure(R"({"tag": "SAT"})", decodeResult), "<read>");
    EXPECT_NE(decodeFailure(R"({"tag": "Sat", "contents": null})", decodeResult).find("[\"SAT\", \"UnSAT\"]"), std::string::npos);
}

}  // namespace
}  // namespace quorlan
