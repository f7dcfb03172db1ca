/*
 * Pins the exact wording, layout and JSON of the resource types, together with the rules for
 * reading that JSON back. Two shared records, net and spec, feed the error tests, which render
 * them through pretty and through toJson with a writer. The integrity-info tests go the other way
 * as well: decodeInfos parses text and decodes it, so a record can be compared after a full trip
 * or a bad one can be seen to throw. Expected strings are matched character by character, so a
 * change of spacing or member order in the output shows up here.
 */
#include "Resource.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "Platform/Json.hpp"

namespace quorlan {
namespace {

using platform::layoutAsText;

// Checking each neighbouring pair is enough to fix the whole order, since Network before Parameter
// then follows. show gives the capitalised constructor name while pretty gives lower case, and a
// vector is laid out in brackets with commas.
TEST(ExternalResource, OrderAndForms) {
    EXPECT_LT(ExternalResource::Network, ExternalResource::Dataset);
    EXPECT_LT(ExternalResource::Dataset, ExternalResource::Parameter);
    EXPECT_EQ(show(ExternalResource::Dataset), "Dataset");
    EXPECT_EQ(layoutAsText(pretty(ExternalResource::Network)), "network");
    EXPECT_EQ(layoutAsText(pretty(ExternalResource::Parameter)), "parameter");
    EXPECT_EQ(layoutAsText(pretty(std::vector{ExternalResource::Network, ExternalResource::Dataset})),
              "[network, dataset]");
}

// The space and parentheses in the path show that it is printed as it stands, and the negative
// hash shows that the sign survives into JSON.
const ResourceIntegrityInfo net{"net", "nets/a b(1).onnx", -5};
const ResourceIntegrityInfo spec{"specification", "spec.qlx", 7};

// The closing advice depends on the number of entries: one gives "location" in both places, two
// give "locations" in both. The second case passes spec before net and expects that order back, so
// entries keep the order given rather than being sorted by name.
TEST(ResourceIntegrityError, MissingFormSaysLocationOnceOrPlural) {
    EXPECT_EQ(layoutAsText(pretty(ResourceIntegrityError{MissingResources{{net}}})),
              "The following resources cannot not be found:\n"
              "\n"
              "  net (nets/a b(1).onnx)\n"
              "\n"
              "To fix this problem, either move the missing files back to the location above or use Quorlan "
              "to re-compile the specification with the new location.");
    EXPECT_EQ(layoutAsText(pretty(ResourceIntegrityError{MissingResources{{spec, net}}})),
              "The following resources cannot not be found:\n"
              "\n"
              "  specification (spec.qlx)\n"
              "  net (nets/a b(1).onnx)\n"
              "\n"
              "To fix this problem, either move the missing files back to the locations above or use Quorlan "
              "to re-compile the specification with the new locations.");
}

// The altered form has its own heading and advice, and that advice mentions no location, so it has
// no singular or plural to choose.
TEST(ResourceIntegrityError, AlteredForm) {
    EXPECT_EQ(layoutAsText(pretty(ResourceIntegrityError{AlteredResources{{spec}}})),
              "The following resources have been altered since verification was last run:\n"
              "\n"
              "  specification (spec.qlx)\n"
              "\n"
              "To fix this problem, use Quorlan to re-verify the specification.");
}

// An alphabetical writer would put "contents" before "tag"; both writers here must keep the tag
// first, and each record must keep name, filePath, fileHash in that order. The compact writer
// differs only in leaving out the whitespace.
TEST(ResourceIntegrityError, JsonHasTagFirstUnderTheUsualWriter) {
    EXPECT_EQ(platform::writeJson(toJson(ResourceIntegrityError{MissingResources{{net}}})),
              "{\n"
              "  \"tag\": \"MissingResources\",\n"
              "  \"contents\": [\n"
              "    {\n"
              "      \"name\": \"net\",\n"
              "      \"filePath\": \"nets/a b(1).onnx\",\n"
              "      \"fileHash\": -5\n"
              "    }\n"
              "  ]\n"
              "}");
    EXPECT_EQ(platform::writeJsonCompact(toJson(ResourceIntegrityError{AlteredResources{{spec}}})),
              R"({"tag":"AlteredResources","contents":[{"name":"specification","filePath":"spec.qlx","fileHash":7}]})");
}

// An empty section still opens with a brace and one trailing space, which is part of the expected
// text. In a filled section the first entry follows the brace and each later one starts its own
// line with a semicolon, as f and g do below.
TEST(Resources, DebugFormPrintsEveryHeadingEvenWhenEmpty) {
    EXPECT_EQ(layoutAsText(pretty(Resources{"s.qlx", {}, {}, {}})),
              "specification: s.qlx\n"
              "networks\n"
              "  { \n"
              "  }\n"
              "datasets\n"
              "  { \n"
              "  }\n"
              "parameters\n"
              "  { \n"
              "  }");
    EXPECT_EQ(layoutAsText(pretty(Resources{"s.qlx", {{"f", "f.onnx"}, {"g", "g.onnx"}}, {}, {{"eps", "0.1"}}})),
              "specification: s.qlx\n"
              "networks\n"
              "  { f := f.onnx\n"
              "  ; g := g.onnx\n"
              "  }\n"
              "datasets\n"
              "  { \n"
              "  }\n"
              "parameters\n"
              "  { eps := 0.1\n"
              "  }");
}

// The parsed document stays in a named local so that it outlives the cursor during decoding.
// Failures of either step pass straight to the caller.
ResourcesIntegrityInfo decodeInfos(const std::string& text) {
    platform::Json json = platform::parseJson(text);
    return decodeResourcesIntegrityInfo(platform::JsonCursor(json));
}

// The hash is spliced in as raw JSON, not as a quoted string, so callers can supply number
// spellings that no std::int64_t could carry. To test a string hash the caller must include the
// quotes.
std::string withSpecHash(const std::string& hash) {
    return R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": )" + hash +
           R"(}, "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {}})";
}

