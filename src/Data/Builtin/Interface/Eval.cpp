/*
 * Emits the evaluation rules for `Builtin`; the empty macro argument makes them definitions.
 */
#include "Data/Builtin/Interface/Eval.hpp"

#include "Data/Builtin/Interface/EvalImpl.hpp"

namespace quorlan {

QUORLAN_EVAL_DECLARE(, Builtin)

}  // namespace quorlan
