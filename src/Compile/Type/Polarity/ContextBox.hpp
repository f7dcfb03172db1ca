#pragma once
// The context of a polarity constraint boxed for an error that must not name the vocabulary
// (`QuantifiedIfCondition`).

#include <memory>

#include "Compile/Error.hpp"
#include "Compile/Type/Core.hpp"
#include "Data/Builtin/Polarity/Core.hpp"

namespace quorlan::typecheck {

std::shared_ptr<const ConstraintContextHolder> boxContext(const ConstraintContext<PolarityBuiltin>& context);

// The boxed context, when the box holds a polarity constraint's context.
const ConstraintContext<PolarityBuiltin>* polarityContextOf(const ConstraintContextHolder& box);

}  // namespace quorlan::typecheck
