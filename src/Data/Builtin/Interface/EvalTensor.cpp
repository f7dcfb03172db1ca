/*
 * Instantiates for `Builtin` the tensor rule templates the header declares extern.
 */
#include "Data/Builtin/Interface/EvalTensor.hpp"

#include "Data/Builtin/Interface/EvalTensorImpl.hpp"

namespace quorlan {

QUORLAN_EVAL_TENSOR_DECLARE(, Builtin)

}  // namespace quorlan
