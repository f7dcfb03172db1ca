#include "Verify/QueryFormat/Marabou.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "Data/QuantifiedVariable.hpp"
#include "Prelude/Logging/Class.hpp"
#include "Prelude/Number.hpp"
#include "Prelude/Warning.hpp"
#include "Syntax/Tensor.hpp"

namespace quorlan {

std::string compileMarabouVar(const QueryVariableInfo& info) {
    std::string out(1, info.inputOrOutput == InputOrOutput::Input ? 'x' : 'y');
    out += std::to_string(syntax::flattenIndices(info.parentVariableShape, info.parentVariableIndices));
    return out;
}

namespace {

// Appends the text of a number (negated when asked) as Marabou reads it, or refuses one it cannot
// read (appending nothing). The nearest double of -q is minus that of q (rounding to nearest is
// symmetric), so a negated number needs no negated copy.
void appendMarabouNumber(std::string& out, const mpq_class& number, bool readWithStod, const QueryAddress& address,
                         bool negate = false) {
    double d = nearestDouble(number);
    if (negate) d = -d;
    const bool subnormal = d != 0.0 && std::fabs(d) < std::numeric_limits<double>::min();
    if (std::isinf(d) || (readWithStod && subnormal)) {
        throw UnreadableQueryNumber(QueryFormatID::MarabouQueries, address, negate ? mpq_class(-number) : number);
    }
    appendFixedDoubleText(out, d);
}

}  // namespace

namespace {

template <class Terms, class Name>
bool writeMarabouLine(std::string& out, const QueryAddress& address, const Terms& terms, QueryRelation rel,
                      const mpq_class& rhs, Name&& name) {
    for (const auto& term : terms) {
        if (term.first == 0) detail::zeroCoefficientInQueryAssertion();
    }
    // The constant is rhs, negated, or divided by the one coefficient: only a division makes a new
    // number.
    std::optional<mpq_class> divided;
    bool negate = false;
    if (terms.size() == 1) {
        const mpq_class& c = terms.front().first;
        // c is not zero; the usual unit coefficients need no division.
        if (c == -1) negate = true;
        else if (c != 1) divided.emplace(rhs / c);
        if (c < 0) rel = flipQueryRel(rel);
        out += name(terms.front().second);
    } else {
        bool first = true;
        for (const auto& [c, v] : terms) {
            if (!first) out += ' ';
            first = false;
            if (c == 1) {
                out += '+';
            } else if (c == -1) {
                out += '-';
            } else {
                appendMarabouNumber(out, c, false, address);
            }
            out += name(v);
        }
    }
    switch (rel) {
        case QueryRelation::EqRel: out += " = "; break;
        case QueryRelation::LeRel:
        case QueryRelation::LtRel: out += " <= "; break;
        case QueryRelation::GeRel:
        case QueryRelation::GtRel: out += " >= "; break;
    }
    appendMarabouNumber(out, divided ? *divided : rhs, true, address, negate);
    return rel == QueryRelation::LtRel || rel == QueryRelation::GtRel;
}

}  // namespace

bool compileMarabouAssertion(std::string& out, const QueryAddress& address, const QueryAssertion<std::string>& assertion) {
    return writeMarabouLine(out, address, assertion.lhs(), assertion.rel(), assertion.rhs(),
                            [](const std::string& v) -> const std::string& { return v; });
}

bool compileMarabouAssertion(std::string& out, const QueryAddress& address,
                             const std::vector<std::pair<mpq_class, NetworkIOElementVariable>>& terms, QueryRelation rel,
                             const mpq_class& rhs, const std::function<const std::string&(NetworkIOElementVariable)>& name) {
    return writeMarabouLine(out, address, terms, rel, rhs, name);
}

void warnMarabouStrictAssertions(Logger& logger, const QueryAddress& address, std::size_t strict) {
    for (std::size_t i = 0; i < strict; ++i) {
        logger.logWarning(UnsoundStrictOrderConversion{QueryFormatID::MarabouQueries, address});
    }
}

std::string compileMarabouQuery(Logger& logger, const QueryAddress& address, const MetaNetwork&,
                                const std::vector<std::string>&, const QueryAssertions& assertions) {
    // Written to one text in order, so the cost is linear in its length. Warnings are raised only
    // once the whole text is written, so a refused number leaves none behind.
    std::string out;
    std::size_t strict = 0;
    bool first = true;
    for (const QueryAssertion<std::string>& a : assertions) {
        if (!first) out += '\n';
        first = false;
        if (compileMarabouAssertion(out, address, a)) ++strict;
    }
    warnMarabouStrictAssertions(logger, address, strict);
    return out;
}

const QueryFormat& marabouQueryFormat() {
    static const QueryFormat format{
        QueryFormatID::MarabouQueries,
        ExternalOutputFormat{pretty(QueryFormatID::MarabouQueries), std::nullopt, LineComment{platform::text("//")}, false},
        false,
        false,
        compileMarabouVar,
        compileMarabouQuery,
    };
    return format;
}

}  // namespace quorlan
