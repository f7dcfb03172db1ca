// The loss vocabulary's evaluation rules and normaliser.

#include "Data/Builtin/Loss/Instances.hpp"

#include "Compile/Normalise/NBEImpl.hpp"
#include "Data/Builtin/Interface/EvalImpl.hpp"
#include "Data/Builtin/Interface/EvalTensorImpl.hpp"

namespace quorlan {

QUORLAN_LOSS_EVAL_DECLARE(, LossBuiltin)
QUORLAN_NBE_DECLARE(, LossBuiltin)

}  // namespace quorlan
