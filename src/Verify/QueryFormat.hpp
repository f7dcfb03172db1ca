#pragma once
// The lookup from a query format's identifier to its record.

#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

// `MarabouQueries` gives the Marabou format, `VNNLibQueries` the VNN-LIB format.
const QueryFormat& queryFormats(QueryFormatID format);

}  // namespace quorlan
