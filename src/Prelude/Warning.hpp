#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Assertion.hpp"
#include "Platform/Doc.hpp"
#include "Platform/Exceptions.hpp"
#include "Prelude/Prettyprinter.hpp"
#include "Resource.hpp"
#include "Verify/Core.hpp"
#include "Verify/QueryFormat/Core.hpp"

namespace quorlan {

// Network input variables lacking bounds, each with what it lacks.
using UnderConstrainedVariables = std::vector<std::pair<std::string, UnderConstrainedVariableStatus>>;

// ---------------------------------------------------------------------------------------------
// Warnings as the passes record them.

// Resources of one kind that were given to the run but that the specification never uses.
struct UnusedResources {
    ExternalResource resourceKind;
    std::set<std::string> names;  // never empty
    friend bool operator==(const UnusedResources&, const UnusedResources&) = default;
};

// A property that evaluated to a constant without any verifier call.
struct TrivialProperty {
    PropertyAddress property;
    bool value;
    friend bool operator==(const TrivialProperty&, const TrivialProperty&) = default;
};

// A quantified variable that is not always directly related to a network input or output.
struct UnderSpecifiedProblemSpaceVar {
    PropertyAddress property;
    std::string variableName;
    friend bool operator==(const UnderSpecifiedProblemSpaceVar&,
                           const UnderSpecifiedProblemSpaceVar&) = default;
};

// A strict inequality that the query format's writer replaced by a non-strict one.
struct UnsoundStrictOrderConversion {
    QueryFormatID queryFormat;
    QueryAddress queryAddress;
    friend bool operator==(const UnsoundStrictOrderConversion&,
                           const UnsoundStrictOrderConversion&) = default;
};

// Every network input of the query was fixed to a constant.
struct AllConstantNetworkInputVars {
    QueryFormatID queryFormat;
    QueryAddress queryAddress;
    friend bool operator==(const AllConstantNetworkInputVars&,
                           const AllConstantNetworkInputVars&) = default;
};

// The warning lists at most this many variables of a query: with more, the first ones but one, a
// count of those left out, and the last.
inline constexpr std::size_t unboundedInputsShown = 5;

// Network input variables of the query that lack a lower bound, an upper bound or both. Only what
// the warning prints is kept: all of them when there are at most `unboundedInputsShown`, otherwise
// the first `unboundedInputsShown - 1` and the last, with the number left out between them (a run
// of many queries over large inputs would otherwise hold every input's name of every query).
struct UnboundedNetworkInputVariables {
    QueryFormatID queryFormat;
    QueryAddress queryAddress;
    UnderConstrainedVariables variables;  // never empty
    std::int64_t omitted = 0;
    friend bool operator==(const UnboundedNetworkInputVariables&,
                           const UnboundedNetworkInputVariables&) = default;
};

using CompileWarning = std::variant<UnusedResources, TrivialProperty, UnderSpecifiedProblemSpaceVar,
                                    UnsoundStrictOrderConversion, AllConstantNetworkInputVars,
                                    UnboundedNetworkInputVariables>;

// ---------------------------------------------------------------------------------------------
// Warnings after grouping, as they are printed.

struct UnusedResourcesSummary {
    ExternalResource resourceKind;
    std::set<std::string> names;
    friend bool operator==(const UnusedResourcesSummary&, const UnusedResourcesSummary&) = default;
};

struct TrivialPropertySummary {
    PropertyAddress property;
    bool value;
    friend bool operator==(const TrivialPropertySummary&, const TrivialPropertySummary&) = default;
};

// Every under-specified variable of one property: its name and the property indices it came from,
// most recently recorded first.
struct UnderSpecifiedProblemSpaceVariablesSummary {
    std::int64_t propertyID;
    std::string propertyName;
    std::vector<std::pair<std::string, std::vector<std::int64_t>>> variables;
    friend bool operator==(const UnderSpecifiedProblemSpaceVariablesSummary&,
                           const UnderSpecifiedProblemSpaceVariablesSummary&) = default;
};

// How many strict inequalities of one property were converted for one query format.
struct UnsoundStrictOrderConversionsSummary {
    QueryFormatID queryFormat;
    std::int64_t propertyID;
    std::string propertyName;
    std::int64_t count;
    friend bool operator==(const UnsoundStrictOrderConversionsSummary&,
                           const UnsoundStrictOrderConversionsSummary&) = default;
};

// The queries of one property and format whose inputs were all constant: query number and
// property indices, most recently recorded first.
struct AllConstantNetworkInputVariablesSummary {
    QueryFormatID queryFormat;
    std::int64_t propertyID;
    std::string propertyName;
    std::vector<std::pair<std::int64_t, std::vector<std::int64_t>>> queries;
    friend bool operator==(const AllConstantNetworkInputVariablesSummary&,
                           const AllConstantNetworkInputVariablesSummary&) = default;
};

// Queries whose warnings print the same variables: their numbers (most recent first), the variables
// and the number left out of them (see `UnboundedNetworkInputVariables`).
struct UnboundedInputsGroup {
    std::vector<std::int64_t> queries;
    UnderConstrainedVariables variables;
    std::int64_t omitted = 0;
    friend bool operator==(const UnboundedInputsGroup&, const UnboundedInputsGroup&) = default;
};

// The queries of one property and format with unbounded inputs, grouped by the variables printed.
struct UnboundedNetworkInputVariablesSummary {
    QueryFormatID queryFormat;
    std::int64_t propertyID;
    std::string propertyName;
    std::vector<UnboundedInputsGroup> groups;
    friend bool operator==(const UnboundedNetworkInputVariablesSummary&,
                           const UnboundedNetworkInputVariablesSummary&) = default;
};

using SummarisedCompileWarning =
    std::variant<UnusedResourcesSummary, TrivialPropertySummary,
                 UnderSpecifiedProblemSpaceVariablesSummary, UnsoundStrictOrderConversionsSummary,
                 AllConstantNetworkInputVariablesSummary, UnboundedNetworkInputVariablesSummary>;

// Merges the warnings that concern the same property (and query format) into one summary each.
// The result holds the unused-resource summaries first (most recent first), then the rest in
// ascending order of property identifier; see the definition for the order within a property.
std::vector<SummarisedCompileWarning> groupWarnings(const std::vector<CompileWarning>& warnings);

// The text of one grouped warning, printed after "Warning:".
platform::Doc pretty(const SummarisedCompileWarning& summary);

// The documents of the summaries in the printer's list layout.
platform::Doc pretty(const std::vector<SummarisedCompileWarning>& summaries);

// ---------------------------------------------------------------------------------------------
// The lists inside the warning texts.

// A position of an indexed property: the numbers of its tensor index (empty when not indexed).
using TensorIndex = std::vector<std::int64_t>;

// How a name or a query number stands in a list.
platform::Doc prettyObject(const std::string& name);
platform::Doc prettyObject(std::int64_t queryID);

// The objects in ascending order, each in single quotes when `quote` is set, joined as "a", "a and
// b", "a, b and c", after the singular word for one object and the plural word otherwise:
// "variables 'x' and 'y'", "query 4". The objects must not be empty.
template <class T>
platform::Doc prettyObjects(bool quote, const platform::Doc& singular, const platform::Doc& plural,
                            std::vector<T> objects) {
    if (objects.empty()) platform::developerError(platform::text("prettyObjects: no objects to print"));
    std::sort(objects.begin(), objects.end());
    std::vector<platform::Doc> docs;
    docs.reserve(objects.size());
    for (const T& x : objects) docs.push_back(quote ? quotePretty(prettyObject(x)) : prettyObject(x));
    return (objects.size() == 1 ? singular : plural) + platform::space() + prettyNonEmptyList(docs);
}

// "variable 'x'", "variables 'x' and 'y'".
platform::Doc prettyVariables(const std::vector<std::string>& names);
// "query 3", "queries 1, 2 and 7".
platform::Doc prettyQueryIDs(const std::vector<std::int64_t>& queryIDs);

// The positions of a property in single quotes, in the given order: 'p!0', 'p!1' and 'p!2'; a
// position with an empty index is the name alone. Nothing for a property that is not indexed
// (exactly one, empty, index). The indices must not be empty.
std::optional<platform::Doc> prettyTensorIndices(const std::string& propertyName, const std::vector<TensorIndex>& indices);

// The objects by `printObjects`, then " in" and the positions when the property is indexed.
template <class T, class Printer>
platform::Doc prettyObjectsAndTensorIndices(Printer&& printObjects, const std::string& propertyName,
                                            const std::pair<std::vector<T>, std::vector<TensorIndex>>& entry) {
    platform::Doc out = printObjects(entry.first);
    if (std::optional<platform::Doc> positions = prettyTensorIndices(propertyName, entry.second))
        out += platform::text(" in") + platform::space() + *positions;
    return out;
}

// Which objects occur at which positions of the property: one line "- <objects> in <positions>"
// per distinct list of positions, in ascending order of those lists, the objects sharing exactly
// the same positions on one line; each object's positions in the reverse of their order in
// `pairs`. The block is indented by two. `pairs` must not be empty.
template <class T, class Printer>
platform::Doc prettyObjectsAndTensorIndicesList(Printer&& printObjects, const std::string& propertyName,
                                                const std::vector<std::pair<T, TensorIndex>>& pairs) {
    if (pairs.empty()) platform::developerError(platform::text("prettyObjectsAndTensorIndicesList: no objects"));
    std::map<T, std::vector<TensorIndex>> byObject;
    for (const auto& [object, index] : pairs) {
        std::vector<TensorIndex>& indices = byObject[object];
        indices.insert(indices.begin(), index);
    }
    // std::map orders lists element by element, a proper prefix first.
    std::map<std::vector<TensorIndex>, std::vector<T>> byPositions;
    for (const auto& [object, indices] : byObject) byPositions[indices].push_back(object);
    std::vector<platform::Doc> lines;
    lines.reserve(byPositions.size());
    for (const auto& [indices, objects] : byPositions) {
        lines.push_back(platform::text("-") + platform::space() +
                        prettyObjectsAndTensorIndices<T>(printObjects, propertyName, std::pair{objects, indices}));
    }
    return platform::indent(2, vsep(lines));
}

}  // namespace quorlan
