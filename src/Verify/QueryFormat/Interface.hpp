#pragma once
// What every query format supplies, and the values the rest of the system hands to a format: the
// linear assertions of a query and the description of one network input or output element.

#include <gmpxx.h>

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Data/Code/BooleanExpr.hpp"
#include "Platform/Doc.hpp"
#include "Prelude/IO.hpp"
#include "Prelude/Misc.hpp"
#include "Verify/Core.hpp"
#include "Verify/CoreRecords.hpp"
#include "Verify/QueryFormat/Core.hpp"

namespace quorlan {

class Logger;
struct UError;

namespace detail {
[[noreturn]] void emptyQueryAssertion(std::source_location location);
}

// One linear assertion lhs rel rhs: a non-empty sum of coefficient-variable terms related to a
// constant. Building one with no term is a developer error; each variable occurs at most once and
// no coefficient is 0 (the writers check the latter).
template <class V>
class QueryAssertion {
public:
    using Term = std::pair<mpq_class, V>;

    QueryAssertion(std::vector<Term> lhs, QueryRelation rel, mpq_class rhs,
                   std::source_location location = std::source_location::current())
        : lhs_(std::move(lhs)), rel_(rel), rhs_(std::move(rhs)) {
        if (lhs_.empty()) detail::emptyQueryAssertion(location);
    }
    // The same with the constant given as an expression (a negated constant, say), worked out
    // straight into the assertion: a rational made first and moved in would cost another.
    template <class T, class U>
    QueryAssertion(std::vector<Term> lhs, QueryRelation rel, const __gmp_expr<T, U>& rhs,
                   std::source_location location = std::source_location::current())
        : lhs_(std::move(lhs)), rel_(rel), rhs_(rhs) {
        if (lhs_.empty()) detail::emptyQueryAssertion(location);
    }

    const std::vector<Term>& lhs() const { return lhs_; }
    QueryRelation rel() const { return rel_; }
    const mpq_class& rhs() const { return rhs_; }

private:
    std::vector<Term> lhs_;
    QueryRelation rel_;
    mpq_class rhs_;
};

// The terms in the list layout, each "(coefficient, variable)" with the coefficient in the rational
// printing, then the relation, then the constant in the general floating form, with nothing
// between them: "[(1.0, x)]<=0.25".
platform::Doc prettyQueryAssertionParts(const std::vector<std::pair<mpq_class, platform::Doc>>& terms,
                                        QueryRelation rel, const mpq_class& rhs);
template <class V, class P>
platform::Doc prettyQueryAssertion(P&& printVariable, const QueryAssertion<V>& a) {
    std::vector<std::pair<mpq_class, platform::Doc>> terms;
    terms.reserve(a.lhs().size());
    for (const auto& [c, v] : a.lhs()) terms.emplace_back(c, printVariable(v));
    return prettyQueryAssertionParts(terms, a.rel(), a.rhs());
}

// One element of a network input or output tensor.
struct QueryVariableInfo {
    std::string networkName;
    std::int64_t numberOfNetworkApps = 0;
    std::int64_t networkAppIndex = 0;
    InputOrOutput inputOrOutput = InputOrOutput::Input;
    std::vector<std::int64_t> parentVariableShape;
    std::vector<std::int64_t> parentVariableIndices;
};

using QueryAssertions = NonEmpty<QueryAssertion<std::string>>;

// A query format. `compileQuery` takes the logger, the query's address, its meta-network, the names
// of its query variables in ascending order and its assertions over those names, and returns the
// body of the query file: no header, no final line break.
struct QueryFormat {
    QueryFormatID queryFormatID;
    ExternalOutputFormat queryOutputFormat;
    bool supportsStrictInequalities;
    bool supportsMultipleNetworks;
    std::string (*compileVariable)(const QueryVariableInfo& info);
    std::string (*compileQuery)(Logger& logger, const QueryAddress& address, const MetaNetwork& metaNetwork,
                                const std::vector<std::string>& queryVariableNames, const QueryAssertions& assertions);
};

// A number of a query that the verifier cannot read as a double: its nearest double is infinite,
// or, for a number the verifier reads with `std::stod`, subnormal. It is the user's error, not an
// internal fault: the text names the query and the exact number, and suggests a fix.
class UnreadableQueryNumber : public std::runtime_error {
public:
    UnreadableQueryNumber(QueryFormatID format, const QueryAddress& address, const mpq_class& number);

    // "Query <n> of property '<address>' cannot be written in the <format name>: the verifier cannot
    // read the number <r> as a double-precision number."
    const platform::Doc& problem() const { return problem_; }
    // "Use a number within the range of double-precision floating point."
    const platform::Doc& fix() const { return fix_; }
    // The top-level user error with that problem and fix.
    UError userError() const;

private:
    platform::Doc problem_;
    platform::Doc fix_;
};

namespace detail {
// The developer error "Query assertion has a term with coefficient 0", through the compile-error
// channel.
[[noreturn]] void zeroCoefficientInQueryAssertion();
}  // namespace detail

}  // namespace quorlan
