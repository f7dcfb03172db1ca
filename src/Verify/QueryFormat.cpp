/*
 * Maps a format identifier to its record; a value outside the enumeration also ends at the VNN-LIB
 * one.
 */
#include "Verify/QueryFormat.hpp"

#include "Verify/QueryFormat/Marabou.hpp"
#include "Verify/QueryFormat/VNNLib.hpp"

namespace quorlan {

const QueryFormat& queryFormats(QueryFormatID format) {
    switch (format) {
        case QueryFormatID::MarabouQueries: return marabouQueryFormat();
        case QueryFormatID::VNNLibQueries: break;
    }
    return vnnlibQueryFormat();
}

}  // namespace quorlan
