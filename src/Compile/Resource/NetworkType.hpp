#pragma once

// The shape of a declared network: the element type and dimension sizes of the tensor it takes and
// of the tensor it gives. Built once per declared network from its declared type, carried in the
// verification records, stored as JSON in plan files, compared and printed.

#include <compare>
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan::platform {
class Json;
class JsonCursor;
}  // namespace quorlan::platform

namespace quorlan {

// The element type of a network tensor. It has exactly one member.
enum class NetworkBaseType {
    NetworkRatType,
};

// ---- Enumeration of NetworkBaseType ------------------------------------------------------------
// Asking for a member that does not exist is a broken contract and raises a DeveloperError.

int fromEnum(NetworkBaseType t);
NetworkBaseType networkBaseTypeFromEnum(std::int64_t position);
NetworkBaseType succ(NetworkBaseType t);
NetworkBaseType pred(NetworkBaseType t);
// The members from `from` to `to`, both included; empty when `from` comes after `to`.
std::vector<NetworkBaseType> enumFromTo(NetworkBaseType from, NetworkBaseType to);

// The element type and the size of each dimension of one tensor, outermost first. No invariant
// holds on the sizes: a decoded value may hold zero or negative ones.
struct NetworkTensorType {
    NetworkBaseType baseType = NetworkBaseType::NetworkRatType;
    std::vector<std::int64_t> dimensions;

    // Field by field; dimension lists lexicographically, a proper prefix first.
    friend auto operator<=>(const NetworkTensorType&, const NetworkTensorType&) = default;
    friend bool operator==(const NetworkTensorType&, const NetworkTensorType&) = default;
};

struct NetworkType {
    NetworkTensorType inputTensor;
    NetworkTensorType outputTensor;

    friend auto operator<=>(const NetworkType&, const NetworkType&) = default;
    friend bool operator==(const NetworkType&, const NetworkType&) = default;
};

// A declared network as the verification records know it: the file path exactly as the command
// line gave it, and its shape. Ordered by path, then type.
struct NetworkContextInfo {
    std::string networkFilepath;
    NetworkType networkType;

    friend auto operator<=>(const NetworkContextInfo&, const NetworkContextInfo&) = default;
    friend bool operator==(const NetworkContextInfo&, const NetworkContextInfo&) = default;
};

// The product of the dimensions (1 for none); computed modulo 2^64, so it never fails.
std::int64_t tensorSize(const NetworkTensorType& t);
// The sizes of the two tensors added, modulo 2^64.
std::int64_t networkSize(const NetworkType& t);

// ---- Debug forms: record syntax, parenthesised at precedence 11 or more -------------------------

std::string show(NetworkBaseType t, int prec = 0);
std::string show(const NetworkTensorType& t, int prec = 0);
std::string show(const NetworkType& t, int prec = 0);
std::string show(const std::vector<NetworkBaseType>& ts, int prec = 0);
std::string show(const std::vector<NetworkTensorType>& ts, int prec = 0);
std::string show(const std::vector<NetworkType>& ts, int prec = 0);

// ---- Printed forms: "Rat", "Tensor Rat [1, 28, 28]", "Tensor Rat [784] -> Tensor Rat [10]" ------

platform::Doc pretty(NetworkBaseType t);
platform::Doc pretty(const NetworkTensorType& t);
platform::Doc pretty(const NetworkType& t);
platform::Doc pretty(const std::vector<NetworkBaseType>& ts);
platform::Doc pretty(const std::vector<NetworkTensorType>& ts);
platform::Doc pretty(const std::vector<NetworkType>& ts);

// ---- JSON ---------------------------------------------------------------------------------------
// A record is an object keyed by its field names; the base type is the empty array. Decoders throw
// platform::JsonError located at the failing value, whose reason starts with one
// "parsing <type> failed, " per enclosing decoder, outermost first. Unknown keys are ignored.

platform::Json toJson(NetworkBaseType t);
platform::Json toJson(const NetworkTensorType& t);
platform::Json toJson(const NetworkType& t);
platform::Json toJson(const std::vector<NetworkBaseType>& ts);
platform::Json toJson(const std::vector<NetworkTensorType>& ts);
platform::Json toJson(const std::vector<NetworkType>& ts);

NetworkBaseType decodeNetworkBaseType(const platform::JsonCursor& cursor);
NetworkTensorType decodeNetworkTensorType(const platform::JsonCursor& cursor);
NetworkType decodeNetworkType(const platform::JsonCursor& cursor);
std::vector<NetworkBaseType> decodeNetworkBaseTypes(const platform::JsonCursor& cursor);
std::vector<NetworkTensorType> decodeNetworkTensorTypes(const platform::JsonCursor& cursor);
std::vector<NetworkType> decodeNetworkTypes(const platform::JsonCursor& cursor);

}  // namespace quorlan
