/*
 * Checks how groupWarnings condenses a list of single compile warnings into summaries. Each case
 * gives the warnings in the order they were raised and the full list of summaries expected from
 * them. The lists are compared whole, so both the merging and the order of the result are fixed
 * here. One parameterised test runs the table, and each row becomes a test of its own with the
 * row's name.
 */
#include "Prelude/Warning.hpp"

#include <gtest/gtest.h>

namespace quorlan {
namespace {

using Status = UnderConstrainedVariableStatus;
constexpr auto Marabou = QueryFormatID::MarabouQueries;
constexpr auto VNNLib = QueryFormatID::VNNLibQueries;

// Builds a property address with short defaults. Cases vary the identifier to get separate
// properties, and the indices to get several instances of the same property.
PropertyAddress prop(std::int64_t id, std::string name = "p", std::vector<std::int64_t> ix = {}) {
    return PropertyAddress{id, std::move(name), std::move(ix)};
}

struct GroupingCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    std::vector<CompileWarning> warnings;
    // Order counts here, both between the summaries and inside the lists they carry.
    std::vector<SummarisedCompileWarning> expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a case fails;
// without it the report would show the raw bytes of the struct.
void PrintTo(const GroupingCase& c, std::ostream* os) { *os << c.name; }

class PreludeGroupWarnings : public testing::TestWithParam<GroupingCase> {};

TEST_P(PreludeGroupWarnings, MergesAndOrders) {
    const GroupingCase& c = GetParam();
    EXPECT_EQ(groupWarnings(c.warnings), c.expected);
}

// Two variable sets that differ in content, so warnings sharing one set can be merged while the
// other set stays a separate group.
const UnderConstrainedVariables varsA = {{"x", Status::Unconstrained}};
const UnderConstrainedVariables varsB = {{"x", Status::BoundedAbove}, {"y", Status::BoundedBelow}};

// Summaries of unused resources come first, and Marabou entries go before VNNLib ones. Strict
// conversions are counted per property whatever the indices: property 5 is recorded three times,
// once with index 1, and gives a single summary with the count 3. Unbounded inputs are grouped by
// their variables and by the number left out, with the latest query first: queries 1 and 3 share
// varsB and become {3, 1}, while query 2 with varsA forms its own group. Repeated under-specified
// variables are kept, not merged.
INSTANTIATE_TEST_SUITE_P(
    Table, PreludeGroupWarnings,
    testing::Values(
        GroupingCase{"Empty", {}, {}},
        GroupingCase{"UnusedResourcesMostRecentFirstAndBeforeOthers",
                     {TrivialProperty{prop(0), true},
                      UnusedResources{ExternalResource::Network, {"n"}},
                      UnusedResources{ExternalResource::Dataset, {"d"}}},
                     {UnusedResourcesSummary{ExternalResource::Dataset, {"d"}},
                      UnusedResourcesSummary{ExternalResource::Network, {"n"}},
                      TrivialPropertySummary{prop(0), true}}},
        GroupingCase{"TrivialPropertiesByIdentifier",
                     {TrivialProperty{prop(3), true}, TrivialProperty{prop(1), false},
                      TrivialProperty{prop(2), true}},
                     {TrivialPropertySummary{prop(1), false}, TrivialPropertySummary{prop(2), true},
                      TrivialPropertySummary{prop(3), true}}},
        GroupingCase{"StrictConversionsCountedPerProperty",
                     {UnsoundStrictOrderConversion{Marabou, {prop(5, "q"), 1}},
                      UnsoundStrictOrderConversion{Marabou, {prop(2, "p"), 1}},
                      UnsoundStrictOrderConversion{Marabou, {prop(5, "q"), 2}},
                      UnsoundStrictOrderConversion{Marabou, {prop(5, "q", {1}), 3}}},
                     {UnsoundStrictOrderConversionsSummary{Marabou, 2, "p", 1},
                      UnsoundStrictOrderConversionsSummary{Marabou, 5, "q", 3}}},
        GroupingCase{"UnderSpecifiedVariablesMostRecentFirstDuplicatesKept",
                     {UnderSpecifiedProblemSpaceVar{prop(0, "p", {0}), "x"},
                      UnderSpecifiedProblemSpaceVar{prop(0, "p", {1}), "y"},
                      UnderSpecifiedProblemSpaceVar{prop(0, "p", {2}), "x"}},
                     {UnderSpecifiedProblemSpaceVariablesSummary{
                         0, "p", {{"x", {2}}, {"y", {1}}, {"x", {0}}}}}},
        GroupingCase{"UnboundedInputsGroupedByVariables",
                     {UnboundedNetworkInputVariables{Marabou, {prop(0), 1}, varsB},
                      UnboundedNetworkInputVariables{Marabou, {prop(0), 2}, varsA},
                      UnboundedNetworkInputVariables{Marabou, {prop(0), 3}, varsB}},
                     {UnboundedNetworkInputVariablesSummary{
                         Marabou, 0, "p", {{{2}, varsA}, {{3, 1}, varsB}}}}},
        GroupingCase{"UnboundedInputsCutWhenRecordedGroupedByWhatIsLeftOut",
                     {UnboundedNetworkInputVariables{Marabou, {prop(0), 1}, varsA, 3},
                      UnboundedNetworkInputVariables{Marabou, {prop(0), 2}, varsA, 0},
                      UnboundedNetworkInputVariables{Marabou, {prop(0), 3}, varsA, 3}},
                     {UnboundedNetworkInputVariablesSummary{
                         Marabou, 0, "p", {{{2}, varsA, 0}, {{3, 1}, varsA, 3}}}}},
        GroupingCase{"FormatsApartMarabouFirst",
                     {AllConstantNetworkInputVars{VNNLib, {prop(0, "p", {4}), 1}},
                      AllConstantNetworkInputVars{Marabou, {prop(0), 7}}},
                     {AllConstantNetworkInputVariablesSummary{Marabou, 0, "p", {{7, {}}}},
                      AllConstantNetworkInputVariablesSummary{VNNLib, 0, "p", {{1, {4}}}}}},
        GroupingCase{"WithinOnePropertyTrivialBeforeUnderSpecified",
                     {UnderSpecifiedProblemSpaceVar{prop(1), "x"},
                      UnboundedNetworkInputVariables{Marabou, {prop(0), 1}, varsA},
                      TrivialProperty{prop(1), false}},
                     {UnboundedNetworkInputVariablesSummary{Marabou, 0, "p", {{{1}, varsA}}},
                      TrivialPropertySummary{prop(1), false},
                      UnderSpecifiedProblemSpaceVariablesSummary{1, "p", {{"x", {}}}}}}),
    [](const testing::TestParamInfo<GroupingCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quorlan
