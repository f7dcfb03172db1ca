#pragma once
// Loss compilation: a normalised value over the standard builtins becomes a value over the loss
// vocabulary. Connectives, pointwise comparisons and boolean reductions become the compiled logic's
// tensor fields applied to the converted arguments; boolean literals become stacks of the logic's
// truthity and falsity elements; the boolean type becomes the rational type; an existential
// becomes a search and a universal the negated search of its negated body. Arithmetic, tensor and
// list structure carries over builtin for builtin; what the loss vocabulary lacks is reported as
// `UnsupportedLossOperation` (a compile error) or, for what should never reach it, as a developer
// error.
//
// Every debug line is logged at MaxDetail through `logDebugM`, so nothing is printed, nor any
// named context built, unless that level is chosen.

#include <map>
#include <utility>
#include <variant>

#include "Backend/LossFunction/Core.hpp"
#include "Backend/Prelude/Target.hpp"
#include "Compile/Context/Bound.hpp"
#include "Compile/Error.hpp"
#include "Data/Builtin/Loss/Core.hpp"
#include "Data/Code/Value.hpp"
#include "Data/FreeEnv.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

// A differentiable logic compiled to tensor operations over the loss vocabulary; complete (all
// thirteen fields) after logic compilation.
struct CompiledLogic {
  DifferentiableLogicID logic;
  std::map<TensorDifferentiableLogicField, Value<LossBuiltin>> fields;
};

// What every step of loss compilation reads: the declaration being converted and the logic.
struct LossEnv {
  DeclarationSite declaration;
  CompiledLogic logic;
};

// The context loss compilation runs in: logging, the declaration context (whose definitions unfold
// derived functions), the bound context of the binders above the current value (types dropped),
// and the loss-compilation environment.
struct LossContext {
  Logger& logger;
  FreeEnv<Builtin> freeEnv;
  BoundContext<std::monostate> bound;
  LossEnv env;
};

// The standard value as a loss value. Raises `UnsupportedLossOperation` and `DevError` (a missing
// tensor field) as compile errors, and developer errors for forms that never reach a loss program.
Value<LossBuiltin> convertValue(LossContext& ctx, const Value<Builtin>& v);

// The expression normalised in `env` (with the declaration context's definitions), then converted.
Value<LossBuiltin> convertExpr(LossContext& ctx, const BoundEnv<Builtin>& env, const Expr<Builtin>& e);

// Runs the computation with the loss-compilation environment of the declaration and the logic.
template <class Computation>
auto runMonadLogicT(const CompiledLogic& logic, const DeclarationSite& declaration, Computation&& computation) {
  return computation(LossEnv{declaration, logic});
}

// A loss value printed under the names of a bound context (read back at its depth, converted to
// the standard vocabulary).
platform::Doc prettyLossValue(const Value<LossBuiltin>& v, const NamedBoundCtx& names);

}  // namespace quorlan
