#pragma once
// The query format of the Marabou verifier: one linear constraint per line over the network's
// inputs x0, x1, ... and outputs y0, y1, ..., numbered by their flattened positions.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Data/QuantifiedVariable.hpp"
#include "Verify/QueryFormat/Interface.hpp"

namespace quorlan {

const QueryFormat& marabouQueryFormat();

// "x" for an input element, "y" for an output element, then its flattened position.
std::string compileMarabouVar(const QueryVariableInfo& info);

// Appends the line of one assertion, as `compileMarabouQuery` writes it, without a line break; true
// when its relation is strict and was written as the non-strict one (the caller then warns).
bool compileMarabouAssertion(std::string& out, const QueryAddress& address, const QueryAssertion<std::string>& assertion);
// The same line from an assertion's terms, relation and constant, each variable's text given by
// `name`, for callers that hold assertions over other variables.
bool compileMarabouAssertion(std::string& out, const QueryAddress& address,
                             const std::vector<std::pair<mpq_class, NetworkIOElementVariable>>& terms, QueryRelation rel,
                             const mpq_class& rhs, const std::function<const std::string&(NetworkIOElementVariable)>& name);
// The `UnsoundStrictOrderConversion` warnings of a query with `strict` strict assertions.
void warnMarabouStrictAssertions(Logger& logger, const QueryAddress& address, std::size_t strict);

// One line per assertion. A single term is normalised to the bare variable, dividing the constant
// exactly by its coefficient (and flipping the relation for a negative one). Marabou has no strict
// relations: a strict one is written as the non-strict one, with one `UnsoundStrictOrderConversion`
// warning per assertion. A number Marabou cannot read (an infinite nearest double, or a subnormal
// constant, which its `std::stod` refuses) raises `UnreadableQueryNumber`; a zero coefficient is a
// developer error. The meta-network and the variable names are not read.
std::string compileMarabouQuery(Logger& logger, const QueryAddress& address, const MetaNetwork& metaNetwork,
                                const std::vector<std::string>& queryVariableNames, const QueryAssertions& assertions);

}  // namespace quorlan
