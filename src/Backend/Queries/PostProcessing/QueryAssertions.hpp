#pragma once
// The assertions of a query: built from its element relations, bounds-checked, then finished (terms
// ordered, signs normalised, assertions sorted, variables renamed) for the query format.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Queries/PostProcessing/ConstraintStatus.hpp"
#include "Backend/Queries/PostProcessing/QueryVariables.hpp"
#include "Backend/Queries/UserVariableElimination/Core.hpp"
#include "Data/AssertionRelation.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

using ElementAssertion = Assertion<NetworkIOElementVariable>;
using BuiltQueryAssertion = QueryAssertion<NetworkIOElementVariable>;

// The order of a query's assertions: several-term assertions before single-term ones, then the first
// variable, then the other variables lexicographically, then the relation, then the right-hand side.
// Coefficients are never compared.
std::weak_ordering compareQueryAssertions(const BuiltQueryAssertion& x, const BuiltQueryAssertion& y);

// e + k REL 0 as e REL -k, the terms in ascending variable order. A relation without terms is the
// `DevError` "Found trivial assertion"; a constant that is not a scalar the developer error of
// `extractRationalConstant`.
BuiltQueryAssertion buildQueryAssertion(const ElementAssertion& relation);
// The same for an assertion with a scalar constant, as the built form of its one element assertion.
BuiltQueryAssertion buildScalarQueryAssertion(const Assertion<TensorVariable>& relation);
// The same for an assertion of one term whose variable is renamed to `to`, without a renamed copy.
BuiltQueryAssertion buildRenamedScalarQueryAssertion(const Assertion<TensorVariable>& relation, TensorVariable to);

// The finishing of one query's assertions, piece by piece, so that queries with the same network
// variables can share it: an assertion's normalised parts, their order, and the named assertion.
class AssertionFinisher {
public:
    struct Parts {
        std::vector<BuiltQueryAssertion::Term> terms;
        QueryRelation rel = QueryRelation::EqRel;
        mpq_class rhs;
    };

    AssertionFinisher(const GlobalCtx& ctx, const IndexingState& state, const VariableStore& store);

    // The terms ordered and the signs normalised.
    Parts normalise(const BuiltQueryAssertion& a) const;
    // Whether `normalise` gives the assertion's own parts (one term with a positive coefficient),
    // with the same developer error for a variable without a position.
    bool normalisedAsBuilt(const BuiltQueryAssertion& a) const;
    // Whether `normalise` only negates the assertion (one term with a negative coefficient: the
    // term and the constant negated, the relation reversed), with the same developer error.
    bool normalisedAsNegated(const BuiltQueryAssertion& a) const;
    // The order of `compareQueryAssertions` on all keys but the right-hand sides, which come last
    // (coefficients are never compared).
    static std::weak_ordering compareTermsAndRelation(const std::vector<BuiltQueryAssertion::Term>& lTerms,
                                                      QueryRelation lRel,
                                                      const std::vector<BuiltQueryAssertion::Term>& rTerms,
                                                      QueryRelation rRel);
    // The order of `compareQueryAssertions` on normalised parts.
    static bool before(const Parts& l, const Parts& r);
    // The variables named.
    QueryAssertion<std::string> name(Parts&& a) const;
    QueryAssertion<std::string> name(const Parts& a) const;
    // The name of one variable.
    const std::string& nameOf(NetworkIOElementVariable v) const;
    // The context that its developer errors name variables from, for a finisher kept for another
    // context with the same variables.
    void rebind(const GlobalCtx& ctx) { ctx_ = &ctx; }

private:
    std::size_t positionOf(NetworkIOElementVariable v) const;

    const GlobalCtx* ctx_;
    // Sorted: a variable's position is its first place among the inputs, then among the outputs
    // after all the inputs.
    std::vector<NetworkIOElementVariable> inputs_, outputs_;
    // Sorted by variable, one name each.
    std::vector<std::pair<NetworkIOElementVariable, std::string>> names_;
    // Each variable's position and the index of its name, by level from the lowest variable listed
    // (`none` where there is none). Element variables take consecutive levels, so the table is about
    // as long as the lists; when it would not be, it is left empty and the lists are searched.
    static constexpr std::uint32_t none = UINT32_MAX;
    struct Slot {
        std::uint32_t position = none;
        std::uint32_t name = none;
    };
    std::int64_t lowest_ = 0;
    std::vector<Slot> byLevel_;
    const Slot* slotOf(NetworkIOElementVariable v) const;
};

// Orders each assertion's terms (larger magnitude first, then inputs before outputs, each by
// ascending variable), negates an assertion whose coefficients are all negative, sorts the
// assertions stably and names their variables. A variable without a position is the developer error
// "Missing network variable ..."; one without a name "Malformed network variable substitution. ...".
NonEmpty<QueryAssertion<std::string>> finishQueryAssertions(const GlobalCtx& ctx,
                                                            const std::vector<BuiltQueryAssertion>& built,
                                                            const IndexingState& state, const VariableStore& store);

// The bounds checks of one query's network inputs: records `AllConstantNetworkInputVars` (Marabou
// only) and `UnboundedNetworkInputVariables` as warnings.
void checkNetworkVariableBounds(Logger& logger, const GlobalCtx& ctx, const MetaNetworkApplications& meta,
                                const std::vector<BuiltQueryAssertion>& built, const QueryAddress& address,
                                QueryFormatID format);
void checkNetworkVariableBounds(Logger& logger, const GlobalCtx& ctx, const MetaNetworkApplications& meta,
                                const std::vector<const BuiltQueryAssertion*>& built, const QueryAddress& address,
                                QueryFormatID format);

// The pieces of the bounds checks, for queries that share their applications: every network input
// element unconstrained, in ascending variable order; the slot of the variable a single-term
// assertion bounds (-1 for none); and the warnings for the combined statuses.
using NetworkInputStatus = std::pair<NetworkIOElementVariable, VariableConstraintStatus>;
std::vector<NetworkInputStatus> initialNetworkInputStatuses(const GlobalCtx& ctx, const MetaNetworkApplications& meta);
std::ptrdiff_t networkInputStatusSlot(const std::vector<NetworkInputStatus>& statuses, const BuiltQueryAssertion& a);
void reportNetworkInputStatuses(Logger& logger, const GlobalCtx& ctx, const std::vector<NetworkInputStatus>& statuses,
                                const QueryAddress& address, QueryFormatID format);

}  // namespace quorlan
