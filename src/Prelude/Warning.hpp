#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Data/Assertion.hpp"
#include "Platform/Doc.hpp"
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

// Network input variables of the query that lack a lower bound, an upper bound or both.
struct UnboundedNetworkInputVariables {
    QueryFormatID queryFormat;
    QueryAddress queryAddress;
    UnderConstrainedVariables variables;  // never empty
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

// The queries of one property and format with unbounded inputs, grouped by their variables:
// each group is its query numbers (most recent first) and the shared variables list.
struct UnboundedNetworkInputVariablesSummary {
    QueryFormatID queryFormat;
    std::int64_t propertyID;
    std::string propertyName;
    std::vector<std::pair<std::vector<std::int64_t>, UnderConstrainedVariables>> groups;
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

// The document of one grouped warning, printed after "Warning:". For now it names the alternative
// and shows its fields plainly; the texts shown to users replace it with the diagnostics printer.
platform::Doc pretty(const SummarisedCompileWarning& summary);

}  // namespace quorlan
