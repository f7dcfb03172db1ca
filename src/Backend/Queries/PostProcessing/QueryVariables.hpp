#pragma once
// The names of a query's network input and output element variables, the query's variable store,
// and the entries of its meta-network.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Verify/Specification.hpp"

namespace quorlan {

// A query's meta-network: the applications of each network it still needs, by network name.
using MetaNetworkApplications = std::map<std::string, std::vector<NetworkApplicationInfo>>;

// The named element variables of a query's network applications. Each list holds the pairs of the
// most recently named variable first.
struct IndexingState {
    std::vector<std::pair<std::string, NetworkIOElementVariable>> networkInputVariables;
    std::vector<std::pair<std::string, NetworkIOElementVariable>> networkOutputVariables;
};

// Names every element of every application's input, then output, through the format's
// `compileVariable`. Applications are numbered over the whole meta-network, in the order of
// `toListOfApplications`, and the count is the meta-network's total: a format that declares one
// network per application then finds each name's network declared.
IndexingState indexQueryVariables(const GlobalCtx& ctx, const QueryFormat& format, const MetaNetworkApplications& meta);

// The names (inputs then outputs; a later duplicate wins), the context's variable names (newest
// first) and the user's variables.
VariableStore buildVariableStore(const IndexingState& state, const GlobalCtx& ctx);
// The same with the context's names given (`completeNamedCtx` of the context), so that the queries
// of a property share them.
VariableStore buildVariableStore(const IndexingState& state, const GlobalCtx& ctx, SharedNames contextNames);

// One entry per application, in `toListOfApplications` order. A network missing from the context is
// the developer error "missing network '<name>' in context.".
MetaNetwork buildMetaNetworkEntries(const MetaNetworkApplications& meta,
                                    const std::map<std::string, NetworkContextInfo>& networkCtx);

}  // namespace quorlan
