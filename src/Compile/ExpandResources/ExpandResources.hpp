#pragma once

// Connecting a type-checked program's resource declarations to the resources given on the command
// line, before queries are compiled: networks are checked and recorded, datasets read, parameter
// values parsed, inferable parameters given the values dataset dimensions fix for them, unused
// resources reported, and the integrity records of every resource made.

#include "Compile/Context/Free.hpp"
#include "Compile/ExpandResources/Core.hpp"
#include "Compile/Scope.hpp"
#include "Resource.hpp"

namespace quorlan {

class StdIO;

struct ExpandedResources {
    // The declarations without the network, dataset and parameter ones, in program order.
    CoreProg program;
    NetworkContext networkContext;
    // A definition for every dataset, parameter (inferable ones included) and network declaration.
    FreeCtx<Builtin> declarationContext;
    ResourcesIntegrityInfo integrityInfo;
};

// The program holds the standard library's declarations before the user's, each after the
// declarations it refers to. The first failure raises its CompileError and nothing else runs; the
// integrity records (which hash every supplied file, used or not) are made only after success.
ExpandedResources expandResources(Logger& logger, StdIO& io, const Resources& resources, const CoreProg& program);

}  // namespace quorlan
