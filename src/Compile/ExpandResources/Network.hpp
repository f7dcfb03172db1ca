#pragma once

// Checking the declared type of a network: a function from a tensor of rationals with constant
// dimensions to another such tensor. The network file itself is neither opened nor checked here.

#include <map>
#include <string>

#include "Data/FreeEnv.hpp"
#include "Compile/ExpandResources/Core.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// The path supplied under the declaration's name (looked up first, so a network without one is
// reported as not provided whatever its type) and the network's shape. A size given by an
// inferable parameter takes the value a dataset read earlier fixed for it. `freeEnv` holds the
// declarations before the network, for evaluating the output type.
NetworkContextInfo checkNetwork(Logger& logger, const FreeEnv<Builtin>& freeEnv, const ResourceExpansionState& state,
                                const std::map<std::string, std::string>& networks, const DeclarationSite& site,
                                const GluedExpr<Builtin>& type);

}  // namespace quorlan
