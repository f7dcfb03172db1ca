/*
 * Gives a network's shape its enumeration steps, sizes, debug text, printed form and JSON form.
 * Each form is built in layers: the function for a network calls the one for a tensor, input
 * before output, and that one calls the base type's function and handles the dimensions itself.
 * The list overloads go through one private template per form, which picks the element's function
 * by overload. Encoders and decoders are a pair that must change together, because a decoder looks
 * up the very keys its encoder writes. No state is kept between calls, so they may come in any
 * order.
 */
#include "Compile/Resource/NetworkType.hpp"

#include <utility>

#include "Platform/Exceptions.hpp"
#include "Platform/Json.hpp"
#include "Syntax/Builtin.hpp"
#include "Syntax/ShowUtil.hpp"

namespace quorlan {

using platform::Doc;
using platform::Json;
using platform::JsonCursor;
using platform::JsonError;
using platform::JsonKind;

// ---- Enumeration -------------------------------------------------------------------------------

int fromEnum(NetworkBaseType) { return 0; }

// Inverse of `fromEnum`: since that gives 0 for the single member, 0 is the only position
// accepted, and 1 or -1 raises the developer error.
NetworkBaseType networkBaseTypeFromEnum(std::int64_t position) {
    if (position != 0) {
        platform::developerError(platform::text("toEnum{NetworkBaseType}: tag (" + std::to_string(position) +
                                                ") is outside of enumeration's range (0,0)"));
    }
    return NetworkBaseType::NetworkRatType;
}

// The single member is both first and last, so neither `succ` nor `pred` has an answer to give;
// the argument is not looked at.
NetworkBaseType succ(NetworkBaseType) {
    platform::developerError(
        platform::text("succ{NetworkBaseType}: tried to take `succ' of last tag in enumeration"));
}

NetworkBaseType pred(NetworkBaseType) {
    platform::developerError(
        platform::text("pred{NetworkBaseType}: tried to take `pred' of first tag in enumeration"));
}

std::vector<NetworkBaseType> enumFromTo(NetworkBaseType from, NetworkBaseType to) {
    if (fromEnum(from) > fromEnum(to)) return {};
    // With one member in the enumeration, a range that is not empty can only be that member, so no
    // positions need to be walked.
    return {NetworkBaseType::NetworkRatType};
}

// ---- Sizes ---------------------------------------------------------------------------------------

std::int64_t tensorSize(const NetworkTensorType& t) {
    // Unsigned arithmetic wraps by definition; the final conversion is modulo 2^64 as well.
    std::uint64_t product = 1;
    // Starting from 1 makes the empty list give 1, and any zero dimension makes the product 0.
    // Negative sizes survive the round trip: {-1, 5} multiplies 2^64-1 by 5, which wraps to 2^64-5
    // and converts back to -5. Two dimensions of 2^32 wrap to 0.
    for (std::int64_t d : t.dimensions) product *= static_cast<std::uint64_t>(d);
    return static_cast<std::int64_t>(product);
}

std::int64_t networkSize(const NetworkType& t) {
    // Both sizes go back to unsigned before the addition, because a signed sum that overflows is
    // undefined behaviour. Inputs of {784} and outputs of {10} give 794.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(tensorSize(t.inputTensor)) +
                                     static_cast<std::uint64_t>(tensorSize(t.outputTensor)));
}

// ---- Debug forms ---------------------------------------------------------------------------------

namespace {

// Separates with a bare comma, so {1, 28, 28} becomes "[1,28,28]" and no dimensions become "[]".
std::string showDimensions(const std::vector<std::int64_t>& dims) {
    std::string out = "[";
    for (std::size_t i = 0; i < dims.size(); ++i) {
        if (i > 0) out += ",";
        out += std::to_string(dims[i]);
    }
    return out + "]";
}

template <class T>
std::string showList(const std::vector<T>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ",";
        // Precedence 0 keeps records inside a list free of parentheses, as the brackets and commas
        // already delimit them.
        out += show(items[i], 0);
    }
    return out + "]";
}

}  // namespace

// The precedence is ignored, since a single word never needs parentheses.
std::string show(NetworkBaseType, int) { return "NetworkRatType"; }

// Only the outer record heeds `prec`; field values are shown at 0 because the braces delimit them.
// For {784} at 0 the text is "NetworkTensorType {baseType = NetworkRatType, dimensions = [784]}".
std::string show(const NetworkTensorType& t, int prec) {
    return syntax::show::parenIf(prec >= syntax::show::appPrec,
                                 "NetworkTensorType {baseType = " + show(t.baseType, 0) +
                                     ", dimensions = " + showDimensions(t.dimensions) + "}");
}

std::string show(const NetworkType& t, int prec) {
    return syntax::show::parenIf(prec >= syntax::show::appPrec,
                                 "NetworkType {inputTensor = " + show(t.inputTensor, 0) +
                                     ", outputTensor = " + show(t.outputTensor, 0) + "}");
}

std::string show(const std::vector<NetworkBaseType>& ts, int) { return showList(ts); }
std::string show(const std::vector<NetworkTensorType>& ts, int) { return showList(ts); }
std::string show(const std::vector<NetworkType>& ts, int) { return showList(ts); }

// ---- Printed forms -------------------------------------------------------------------------------

namespace {

template <class T>
Doc prettyList(const std::vector<T>& items) {
    std::vector<Doc> docs;
    docs.reserve(items.size());
    for (const T& item : items) docs.push_back(pretty(item));
    return platform::align(platform::list(docs));
}

}  // namespace

