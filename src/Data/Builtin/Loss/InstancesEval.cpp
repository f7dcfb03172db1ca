// The loss vocabulary's evaluation rules and normaliser.

#include "Data/Builtin/Loss/Instances.hpp"

#include "Compile/Normalise/NBEImpl.hpp"
#include "Compile/Normalise/ReusableEvaluatorImpl.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Builtin/Interface/EvalTensorImpl.hpp"

namespace quorlan {

QUORLAN_LOSS_EVAL_DECLARE(, LossBuiltin)
QUORLAN_NBE_DECLARE(, LossBuiltin)
QUORLAN_REUSABLE_EVALUATOR_DECLARE(, LossBuiltin)

}  // namespace quorlan
