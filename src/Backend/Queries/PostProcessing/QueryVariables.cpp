/*
 * Turns the applications of a meta-network into named element variables, then into the lookup
 * tables and network entries that go with a query. indexQueryVariables goes through the
 * applications once and gathers one chunk of names per input and one per output;
 * buildVariableStore takes the resulting state and merges both lists into a map from name to
 * variable. buildMetaNetworkEntries walks the same kind of application list, so for the same
 * meta-network its entries line up with the application indices used in the names.
 */
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"

#include <algorithm>
#include <cstdint>

#include "Syntax/Error.hpp"

namespace quorlan {

namespace {

using NamedVars = std::vector<std::pair<std::string, NetworkIOElementVariable>>;

NamedVars nameElements(const GlobalCtx& ctx, const QueryFormat& format, const std::string& network,
                       std::int64_t count, std::int64_t index, InputOrOutput side, TensorVariable v) {
    lookupTensorVariableInfo(ctx, v);
    const syntax::Tensor<TensorVariable> elements = lookupNetworkElementVariables(ctx, v);
    const std::vector<TensorVariable> list = tensorVariableElements(elements);
    NamedVars out;
    out.reserve(list.size());
    // Filled once with what the elements share; only the parent indices change from one element to
    // the next.
    QueryVariableInfo info;
    info.networkName = network;
    info.numberOfNetworkApps = count;
    info.networkAppIndex = index;
    info.inputOrOutput = side;
    info.parentVariableShape = elements.shape();
    for (TensorVariable x : list) {
        const TensorVariableInfo& xInfo = lookupTensorVariableInfo(ctx, x);
        // Assigned in place: the list's room is reused from element to element.
        if (xInfo.parentVariable) info.parentVariableIndices = xInfo.parentVariable->second;
        else info.parentVariableIndices.clear();
        out.emplace_back(format.compileVariable(info), NetworkIOElementVariable(toLv(x)));
    }
    return out;
}

// The chunks newest first, each in its own order.
NamedVars newestFirst(std::vector<NamedVars>& chunks) {
    // Only the chunks are reversed: [a0, a1] followed by [b0] gives b0, a0, a1. The pairs are
    // moved out, so the caller's chunks are spent afterwards.
    NamedVars out;
    for (auto it = chunks.rbegin(); it != chunks.rend(); ++it)
        for (auto& p : *it) out.push_back(std::move(p));
    return out;
}

}  // namespace

IndexingState indexQueryVariables(const GlobalCtx& ctx, const QueryFormat& format, const MetaNetworkApplications& meta) {
    const auto applications = toListOfApplications(meta);
    const auto count = static_cast<std::int64_t>(applications.size());
    std::vector<NamedVars> inputs, outputs;
    std::int64_t index = 0;
    // Input and output of one application share its index, which advances only after both are
    // named: two applications give count 2 and indices 0 and 1.
    for (const auto& [network, app] : applications) {
        inputs.push_back(nameElements(ctx, format, network, count, index, InputOrOutput::Input, app.inputVariable));
        outputs.push_back(nameElements(ctx, format, network, count, index, InputOrOutput::Output, app.outputVariable));
        ++index;
    }
    return IndexingState{newestFirst(inputs), newestFirst(outputs)};
}

VariableStore buildVariableStore(const IndexingState& state, const GlobalCtx& ctx) {
    // Newest first, as witness reconstruction looks levels up: level l at position length - l - 1.
    return buildVariableStore(state, ctx, sharedNamedCtx(ctx));
}

VariableStore buildVariableStore(const IndexingState& state, const GlobalCtx& ctx, SharedNames contextNames) {
    VariableStore store;
    // Sorted by name first (a later duplicate last among its equals), so that the map is filled at
    // its end: hundreds of names cost no search each.
    std::vector<const std::pair<std::string, NetworkIOElementVariable>*> named;
    named.reserve(state.networkInputVariables.size() + state.networkOutputVariables.size());
    for (const auto* list : {&state.networkInputVariables, &state.networkOutputVariables})
        for (const auto& p : *list) named.push_back(&p);
    // The sort must be stable: equal names keep their list order, inputs before outputs, which
    // lets the loop below pick the later one.
    std::stable_sort(named.begin(), named.end(), [](const auto* l, const auto* r) { return l->first < r->first; });
    SharedVariableMapping::Map mapping;
    for (std::size_t i = 0; i < named.size(); ++i) {
        // Skips each duplicate but the last: if an input and an output are both named x, the
        // output's entry is the one kept.
        if (i + 1 < named.size() && named[i + 1]->first == named[i]->first) continue;
        mapping.emplace_hint(mapping.end(), named[i]->first, named[i]->second);
    }
    store.queryVariableMapping = std::move(mapping);
    store.quorlanVariableCtx = std::move(contextNames);
    for (TensorVariable v : ctx.userTensorVariables) store.userVariables.insert(UserVariable(toLv(v)));
    return store;
}

MetaNetwork buildMetaNetworkEntries(const MetaNetworkApplications& meta,
                                    const std::map<std::string, NetworkContextInfo>& networkCtx) {
    MetaNetwork out;
    for (const auto& [network, app] : toListOfApplications(meta)) {
        // A network applied twice is looked up twice and yields two entries with the same name.
        auto it = networkCtx.find(network);
        if (it == networkCtx.end()) developerError(platform::text("missing network '" + network + "' in context."));
        out.push_back(MetaNetworkEntry{network, it->second});
    }
    return out;
}

}  // namespace quorlan
