/*
 * Builds the text of one query in the VNN-LIB format: the declarations of the networks, then the
 * assertions over their tensors. compileVNNLibQuery drives it, taking the declarations from
 * compileNetworks and adding one appendAssertion line per assertion. The variable names inside the
 * assertions are plain strings that compileVNNLibVar produces separately, so both paths build
 * tensor names through compileNetworkVariableName and must agree on when an index is added.
 * Numbers go through one helper that rounds to the nearest double and may throw, which abandons
 * the whole query.
 */
#include "Verify/QueryFormat/VNNLib.hpp"

#include <cmath>

#include "Prelude/Number.hpp"

namespace quorlan {

namespace {

// Lists are written on one line whatever their length, so that no name or declaration is broken.
std::string listText(const std::vector<std::int64_t>& items) {
    // An empty list gives "[]", which serves both a tensor without dimensions and the element of
    // such a tensor.
    std::string out(1, '[');
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(items[i]);
    }
    out += ']';
    return out;
}

std::string declaration(const char* keyword, const std::string& tensorName, const std::vector<std::int64_t>& dimensions) {
    std::string out(1, '(');
    out += keyword;
    out += ' ';
    out += tensorName;
    out += " Real ";
    out += listText(dimensions);
    out += ')';
    return out;
}

// The text of a number, or the refusal of one whose nearest double is infinite: VNN-LIB has no
// token for it.
std::string vnnlibNumber(const mpq_class& number, const QueryAddress& address) {
    // The rational is rounded here, so 1/3 is written as its nearest double and not exactly. Only
    // infinity is refused; subnormal values pass.
    const double d = nearestDouble(number);
    if (std::isinf(d)) throw UnreadableQueryNumber(QueryFormatID::VNNLibQueries, address, number);
    return fixedDoubleText(d);
}

// Needs at least one term, because the first is read unconditionally. For 2x - y + 3z <= 5 the
// nesting comes out as (assert (<= (+ (- (* 2 x) y) (* 3 z)) 5)), with the digits as
// fixedDoubleText gives them. If a number is refused midway, out keeps the part already written.
void appendAssertion(std::string& out, const QueryAddress& address, const QueryAssertion<std::string>& assertion) {
    const auto& terms = assertion.lhs();
    // Checked before anything is appended: the sign tests below have no case for zero and would
    // write it as a subtraction.
    for (const auto& term : terms) {
        if (term.first == 0) detail::zeroCoefficientInQueryAssertion();
    }
    out += "(assert (";
    out += compileRel(assertion.rel());
    out += " (";
    // The operators of terms n down to 2 open the nesting; then the first term; then each later
    // term closes one level.
    for (std::size_t i = terms.size(); i-- > 1;) {
        // The sign of a later term is spent here as the operator, so only its magnitude is written
        // further down. With three terms i takes 2, then 1; with one term the loop does nothing.
        out += sgn(terms[i].first) > 0 ? '+' : '-';
        out += " (";
    }
    const auto& [c0, v0] = terms.front();
    // A parenthesis is already open at this point, so even a bare variable needs an operator: x
    // becomes (+ x).
    if (c0 == 1) {
        out += "+ ";
        out += v0;
    } else if (c0 == -1) {
        out += "- ";
        out += v0;
    } else if (c0 > 0) {
        out += "* ";
        out += vnnlibNumber(c0, address);
        out += ' ';
        out += v0;
    } else {
        out += "- (* ";
        out += vnnlibNumber(-c0, address);
        out += ' ';
        out += v0;
        out += ')';
    }
    for (std::size_t i = 1; i < terms.size(); ++i) {
        const auto& [c, v] = terms[i];
        out += ") ";
        if (c == 1 || c == -1) {
            out += v;
        } else {
            out += "(* ";
            // mpq_class(-c) gives both branches one type, since GMP's unary minus yields an
            // expression object and not a number.
            out += vnnlibNumber(c > 0 ? c : mpq_class(-c), address);
            out += ' ';
            out += v;
            out += ')';
        }
    }
    out += ") ";
    out += vnnlibNumber(assertion.rhs(), address);
    out += "))";
}

}  // namespace

