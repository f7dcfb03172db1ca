/*
 * Names the query formats and steps through them by position. The numeric functions rest on the
 * declaration order of the enumeration: succ and pred convert to a position, move by one and
 * convert back through the range check. Requests outside the range end in a developer error.
 */
#include "Verify/QueryFormat/Core.hpp"

#include "Platform/Exceptions.hpp"

namespace quorlan {

std::string show(QueryFormatID format) {
    switch (format) {
        case QueryFormatID::MarabouQueries: return "MarabouQueries";
        case QueryFormatID::VNNLibQueries: return "VNNLibQueries";
    }
    return "";
}

platform::Doc pretty(QueryFormatID format) {
    switch (format) {
        case QueryFormatID::MarabouQueries: return platform::text("Marabou query format");
        case QueryFormatID::VNNLibQueries: return platform::text("VNNLib query format");
    }
    return platform::empty();
}

platform::Doc pretty(const std::vector<QueryFormatID>& formats) {
    std::vector<platform::Doc> docs;
    docs.reserve(formats.size());
    for (QueryFormatID format : formats) docs.push_back(pretty(format));
    return platform::list(docs);
}

int fromEnum(QueryFormatID format) { return static_cast<int>(format); }

QueryFormatID queryFormatIDFromEnum(int position) {
    // The bound 1 is the position of the last format, so it must grow when a format is added, as
    // must the end tests in succ and pred and the list in allQueryFormatIDs.
    if (position < 0 || position > 1) {
        platform::developerError(platform::text("QueryFormatID.toEnum: bad argument " +
                                                std::to_string(position)));
    }
    return static_cast<QueryFormatID>(position);
}

// The end is tested first so that the error names succ and not the conversion: MarabouQueries
// moves from 0 to 1, VNNLibQueries is refused.
QueryFormatID succ(QueryFormatID format) {
    if (format == QueryFormatID::VNNLibQueries) {
        platform::developerError(
            platform::text("QueryFormatID.succ: bad argument: the last value has no successor"));
    }
    return queryFormatIDFromEnum(fromEnum(format) + 1);
}

QueryFormatID pred(QueryFormatID format) {
    if (format == QueryFormatID::MarabouQueries) {
        platform::developerError(
            platform::text("QueryFormatID.pred: bad argument: the first value has no predecessor"));
    }
    return queryFormatIDFromEnum(fromEnum(format) - 1);
}

std::vector<QueryFormatID> allQueryFormatIDs() {
    return {QueryFormatID::MarabouQueries, QueryFormatID::VNNLibQueries};
}

}  // namespace quorlan
