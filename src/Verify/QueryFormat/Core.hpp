#pragma once

#include <string>
#include <vector>

#include "Platform/Doc.hpp"

namespace quorlan {

// The file formats in which verifier queries are written. Compared by alternative order.
enum class QueryFormatID {
    MarabouQueries,
    VNNLibQueries,
};

// The printed name, as written after --target: "MarabouQueries", "VNNLibQueries".
std::string show(QueryFormatID format);

// The descriptive name used in messages: "Marabou query format", "VNNLib query format".
platform::Doc pretty(QueryFormatID format);
// The descriptive names in the document printer's list layout.
platform::Doc pretty(const std::vector<QueryFormatID>& formats);

// Enumeration in alternative order. A position outside 0..1, or a step past either end, is a
// developer error naming the type.
int fromEnum(QueryFormatID format);
QueryFormatID queryFormatIDFromEnum(int position);
QueryFormatID succ(QueryFormatID format);
QueryFormatID pred(QueryFormatID format);
std::vector<QueryFormatID> allQueryFormatIDs();

}  // namespace quorlan
