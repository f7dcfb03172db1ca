#pragma once
// Logic compilation: a differentiable logic's translation (one closed standard expression per
// scalar field, on single rationals) becomes the thirteen tensor fields over the loss vocabulary,
// each working on rational tensors of any dimensions. Fields are compiled in enumeration order, so
// a translation that cannot supply one fails there whatever the specification uses.
//
// Failures end the compilation, no partial logic is returned: a missing scalar field, a deferred
// entry of the translation, an element that is not a scalar rational literal and a field of the
// wrong arity are developer errors; a body that cannot be lifted is the compile error
// `UnableToLiftLogicFieldToTensors`.

#include "Backend/LossFunction/Logics.hpp"
#include "Backend/LossFunction/LossCompilation.hpp"
#include "Prelude/Logging/Class.hpp"

namespace quorlan {

CompiledLogic compileLogic(Logger& logger, DifferentiableLogicID logic, const LogicTranslation& translation);

}  // namespace quorlan
