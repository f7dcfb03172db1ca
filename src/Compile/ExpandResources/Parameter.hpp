#pragma once

// Turning the value text given on the command line for a parameter into a literal of the
// parameter's declared type.

#include <map>
#include <string>

#include "Compile/ExpandResources/Core.hpp"

namespace quorlan {

// The declared type (a boolean or rational scalar, a natural number, or an index of constant size)
// is checked first, so an unsupported type is reported even when no value was given; then the value
// text supplied under the declaration's name is read and checked against the type.
Value<Builtin> parseParameterValue(const ResourceExpansionState& state,
                                   const std::map<std::string, std::string>& parameters, const DeclarationSite& site,
                                   const GluedExpr<Builtin>& type);

}  // namespace quorlan