std::string compileNetworkName(const std::string& name, std::optional<std::int64_t> index) {
    if (!index) return name;
    std::string out = name;
    out += '_';
    out += std::to_string(*index);
    return out;
}

std::string compileNetworkVariableName(const std::string& name, std::optional<std::int64_t> index, InputOrOutput side) {
    std::string out = compileNetworkName(name, index);
    out += side == InputOrOutput::Input ? "_X" : "_Y";
    return out;
}

std::pair<std::string, std::vector<std::int64_t>> networkTensor(const MetaNetworkEntry& entry, InputOrOutput side,
                                                                std::optional<std::int64_t> index) {
    const NetworkType& type = entry.metaNetworkEntryInfo.networkType;
    return {compileNetworkVariableName(entry.metaNetworkEntryName, index, side),
            side == InputOrOutput::Input ? type.inputTensor.dimensions : type.outputTensor.dimensions};
}

std::string compileNetworkInput(const std::string& tensorName, const std::vector<std::int64_t>& dimensions) {
    return declaration("declare-input", tensorName, dimensions);
}

std::string compileNetworkOutput(const std::string& tensorName, const std::vector<std::int64_t>& dimensions) {
    return declaration("declare-output", tensorName, dimensions);
}

std::string compileNetworkEntry(const MetaNetworkEntry& entry, std::optional<std::int64_t> index) {
    const auto [inputName, inputDims] = networkTensor(entry, InputOrOutput::Input, index);
    const auto [outputName, outputDims] = networkTensor(entry, InputOrOutput::Output, index);
    std::string out = "(declare-network ";
    out += compileNetworkName(entry.metaNetworkEntryName, index);
    out += "\n  ";
    out += compileNetworkInput(inputName, inputDims);
    out += "\n  ";
    out += compileNetworkOutput(outputName, outputDims);
    out += ')';
    return out;
}

std::string compileNetworks(const MetaNetwork& metaNetwork) {
    std::string out;
    // Positions count from 0, so two applications of f become f_0 and f_1.
    const bool indexed = metaNetwork.size() != 1;
    for (std::size_t i = 0; i < metaNetwork.size(); ++i) {
        if (i > 0) out += '\n';
        out += compileNetworkEntry(metaNetwork[i], indexed ? std::optional<std::int64_t>(static_cast<std::int64_t>(i))
                                                           : std::nullopt);
    }
    return out;
}

std::string compileRel(QueryRelation relation) {
    switch (relation) {
        case QueryRelation::EqRel: return "==";
        case QueryRelation::LeRel: return "<=";
        case QueryRelation::LtRel: return "<";
        case QueryRelation::GeRel: return ">=";
        case QueryRelation::GtRel: return ">";
    }
    // Reached only by a value outside the enumerators.
    return "";
}

std::string compileVNNLibVar(const QueryVariableInfo& info) {
    std::optional<std::int64_t> index;
    // This must mirror compileNetworks: an assertion refers to a declared tensor only if
    // numberOfNetworkApps equals the meta-network's size and networkAppIndex is the entry's
    // position in it.
    if (info.numberOfNetworkApps != 1) index = info.networkAppIndex;
    std::string out = compileNetworkVariableName(info.networkName, index, info.inputOrOutput);
    out += listText(info.parentVariableIndices);
    return out;
}

std::string compileVNNLibQuery(Logger&, const QueryAddress& address, const MetaNetwork& metaNetwork,
                               const std::vector<std::string>&, const QueryAssertions& assertions) {
    std::string out = compileNetworks(metaNetwork);
    for (const QueryAssertion<std::string>& a : assertions) {
        // The break precedes each assertion, so the text ends without one.
        out += '\n';
        appendAssertion(out, address, a);
    }
    return out;
}

const QueryFormat& vnnlibQueryFormat() {
    // Built on the first call; every caller gets a reference to the same object.
    static const QueryFormat format{
        QueryFormatID::VNNLibQueries,
        ExternalOutputFormat{pretty(QueryFormatID::VNNLibQueries), std::nullopt, LineComment{platform::text(";")}, true},
        true,
        true,
        compileVNNLibVar,
        compileVNNLibQuery,
    };
    return format;
}

}  // namespace quorlan
