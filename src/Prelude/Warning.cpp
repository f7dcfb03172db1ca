/*
 * Condenses the individual warnings of a compilation into an ordered list of summaries and renders
 * them as prose. groupWarnings passes the warnings in order to record, which either appends a
 * finished summary or files the data in a map of CombiningState, keyed by property and, for some
 * kinds, by query format as well. The maps are then emptied into one summary per key, and the list
 * is sorted. The pretty overloads pick up from there and send each summary to the text builder for
 * its kind; the two halves share nothing but the summaries.
 */
#include "Prelude/Warning.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include "Platform/Overloaded.hpp"
#include "Prelude/IssueTracker.hpp"

namespace quorlan {

namespace {

using platform::Overloaded;

using PropertyKey = std::tuple<std::int64_t, std::string>;
using FormatKey = std::tuple<QueryFormatID, std::int64_t, std::string>;
using Indices = std::vector<std::int64_t>;

// The state threaded through the warnings. Every merged list grows at its front, so it holds its
// entries most recent first; std::vector grows at the back, so lists are kept in recording order
// here and reversed when the summaries are built.
struct CombiningState {
    // Kinds that are not merged: two equal trivial-property warnings stay two entries.
    std::vector<SummarisedCompileWarning> uniqueWarnings;  // recording order
    // Each entry pairs a variable name with the property indices it was reported at.
    std::map<PropertyKey, std::vector<std::pair<std::string, Indices>>> underSpecifiedProblemSpaceVars;
    std::map<FormatKey, std::int64_t> unsoundStrictnessConversions;
    // Each entry pairs a query number with the property indices of that query.
    std::map<FormatKey, std::vector<std::pair<std::int64_t, Indices>>> allConstantNetworkInputVars;
    // The inner key holds the variables and the omitted count, so queries share a group only when
    // both agree: queries 1 and 4 with equal variables and nothing omitted form one group, while
    // the same variables with 2 omitted start another.
    std::map<FormatKey, std::map<std::pair<UnderConstrainedVariables, std::int64_t>, std::vector<std::int64_t>>>
        unboundedNetworkInputs;
};

// Leaves out the property indices and the query number, so the queries of one property merge
// whatever their indices. The format comes first in the tuple, so summaries of one kind and
// property come out of the map in format order, which the later stable sort keeps.
FormatKey formatKey(QueryFormatID format, const QueryAddress& address) {
    return {format, address.first.propertyID, address.first.propertyName};
}

// Takes the list by value so that callers can move theirs in and no elements are copied.
template <class T>
std::vector<T> reversed(std::vector<T> items) {
    std::reverse(items.begin(), items.end());
    return items;
}

// Files one warning, touching a single field of the state. There is no catch-all branch, so a kind
// added to the variant needs its own branch before this compiles.
void record(CombiningState& state, const CompileWarning& warning) {
    std::visit(
        Overloaded{
            [&](const UnusedResources& w) {
                state.uniqueWarnings.push_back(UnusedResourcesSummary{w.resourceKind, w.names});
            },
            [&](const TrivialProperty& w) {
                state.uniqueWarnings.push_back(TrivialPropertySummary{w.property, w.value});
            },
            [&](const UnderSpecifiedProblemSpaceVar& w) {
                // The indices stay out of the key and travel with the entry: variable x reported
                // at indices 0 and 1 of one property gives one summary with two entries.
                PropertyKey key{w.property.propertyID, w.property.propertyName};
                state.underSpecifiedProblemSpaceVars[key].emplace_back(w.variableName,
                                                                       w.property.propertyIndices);
            },
            [&](const UnsoundStrictOrderConversion& w) {
                // A missing entry starts at 0, so the first conversion for a key makes the count
                // 1.
                state.unsoundStrictnessConversions[formatKey(w.queryFormat, w.queryAddress)] += 1;
            },
            [&](const AllConstantNetworkInputVars& w) {
                state.allConstantNetworkInputVars[formatKey(w.queryFormat, w.queryAddress)]
                    .emplace_back(w.queryAddress.second, w.queryAddress.first.propertyIndices);
            },
            [&](const UnboundedNetworkInputVariables& w) {
                state.unboundedNetworkInputs[formatKey(w.queryFormat, w.queryAddress)][{w.variables, w.omitted}]
                    .push_back(w.queryAddress.second);
            },
        },
        warning);
}

// Unused resources belong to no property, hence the 0. The generic branch accepts a new kind of
// summary without further change, provided it has a propertyID field.
std::int64_t propertyIdentifierOf(const SummarisedCompileWarning& summary) {
    return std::visit(Overloaded{
                          [](const UnusedResourcesSummary&) -> std::int64_t { return 0; },
                          [](const TrivialPropertySummary& s) { return s.property.propertyID; },
                          [](const auto& s) -> std::int64_t { return s.propertyID; },
                      },
                      summary);
}

}  // namespace

// The order in which the blocks below append their candidates is visible in the result, because
// the final sort is stable. For one property, trivial results come first, then under-specified
// variables, strictness conversions, constant inputs and unbounded inputs. No warnings give an
// empty list.
std::vector<SummarisedCompileWarning> groupWarnings(const std::vector<CompileWarning>& warnings) {
    CombiningState state;
    for (const CompileWarning& warning : warnings) record(state, warning);

    // Two trivial results for the same property therefore come out with the later one first.
    std::vector<SummarisedCompileWarning> candidates = reversed(std::move(state.uniqueWarnings));
    // Binding by non-const reference lets the lists be moved out; the state is not read again
    // afterwards.
    for (auto& [key, variables] : state.underSpecifiedProblemSpaceVars) {
        candidates.push_back(UnderSpecifiedProblemSpaceVariablesSummary{
            std::get<0>(key), std::get<1>(key), reversed(std::move(variables))});
    }
    for (auto& [key, count] : state.unsoundStrictnessConversions) {
        candidates.push_back(UnsoundStrictOrderConversionsSummary{
            std::get<0>(key), std::get<1>(key), std::get<2>(key), count});
    }
    for (auto& [key, queries] : state.allConstantNetworkInputVars) {
        candidates.push_back(AllConstantNetworkInputVariablesSummary{
            std::get<0>(key), std::get<1>(key), std::get<2>(key), reversed(std::move(queries))});
    }
    for (auto& [key, byVariables] : state.unboundedNetworkInputs) {
        UnboundedNetworkInputVariablesSummary summary{std::get<0>(key), std::get<1>(key),
                                                      std::get<2>(key), {}};
        // Here `variables` is the whole inner key: first the variable list, then the omitted
        // count.
        for (auto& [variables, queryNumbers] : byVariables) {
            summary.groups.push_back(UnboundedInputsGroup{reversed(std::move(queryNumbers)), variables.first, variables.second});
        }
        candidates.push_back(std::move(summary));
    }

    // Unused resources first, all tied; the rest by property identifier alone.
    auto rank = [](const SummarisedCompileWarning& s) {
        // Unused resources rank (0, 0) and the others (1, ID), so an unused-resources summary
        // precedes even a negative ID. Summaries for property 3, unused resources and property 1
        // end up as unused resources, 1, 3.
        bool unused = std::holds_alternative<UnusedResourcesSummary>(s);
        return std::pair<int, std::int64_t>(unused ? 0 : 1, unused ? 0 : propertyIdentifierOf(s));
    };
    // Stability is required: the rank ignores kind, format and name, so an unstable sort could
    // shuffle summaries of the same property.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return candidates;
}

// ---------------------------------------------------------------------------------------------
// Texts

platform::Doc prettyObject(const std::string& name) { return platform::text(name); }
platform::Doc prettyObject(std::int64_t queryID) { return numeral(queryID); }

platform::Doc prettyVariables(const std::vector<std::string>& names) {
    return prettyObjects(true, platform::text("variable"), platform::text("variables"), names);
}

// Serves both as the printer handed over by allConstantInputs and as the heading text in
// unboundedVariablesListing.
platform::Doc prettyQueryIDs(const std::vector<std::int64_t>& queryIDs) {
    return prettyObjects(false, platform::text("query"), platform::text("queries"), queryIDs);
}

// A single empty index means the property has no indices to tell apart, so there is no text to
// show and the result is nullopt. Two or more indices are listed even when one of them is empty.
// Passing no indices at all breaks the precondition and raises a developer error.
std::optional<platform::Doc> prettyTensorIndices(const std::string& propertyName,
                                                 const std::vector<TensorIndex>& indices) {
    if (indices.empty()) platform::developerError(platform::text("prettyTensorIndices: no tensor indices"));
    if (indices.size() == 1 && indices.front().empty()) return std::nullopt;
    std::vector<platform::Doc> docs;
    docs.reserve(indices.size());
    for (const TensorIndex& index : indices) {
        // Only the name is known here, so 0 fills the ID field of the address.
        docs.push_back(quotePretty(pretty(PropertyAddress{0, propertyName, index})));
    }
    return prettyNonEmptyList(docs);
}

namespace {

using platform::Doc;
using platform::line;
using platform::space;
using platform::text;

Doc quoted(const std::string& s) { return quotePretty(text(s)); }

// The pieces joined by single spaces.
Doc words(const std::vector<Doc>& pieces) { return hsep(pieces); }

Doc variableLine(const std::pair<std::string, UnderConstrainedVariableStatus>& variable) {
    return words({text(variable.first), text("-"), pretty(variable.second)});
}

// One block per group of queries, in ascending order of their sorted numbers: "In queries ...:"
// and at most five of its variables below it.
Doc unboundedVariablesListing(std::vector<UnboundedInputsGroup> groups) {
    // The numbers inside each group must be sorted before the groups are compared, since the
    // comparison is lexicographic: {4, 1} and {2} become {1, 4} and {2}, in that order, whereas
    // unsorted they would come out the other way round.
    for (auto& group : groups) std::sort(group.queries.begin(), group.queries.end());
    // Groups with identical query numbers keep the order they arrived in.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.queries < b.queries; });
    std::vector<Doc> blocks;
    blocks.reserve(groups.size());
    for (const auto& [queryIDs, variables, omitted] : groups) {
        std::vector<Doc> lines;
        lines.reserve(variables.size() + 1);
        for (const auto& variable : variables) lines.push_back(variableLine(variable));
        // A list already cut when it was recorded gets the marker the cut would have given.
        if (omitted > 0 && !lines.empty()) {
            // The marker goes just before the last line, the position dotDotList uses: lines a, b,
            // c with 7 omitted become a, b, "... 7 more ...", c. Stepping back from the end needs
            // at least one line, hence the check above.
            lines.insert(lines.end() - 1, dotDotMarker(omitted));
        } else {
            // Nothing was cut earlier, so the limit is applied now. With a limit of 5, eight lines
            // become the first four, "... 3 more ..." and the last.
            lines = dotDotList(static_cast<std::int64_t>(unboundedInputsShown), lines);
        }
        // The colon is attached with + because words would put a space before it.
        blocks.push_back(words({text("In"), prettyQueryIDs(queryIDs) + text(":")}) + line() + platform::indent(2, vsep(lines)));
    }
    return platform::indent(2, vsep(blocks));
}

Doc unusedResources(const UnusedResourcesSummary& s) {
    // The plural "s" is glued to the printed kind, so the kind must print in the singular. The
    // names come from a set and are listed in ascending order.
    return words({text("the following"), pretty(s.resourceKind) + text("s were provided"),
                  text("but not used by the specification:"),
                  prettySet([](const std::string& name) { return text(name); }, s.names)});
}

Doc trivialProperty(const TrivialPropertySummary& s) {
    return words({text("The property"), quotePretty(pretty(s.property)), text("was found to evaluate to"),
                  quoted(s.value ? "True" : "False"),
                  text("without needing to call the verifier. This usually indicates a fault with either the"),
                  text("specification or any external datasets used.")});
}

// The variables appear in the order groupWarnings left them, most recent first.
Doc underSpecifiedVariables(const UnderSpecifiedProblemSpaceVariablesSummary& s) {
    return words({text("In property"), quoted(s.propertyName),
                  text("there are quantified variables that not always directly related to the input or output "
                       "of a network."),
                  text("This is frequently indicative of a bug in the specification. These variables are:")}) +
           line() +
           prettyObjectsAndTensorIndicesList<std::string>(prettyVariables, s.propertyName, s.variables);
}

// The wording says "at least one", so it reads the same for each count. Two line breaks in a row
// leave an empty line between the paragraphs.
Doc unsoundStrictOrderConversions(const UnsoundStrictOrderConversionsSummary& s) {
    return words({text("In property"), quoted(s.propertyName) + text(", at least one of the generated queries were found"),
                  text("to contain a strict inequality (i.e. constraints of the form 'x < y')."),
                  text("Unfortunately the"), pretty(s.queryFormat), text("only supports non-strict"),
                  text("inequalities (i.e. constraints of the form 'x <= y').")}) +
           line() + line() +
           words({text("In order to provide support, Quorlan has automatically converted the"),
                  text("strict inequalities to non-strict inequalites."),
                  text("This is not sound, but errors will be at most the floating point epsilon"),
                  text("used by the verifier, which is usually very small (e.g. 1e-9)."),
                  text("However, this may lead to unexpected behaviour (e.g. loss of the law of excluded middle).")}) +
           line() + line() + words({text("See"), text(githubIssuesAddress), text("for further details.")});
}

// Each query number is passed on with its property indices, so the listing can relate queries to
// the part of the property they came from.
Doc allConstantInputs(const AllConstantNetworkInputVariablesSummary& s) {
    return words({text("In some of the queries generated by property"), quoted(s.propertyName),
                  text("all network inputs were fixed to be constants."),
                  text("Unfortunately there is a known bug in Marabou that it sometimes erroneously returns"),
                  text("'unsat' for these type of queries. The queries are:")}) +
           line() + prettyObjectsAndTensorIndicesList<std::int64_t>(prettyQueryIDs, s.propertyName, s.queries) +
           line() + line() + words({text("See"), text(marabouIssuesAddress), text("for details.")});
}

// The listing receives its own copy of the groups, so sorting them leaves the summary unchanged.
Doc unboundedInputs(const UnboundedNetworkInputVariablesSummary& s) {
    return words({text("In property"), quoted(s.propertyName) +
                      text(", the following network input variables do not always have both"),
                  text("a lower and a upper bound."), text("This is not currently supported by the"),
                  pretty(s.queryFormat) + text(".")}) +
           line() + unboundedVariablesListing(s.groups);
}

}  // namespace

// Like record, this has no catch-all: a new kind of summary needs a text builder and a branch
// here.
platform::Doc pretty(const SummarisedCompileWarning& summary) {
    return std::visit(Overloaded{
                          [](const UnusedResourcesSummary& s) { return unusedResources(s); },
                          [](const TrivialPropertySummary& s) { return trivialProperty(s); },
                          [](const UnderSpecifiedProblemSpaceVariablesSummary& s) { return underSpecifiedVariables(s); },
                          [](const UnsoundStrictOrderConversionsSummary& s) { return unsoundStrictOrderConversions(s); },
                          [](const AllConstantNetworkInputVariablesSummary& s) { return allConstantInputs(s); },
                          [](const UnboundedNetworkInputVariablesSummary& s) { return unboundedInputs(s); },
                      },
                      summary);
}

// Keeps the order it is given, so the sorting done by groupWarnings decides what the reader sees
// first.
platform::Doc pretty(const std::vector<SummarisedCompileWarning>& summaries) {
    std::vector<platform::Doc> docs;
    docs.reserve(summaries.size());
    for (const SummarisedCompileWarning& summary : summaries) docs.push_back(pretty(summary));
    return platform::list(docs);
}

}  // namespace quorlan
