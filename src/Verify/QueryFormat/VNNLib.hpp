#pragma once
// The VNN-LIB query format: every network application declared with its input and output tensors,
// then one s-expression assertion per line over the tensors' elements.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

const QueryFormat& vnnlibQueryFormat();

// The network name of an application: the name, then "_" and the index when there is one.
std::string compileNetworkName(const std::string& name, std::optional<std::int64_t> index);
// The tensor name: the network name, then "_X" for the input or "_Y" for the output.
std::string compileNetworkVariableName(const std::string& name, std::optional<std::int64_t> index, InputOrOutput side);
// The tensor's name and its dimensions.
std::pair<std::string, std::vector<std::int64_t>> networkTensor(const MetaNetworkEntry& entry, InputOrOutput side,
                                                                std::optional<std::int64_t> index);
// "(declare-input NAME Real [d1, d2])" and "(declare-output ...)".
std::string compileNetworkInput(const std::string& tensorName, const std::vector<std::int64_t>& dimensions);
std::string compileNetworkOutput(const std::string& tensorName, const std::vector<std::int64_t>& dimensions);
// The three lines declaring one application.
std::string compileNetworkEntry(const MetaNetworkEntry& entry, std::optional<std::int64_t> index);
// Every application in order, a line each declaration; no index for a single one.
std::string compileNetworks(const MetaNetwork& metaNetwork);
// "==", "<=", "<", ">=", ">".
std::string compileRel(QueryRelation relation);

// The element's tensor name (with "_" and the application index unless the query has one
// application) followed by its indices, as in f_X[0, 1] or f_1_Y[].
std::string compileVNNLibVar(const QueryVariableInfo& info);

// The declarations, a line break, then one "(assert ...)" line per assertion. An assertion of n
// terms nests n - 1 operations around the first term's; strict relations keep their own symbols.
// A number whose nearest double is infinite raises `UnreadableQueryNumber`; a zero coefficient is a
// developer error. The address and the variable names are not read.
std::string compileVNNLibQuery(Logger& logger, const QueryAddress& address, const MetaNetwork& metaNetwork,
                               const std::vector<std::string>& queryVariableNames, const QueryAssertions& assertions);

}  // namespace quorlan