// Takes the word from the language's own text for its rational type, so the two spellings cannot
// drift apart.
Doc pretty(NetworkBaseType) { return platform::text(syntax::builtinTypeText(syntax::RatType{})); }

// A tensor without dimensions has no special case: an empty list still follows the element type.
Doc pretty(const NetworkTensorType& t) {
    std::vector<Doc> dims;
    dims.reserve(t.dimensions.size());
    for (std::int64_t d : t.dimensions) dims.push_back(platform::text(std::to_string(d)));
    return platform::text("Tensor") + platform::space() + pretty(t.baseType) + platform::space() +
           platform::align(platform::list(dims));
}

Doc pretty(const NetworkType& t) {
    return pretty(t.inputTensor) + platform::space() + platform::text("->") + platform::space() +
           pretty(t.outputTensor);
}

Doc pretty(const std::vector<NetworkBaseType>& ts) { return prettyList(ts); }
Doc pretty(const std::vector<NetworkTensorType>& ts) { return prettyList(ts); }
Doc pretty(const std::vector<NetworkType>& ts) { return prettyList(ts); }

// ---- JSON ----------------------------------------------------------------------------------------

namespace {

template <class T>
Json listToJson(const std::vector<T>& items) {
    std::vector<Json> out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(toJson(item));
    return Json::array(std::move(out));
}

// Runs a decoder step, putting the type's "parsing ... failed, " in front of any failure it raises,
// so that nested decoders stack their prefixes outermost first.
template <class F>
auto inContext(const char* description, F&& decode) {
    try {
        return decode();
    } catch (const JsonError& e) {
        // The path stays that of the innermost failure and only the reason grows. A bad dimension
        // in a network's input gets the tensor prefix first and then the network prefix in front
        // of it. Exceptions of other types pass through unchanged.
        throw JsonError(e.path(), std::string("parsing ") + description + " failed, " + e.reason());
    }
}

constexpr const char* baseTypeDescription = "Quorlan.Compile.Resource.NetworkBaseType(NetworkRatType)";
constexpr const char* tensorTypeDescription = "Quorlan.Compile.Resource.NetworkTensorType(NetworkTensorType)";
constexpr const char* networkTypeDescription = "Quorlan.Compile.Resource.NetworkType(NetworkType)";

// Adds no prefix of its own, so a failure in an element carries only the prefixes of the element's
// decoder and of the decoders around the list. The first failure ends the loop and the partial
// list is dropped.
template <class T, class Decode>
std::vector<T> decodeList(const JsonCursor& cursor, Decode&& decode) {
    std::vector<T> out;
    for (const JsonCursor& element : cursor.elements()) out.push_back(decode(element));
    return out;
}

}  // namespace

// With one member there is nothing to tell apart, so the value is not looked at.
Json toJson(NetworkBaseType) { return Json::array({}); }

Json toJson(const NetworkTensorType& t) {
    std::vector<Json> dims;
    dims.reserve(t.dimensions.size());
    for (std::int64_t d : t.dimensions) dims.push_back(Json::integer(d));
    return Json::object({{"baseType", toJson(t.baseType)}, {"dimensions", Json::array(std::move(dims))}});
}

Json toJson(const NetworkType& t) {
    return Json::object({{"inputTensor", toJson(t.inputTensor)}, {"outputTensor", toJson(t.outputTensor)}});
}

Json toJson(const std::vector<NetworkBaseType>& ts) { return listToJson(ts); }
Json toJson(const std::vector<NetworkTensorType>& ts) { return listToJson(ts); }
Json toJson(const std::vector<NetworkType>& ts) { return listToJson(ts); }

NetworkBaseType decodeNetworkBaseType(const JsonCursor& cursor) {
    return inContext(baseTypeDescription, [&] {
        // The kind is checked before `items()` is read, so the length test below deals only with
        // arrays.
        cursor.expect(JsonKind::Array);
        const std::size_t n = cursor.value().items().size();
        if (n != 0) cursor.fail("expected an empty Array, but encountered an Array of length " + std::to_string(n));
        return NetworkBaseType::NetworkRatType;
    });
}

NetworkTensorType decodeNetworkTensorType(const JsonCursor& cursor) {
    return inContext(tensorTypeDescription, [&] {
        cursor.expect(JsonKind::Object);
        NetworkTensorType t;
        // Fields are decoded in this order, so when both are bad it is the base type's failure
        // that is reported.
        t.baseType = decodeNetworkBaseType(cursor.field("baseType"));
        t.dimensions = decodeList<std::int64_t>(cursor.field("dimensions"),
                                                [](const JsonCursor& c) { return c.asInt64(); });
        return t;
    });
}

NetworkType decodeNetworkType(const JsonCursor& cursor) {
    return inContext(networkTypeDescription, [&] {
        cursor.expect(JsonKind::Object);
        NetworkType t;
        // The input is decoded first, so its failure hides one in the output.
        t.inputTensor = decodeNetworkTensorType(cursor.field("inputTensor"));
        t.outputTensor = decodeNetworkTensorType(cursor.field("outputTensor"));
        return t;
    });
}

std::vector<NetworkBaseType> decodeNetworkBaseTypes(const JsonCursor& cursor) {
    return decodeList<NetworkBaseType>(cursor, decodeNetworkBaseType);
}
std::vector<NetworkTensorType> decodeNetworkTensorTypes(const JsonCursor& cursor) {
    return decodeList<NetworkTensorType>(cursor, decodeNetworkTensorType);
}
std::vector<NetworkType> decodeNetworkTypes(const JsonCursor& cursor) {
    return decodeList<NetworkType>(cursor, decodeNetworkType);
}

}  // namespace quorlan
