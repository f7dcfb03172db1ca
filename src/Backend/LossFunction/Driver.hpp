#pragma once
// The pass "loss function compilation": a prepared program over the standard builtins becomes the
// loss program, one declaration over the loss vocabulary for each property, in input order. Every
// declaration is normalised and added to a growing declaration context, so that properties can
// use what comes before them; only properties are emitted.

#include <functional>
#include <string_view>

#include "Backend/LossFunction/JSON/Conversion.hpp"
#include "Backend/LossFunction/LossCompilation.hpp"
#include "Syntax/Decl.hpp"

namespace quorlan {

// "loss function compilation".
platform::Doc currentPass();

// Compile errors of normalisation and loss compilation end the pass.
LossProg convertToLossTensors(Logger& logger, const CompiledLogic& logic,
                              const syntax::GenericProg<Expr<Builtin>>& prog);

// The same pass, handing each property to `emit` as soon as it is compiled, before the next
// declaration is normalised, instead of collecting them.
void forEachLossProperty(Logger& logger, const CompiledLogic& logic, const syntax::GenericProg<Expr<Builtin>>& prog,
                         const std::function<void(LossDecl)>& emit);

// The JSON text of the loss program, the bytes of `lossProgramText(convertToJSONProg(logger,
// convertToLossTensors(logger, logic, prog)))`, with each property converted to JSON and written
// into the text before the next declaration is looked at, so that only one property's structures
// are alive at a time. The sink receives the text in chunks of about a megabyte, in order; the
// pass "conversion to JSON" is logged once per property.
void writeLossProgramJson(Logger& logger, const CompiledLogic& logic, const syntax::GenericProg<Expr<Builtin>>& prog,
                          const std::function<void(std::string_view)>& sink);

}  // namespace quorlan
