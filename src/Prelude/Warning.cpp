#include "Prelude/Warning.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include "Platform/Overloaded.hpp"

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
    std::vector<SummarisedCompileWarning> uniqueWarnings;  // recording order
    std::map<PropertyKey, std::vector<std::pair<std::string, Indices>>> underSpecifiedProblemSpaceVars;
    std::map<FormatKey, std::int64_t> unsoundStrictnessConversions;
    std::map<FormatKey, std::vector<std::pair<std::int64_t, Indices>>> allConstantNetworkInputVars;
    std::map<FormatKey, std::map<UnderConstrainedVariables, std::vector<std::int64_t>>>
        unboundedNetworkInputs;
};

FormatKey formatKey(QueryFormatID format, const QueryAddress& address) {
    return {format, address.first.propertyID, address.first.propertyName};
}

template <class T>
std::vector<T> reversed(std::vector<T> items) {
    std::reverse(items.begin(), items.end());
    return items;
}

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
                PropertyKey key{w.property.propertyID, w.property.propertyName};
                state.underSpecifiedProblemSpaceVars[key].emplace_back(w.variableName,
                                                                       w.property.propertyIndices);
            },
            [&](const UnsoundStrictOrderConversion& w) {
                state.unsoundStrictnessConversions[formatKey(w.queryFormat, w.queryAddress)] += 1;
            },
            [&](const AllConstantNetworkInputVars& w) {
                state.allConstantNetworkInputVars[formatKey(w.queryFormat, w.queryAddress)]
                    .emplace_back(w.queryAddress.second, w.queryAddress.first.propertyIndices);
            },
            [&](const UnboundedNetworkInputVariables& w) {
                state.unboundedNetworkInputs[formatKey(w.queryFormat, w.queryAddress)][w.variables]
                    .push_back(w.queryAddress.second);
            },
        },
        warning);
}

std::int64_t propertyIdentifierOf(const SummarisedCompileWarning& summary) {
    return std::visit(Overloaded{
                          [](const UnusedResourcesSummary&) -> std::int64_t { return 0; },
                          [](const TrivialPropertySummary& s) { return s.property.propertyID; },
                          [](const auto& s) -> std::int64_t { return s.propertyID; },
                      },
                      summary);
}

}  // namespace

std::vector<SummarisedCompileWarning> groupWarnings(const std::vector<CompileWarning>& warnings) {
    CombiningState state;
    for (const CompileWarning& warning : warnings) record(state, warning);

    std::vector<SummarisedCompileWarning> candidates = reversed(std::move(state.uniqueWarnings));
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
        for (auto& [variables, queryNumbers] : byVariables) {
            summary.groups.emplace_back(reversed(std::move(queryNumbers)), variables);
        }
        candidates.push_back(std::move(summary));
    }

    // Unused resources first, all tied; the rest by property identifier alone.
    auto rank = [](const SummarisedCompileWarning& s) {
        bool unused = std::holds_alternative<UnusedResourcesSummary>(s);
        return std::pair<int, std::int64_t>(unused ? 0 : 1, unused ? 0 : propertyIdentifierOf(s));
    };
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](const auto& a, const auto& b) { return rank(a) < rank(b); });
    return candidates;
}

namespace {

// Builds a line of words with += only: GCC 12 at -O3 warns falsely (-Wrestrict) on chains of
// std::string operator+.
class Words {
public:
    Words& add(std::string_view word) {
        if (!out_.empty()) out_ += ' ';
        out_ += word;
        return *this;
    }
    Words& add(std::int64_t n) { return add(std::to_string(n)); }
    std::string str() const { return out_; }

private:
    std::string out_;
};

std::string showIndices(const std::vector<std::int64_t>& indices) {
    std::string out = "[";
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i > 0) out += ',';
        out += std::to_string(indices[i]);
    }
    out += ']';
    return out;
}

template <class T, class Show>
std::string showList(const T& items, Show&& showItem) {
    std::string out = "[";
    bool first = true;
    for (const auto& item : items) {
        if (!first) out += ',';
        first = false;
        out += showItem(item);
    }
    out += ']';
    return out;
}

std::string showPair(const std::string& a, const std::string& b) {
    std::string out = "(";
    out += a;
    out += ',';
    out += b;
    out += ')';
    return out;
}

std::string showVariables(const UnderConstrainedVariables& variables) {
    return showList(variables, [](const auto& v) { return showPair(v.first, show(v.second)); });
}

}  // namespace

platform::Doc pretty(const SummarisedCompileWarning& summary) {
    Words words;
    std::visit(
        Overloaded{
            [&](const UnusedResourcesSummary& s) {
                words.add("UnusedResourcesSummary").add(show(s.resourceKind));
                words.add(showList(s.names, [](const std::string& n) { return n; }));
            },
            [&](const TrivialPropertySummary& s) {
                words.add("TrivialPropertySummary").add(show(s.property));
                words.add(s.value ? "True" : "False");
            },
            [&](const UnderSpecifiedProblemSpaceVariablesSummary& s) {
                words.add("UnderSpecifiedProblemSpaceVariablesSummary").add(s.propertyID);
                words.add(s.propertyName).add(showList(s.variables, [](const auto& v) {
                    return showPair(v.first, showIndices(v.second));
                }));
            },
            [&](const UnsoundStrictOrderConversionsSummary& s) {
                words.add("UnsoundStrictOrderConversionsSummary").add(show(s.queryFormat));
                words.add(s.propertyID).add(s.propertyName).add(s.count);
            },
            [&](const AllConstantNetworkInputVariablesSummary& s) {
                words.add("AllConstantNetworkInputVariablesSummary").add(show(s.queryFormat));
                words.add(s.propertyID).add(s.propertyName).add(showList(s.queries, [](const auto& q) {
                    return showPair(std::to_string(q.first), showIndices(q.second));
                }));
            },
            [&](const UnboundedNetworkInputVariablesSummary& s) {
                words.add("UnboundedNetworkInputVariablesSummary").add(show(s.queryFormat));
                words.add(s.propertyID).add(s.propertyName).add(showList(s.groups, [](const auto& g) {
                    return showPair(showIndices(g.first), showVariables(g.second));
                }));
            },
        },
        summary);
    return platform::text(words.str());
}

}  // namespace quorlan
