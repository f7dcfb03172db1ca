#pragma once
// The pass "loss function compilation": a prepared program over the standard builtins becomes the
// loss program, one declaration over the loss vocabulary for each property, in input order. Every
// declaration is normalised and added to a growing declaration context, so that properties can
// use what comes before them; only properties are emitted.

#include "Backend/LossFunction/JSON/Conversion.hpp"
#include "Backend/LossFunction/LossCompilation.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// "loss function compilation".
platform::Doc currentPass();

// Compile errors of normalisation and loss compilation end the pass.
LossProg convertToLossTensors(Logger& logger, const CompiledLogic& logic,
                              const syntax::GenericProg<Expr<Builtin>>& prog);

}  // namespace quorlan