// The second case holds the extremes of the 64-bit range, a zero hash, a path with a space, and a
// value with quotes and a newline that must be escaped on writing and restored on reading.
TEST(ResourcesIntegrityInfo, JsonRoundTrips) {
    const std::vector<ResourcesIntegrityInfo> cases{
        {{"specification", "s.qlx", -42}, {}, {}, {}},
        {{"specification", "s.qlx", std::numeric_limits<std::int64_t>::min()},
         {{"f", "f.onnx", std::numeric_limits<std::int64_t>::max()}, {"g", "dir/g net.onnx", 0}},
         {{"d", "d.idx", 3}},
         {{"eps", "0.1"}, {"n", "\"quoted\"\n"}}},
    };
    // Two records under two writer configurations give four trips, so the result may not depend on
    // the layout chosen.
    for (const ResourcesIntegrityInfo& info : cases) {
        for (const auto& config : {platform::prettyJSONConfig, platform::libraryInfoJSONConfig}) {
            EXPECT_EQ(decodeInfos(platform::writeJson(toJson(info), config)), info);
        }
    }
    // Empty collections are written as [] and {}.
    EXPECT_EQ(platform::writeJsonCompact(toJson(cases[0])),
              R"({"specificationSummary":{"name":"specification","filePath":"s.qlx","fileHash":-42},)"
              R"("parameterSummaries":{},"networkSummaries":[],"datasetSummaries":[]})");
}

// Unknown members are accepted at both levels: "x" inside the summary and "other" beside it. The
// input also puts parameterSummaries last, whereas the writer puts it second, so decoding goes by
// key and not by position.
TEST(ResourcesIntegrityInfo, ExtraMembersAreIgnored) {
    ResourcesIntegrityInfo info = decodeInfos(
        R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": 1, "x": [1]},)"
        R"( "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {"p": "v"}, "other": null})");
    EXPECT_EQ(info, (ResourcesIntegrityInfo{{"specification", "s.qlx", 1}, {}, {}, {{"p", "v"}}}));
}

// An integral value is not enough for a hash: 1.0 and 1e3 are refused for their spelling. The long
// numbers lie just past the signed 64-bit limits, or at 2 to the power 64. The remaining texts
// have a missing key or a value of the wrong JSON kind, ending with an array where the whole
// record should be.
TEST(ResourcesIntegrityInfo, MalformedRecordsFailToDecode) {
    const std::vector<std::string> cases{
        withSpecHash("1.5"),
        withSpecHash("1e3"),
        withSpecHash("1.0"),
        withSpecHash("9223372036854775808"),
        withSpecHash("-9223372036854775809"),
        withSpecHash("18446744073709551616"),
        withSpecHash("\"1\""),
        R"({"specificationSummary": {"name": "specification", "fileHash": 1},)"
        R"( "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {}})",
        R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": 1},)"
        R"( "networkSummaries": {}, "datasetSummaries": [], "parameterSummaries": {}})",
        R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": 1},)"
        R"( "networkSummaries": [], "datasetSummaries": [1], "parameterSummaries": {}})",
        R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": 1},)"
        R"( "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {"p": 1}})",
        R"({"specificationSummary": {"name": "specification", "filePath": "s.qlx", "fileHash": 1},)"
        R"( "networkSummaries": [], "datasetSummaries": []})",
        R"([])",
    };
    for (const std::string& text : cases) {
        EXPECT_THROW(decodeInfos(text), platform::JsonError) << text;
    }
}

// The exception is caught by hand because its reason and path both need checking. FAIL records the
// failure and returns from the test without throwing, so the handler below does not see it.
TEST(ResourcesIntegrityInfo, RecordLevelFailuresNameTheRecord) {
    try {
        decodeInfos(R"({"specificationSummary": {"name": "specification", "fileHash": 1},)"
                    R"( "networkSummaries": [], "datasetSummaries": [], "parameterSummaries": {}})");
        FAIL() << "expected a failure";
    } catch (const platform::JsonError& e) {
        EXPECT_EQ(e.reason(),
                  "parsing Quorlan.Resource.ResourceIntegrityInfo(ResourceIntegrityInfo) failed, "
                  "key \"filePath\" not found");
        // The path stops at the record that lacks the key; the key itself appears only in the
        // reason.
        EXPECT_EQ(e.path(), "$.specificationSummary");
    }
}

}  // namespace
}  // namespace quorlan
