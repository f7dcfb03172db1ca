/*
 * Checks how network types are written to and read from JSON, measured, ordered and printed. The
 * JSON tests go through decode, which parses a text and hands a cursor over it to the decoder, or
 * through decodeFailure, which turns the expected exception into a value whose reason and path can
 * be compared. The base type has a single member, so the sample types differ only in their
 * dimension lists, and mnist is the sample shared by the layout, size, order and debug tests. Each
 * test stands alone, and no state is changed between them.
 */
#include "Compile/Resource/NetworkType.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Exceptions.hpp"
#include "Platform/Json.hpp"

namespace quorlan {
namespace {

using platform::Json;
using platform::JsonCursor;
using platform::JsonError;
using platform::JsonKeyOrder;
using platform::layoutAsText;

NetworkTensorType tensor(std::vector<std::int64_t> dims) {
    return NetworkTensorType{NetworkBaseType::NetworkRatType, std::move(dims)};
}

// The input has 1 * 28 * 28 = 784 elements and the output 10, the numbers behind the expected size
// of 794 further down.
const NetworkType mnist{tensor({1, 28, 28}), tensor({10})};

NetworkType decode(const std::string& text) {
    Json json = platform::parseJson(text);
    return decodeNetworkType(JsonCursor(json));
}

// The failure of decoding the text, or a test failure when it decodes.
JsonError decodeFailure(const std::string& text) {
    try {
        decode(text);
    } catch (const JsonError& e) {
        // Returned by value, so the caller can go on inspecting the error after the handler has
        // ended.
        return e;
    }
    // The fatal gtest macros need a function returning void, so this records a non-fatal failure
    // and hands back an empty error for the caller's checks to run on.
    ADD_FAILURE() << "decoded: " << text;
    return JsonError("", "");
}

TEST(NetworkTypeJson, CompactAndPrettyLayouts) {
    // Ascending order puts baseType before dimensions and inputTensor before outputTensor. The
    // base type is written as an empty array, not as its name.
    EXPECT_EQ(platform::writeJsonCompact(toJson(mnist), JsonKeyOrder::Ascending),
              R"({"inputTensor":{"baseType":[],"dimensions":[1,28,28]},"outputTensor":{"baseType":[],"dimensions":[10]}})");
    const std::string pretty = platform::writeJson(toJson(mnist), platform::prettyJSONConfig);
    // The pretty configuration orders the keys the other way round at both levels, so the two
    // layouts cannot be compared as text.
    EXPECT_LT(pretty.find("outputTensor"), pretty.find("inputTensor"));
    EXPECT_LT(pretty.find("dimensions"), pretty.find("baseType"));
}

TEST(NetworkTypeJson, RoundTrips) {
    // Covers a tensor without dimensions, zero and negative dimensions, and both ends of the
    // 64-bit range. INT64_MAX has no exact double, so it would not survive a detour through
    // floating point.
    for (const NetworkType& t : {mnist, NetworkType{tensor({}), tensor({})}, NetworkType{tensor({-1, 0}), tensor({INT64_MAX, INT64_MIN})}}) {
        Json json = toJson(t);
        EXPECT_EQ(decodeNetworkType(JsonCursor(json)), t);
    }
    const std::vector<NetworkType> list{mnist, NetworkType{}};
    Json json = toJson(list);
    // A list holding the one base type is an array around that type's empty array, hence two pairs
    // of brackets.
    EXPECT_EQ(platform::writeJsonCompact(toJson(std::vector<NetworkBaseType>{NetworkBaseType::NetworkRatType})), "[[]]");
    EXPECT_EQ(decodeNetworkTypes(JsonCursor(json)), list);
}

TEST(NetworkTypeJson, BaseTypeFailureCarriesEveryPrefixAndLocation) {
    JsonError e = decodeFailure(
        R"({"inputTensor":{"baseType":[1],"dimensions":[]},"outputTensor":{"baseType":[],"dimensions":[]}})");
    // Each enclosing decoder puts its own prefix in front, so the reason reads from the whole type
    // inwards to the base type, and the actual complaint comes last.
    EXPECT_EQ(e.reason(),
              "parsing Quorlan.Compile.Resource.NetworkType(NetworkType) failed, "
              "parsing Quorlan.Compile.Resource.NetworkTensorType(NetworkTensorType) failed, "
              "parsing Quorlan.Compile.Resource.NetworkBaseType(NetworkRatType) failed, "
              "expected an empty Array, but encountered an Array of length 1");
    // The path stops at the array that should have been empty and does not go on to its element.
    EXPECT_EQ(e.path(), "$.inputTensor.baseType");
}

TEST(NetworkTypeJson, MalformedInputsFail) {
    // A well-formed output tensor, so a failure in the table can only come from the input tensor
    // beside it.
    const std::string out = R"("outputTensor":{"baseType":[],"dimensions":[]})";
    struct Case {
        std::string inputTensor;
        std::string expectedInReason;  // empty: just that it fails
    };
    // The number in the dimensions case 9223372036854775808 is INT64_MAX plus one, so it must be
    // refused and not wrapped.
    const std::vector<Case> cases{
        {R"({"baseType":"NetworkRatType","dimensions":[]})", "expected Array, but encountered String"},
        {R"({"baseType":{},"dimensions":[]})", "expected Array, but encountered Object"},
        {R"({"dimensions":[]})", "baseType"},
        {R"({"baseType":[]})", "dimensions"},
        {R"({"baseType":[],"dimensions":[2.5]})", ""},
        {R"({"baseType":[],"dimensions":["3"]})", ""},
        {R"({"baseType":[],"dimensions":3})", ""},
        {R"({"baseType":[],"dimensions":[9223372036854775808]})", ""},
        {R"([])", "expected Object"},
    };
    for (const Case& c : cases) {
        JsonError e = decodeFailure(R"({"inputTensor":)" + c.inputTensor + "," + out + "}");
        // Searching backwards from position 0 can only match at the start, which makes this a
        // starts-with test.
        EXPECT_EQ(e.reason().rfind("parsing Quorlan.Compile.Resource.NetworkType(NetworkType) failed, parsing "
                                   "Quorlan.Compile.Resource.NetworkTensorType(NetworkTensorType) failed, ",
                                   0),
                  0u)
            << c.inputTensor << ": " << e.reason();
        // An empty expected text is found at position 0, so those cases check only that decoding
        // fails with the right prefixes.
        EXPECT_NE(e.reason().find(c.expectedInReason), std::string::npos) << e.reason();
    }
    // When a whole tensor is absent, the reason must name the missing key.
    EXPECT_NE(decodeFailure(R"({"inputTensor":{"baseType":[],"dimensions":[]}})").reason().find("outputTensor"),
              std::string::npos);
    EXPECT_NE(decodeFailure(R"({"outputTensor":{"baseType":[],"dimensions":[]}})").reason().find("inputTensor"),
              std::string::npos);
}

TEST(NetworkTypeJson, LenientWhereTheFormAllows) {
    // Unknown keys are ignored at both levels, keys may come in any order, and 2.0 is read as 2,
    // although 2.5 is refused above. A negative dimension is accepted as well.
    EXPECT_EQ(decode(R"({"name":"x","outputTensor":{"dimensions":[2.0],"baseType":[]},)"
                     R"("inputTensor":{"dimensions":[-1],"baseType":[],"extra":1}})"),
              (NetworkType{tensor({-1}), tensor({2})}));
}

TEST(NetworkTypeSize, ProductsAndWrapAround) {
    // No dimensions means an empty product, which is 1, so a network with two such tensors has
    // size 1 + 1 = 2.
    EXPECT_EQ(tensorSize(tensor({})), 1);
    EXPECT_EQ(networkSize(NetworkType{tensor({}), tensor({})}), 2);
    EXPECT_EQ(tensorSize(tensor({2, 0, 5})), 0);
    // The square is 9223372037000250000, just above INT64_MAX. Subtracting 2^64 gives the expected
    // negative value.
    EXPECT_EQ(tensorSize(tensor({3037000500, 3037000500})), INT64_C(-9223372036709301616));
    EXPECT_EQ(networkSize(mnist), 794);
    // The sum of the two tensor sizes wraps as well: INT64_MAX + 1 becomes INT64_MIN.
    EXPECT_EQ(networkSize(NetworkType{tensor({INT64_MAX}), tensor({1})}), INT64_MIN);
}

TEST(NetworkTypeOrder, LexicographicFieldByField) {
    // A list that is a prefix of another sorts first, but the next line shows that a differing
    // element decides before the length does.
    EXPECT_LT(tensor({2}), tensor({2, 1}));
    EXPECT_LT(tensor({2, 1}), tensor({3}));
    EXPECT_LT(tensor({-5}), tensor({2}));
    EXPECT_LT((NetworkType{tensor({2}), tensor({1})}), (NetworkType{tensor({2}), tensor({1, 1})}));
    // The input tensor is compared first, so 2 against 3 settles it although the outputs, 9 and 1,
    // point the other way.
    EXPECT_LT((NetworkType{tensor({2}), tensor({9})}), (NetworkType{tensor({3}), tensor({1})}));
    EXPECT_EQ(std::min(tensor({3}), tensor({2, 9})), tensor({2, 9}));
    EXPECT_EQ(NetworkBaseType::NetworkRatType, NetworkBaseType::NetworkRatType);
    const NetworkContextInfo a{"a.onnx", mnist}, b{"b.onnx", NetworkType{}};
    // The name outranks the type: by type alone b would come first, as the next check shows with
    // equal names.
    EXPECT_LT(a, b);
    EXPECT_LT((NetworkContextInfo{"a.onnx", NetworkType{}}), a);
}

TEST(NetworkTypeText, DebugForm) {
    EXPECT_EQ(show(mnist),
              "NetworkType {inputTensor = NetworkTensorType {baseType = NetworkRatType, dimensions = [1,28,28]}, "
              "outputTensor = NetworkTensorType {baseType = NetworkRatType, dimensions = [10]}}");
    // With 11 as the second argument the record form is bracketed, while the call above without it
    // is not.
    EXPECT_EQ(show(mnist, 11).front(), '(');
    EXPECT_EQ(show(mnist, 11).back(), ')');
    EXPECT_EQ(show(tensor({-1}), 11), "(NetworkTensorType {baseType = NetworkRatType, dimensions = [-1]})");
    // A bare constructor name needs no brackets even at 11.
    EXPECT_EQ(show(NetworkBaseType::NetworkRatType, 11), "NetworkRatType");
    EXPECT_EQ(show(std::vector{tensor({}), tensor({2})}),
              "[NetworkTensorType {baseType = NetworkRatType, dimensions = []},"
              "NetworkTensorType {baseType = NetworkRatType, dimensions = [2]}]");
}

TEST(NetworkTypeText, PrintedForm) {
    EXPECT_EQ(layoutAsText(pretty(NetworkType{tensor({784}), tensor({10})})), "Tensor Rat [784] -> Tensor Rat [10]");
    EXPECT_EQ(layoutAsText(pretty(NetworkType{tensor({}), tensor({})})), "Tensor Rat [] -> Tensor Rat []");
    EXPECT_EQ(layoutAsText(pretty(tensor({1, 28, 28}))), "Tensor Rat [1, 28, 28]");
    EXPECT_EQ(layoutAsText(pretty(std::vector{NetworkBaseType::NetworkRatType})), "[Rat]");
    // A dimension list too long for the line: one element per line, aligned with the bracket.
    std::vector<std::int64_t> many(30, 1000);
    // Thirty four-digit numbers with their separators take 178 characters, which forces the broken
    // layout.
    const std::string broken = layoutAsText(pretty(tensor(many)));
    EXPECT_EQ(broken.substr(0, broken.find('\n')), "Tensor Rat [ 1000");
    // The eleven blanks are the width of "Tensor Rat ", so each comma stands under the opening
    // bracket.
    EXPECT_NE(broken.find("\n           , 1000"), std::string::npos) << broken;
}

TEST(NetworkBaseTypeEnum, OnlyOneMember) {
    EXPECT_EQ(fromEnum(NetworkBaseType::NetworkRatType), 0);
    EXPECT_EQ(networkBaseTypeFromEnum(0), NetworkBaseType::NetworkRatType);
    EXPECT_EQ(enumFromTo(NetworkBaseType::NetworkRatType, NetworkBaseType::NetworkRatType).size(), 1u);
    // Runs the call and gives the developer error's text, or "no error" when nothing is thrown, so
    // a missing exception appears as a plain text mismatch.
    auto message = [](auto&& f) {
        try {
            f();
        } catch (const platform::DeveloperError& e) {
            return layoutAsText(e.doc());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { networkBaseTypeFromEnum(3); }),
              "toEnum{NetworkBaseType}: tag (3) is outside of enumeration's range (0,0)");
    // The only member is both the first and the last, so it has neither a successor nor a
    // predecessor.
    EXPECT_EQ(message([] { succ(NetworkBaseType::NetworkRatType); }),
              "succ{NetworkBaseType}: tried to take `succ' of last tag in enumeration");
    EXPECT_EQ(message([] { pred(NetworkBaseType::NetworkRatType); }),
              "pred{NetworkBaseType}: tried to take `pred' of first tag in enumeration");
}

}  // namespace
}  // namespace quorlan
