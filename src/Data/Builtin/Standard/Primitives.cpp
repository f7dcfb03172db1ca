#include "Data/Builtin/Standard/Primitives.hpp"

#include <cstdint>

#include <gmpxx.h>

#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan {

namespace {
using V = Value<Builtin>;
}  // namespace

const std::vector<TensorLiteralAccessor<Builtin>>& HasPrimitivesTraits<Builtin>::tensorLiterals() {
  static const std::vector<TensorLiteralAccessor<Builtin>> kinds{
      TensorLiteralAccessor<Builtin>::Wrapper<bool>([](const bool& a, const bool& b) { return a == b; },
                                                   accessBoolTensorLiteral<V>()),
      TensorLiteralAccessor<Builtin>::Wrapper<std::int64_t>(
          [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<V>()),
      TensorLiteralAccessor<Builtin>::Wrapper<mpq_class>([](const mpq_class& a, const mpq_class& b) { return a == b; },
                                                        accessRatTensorLiteral<V>()),
  };
  return kinds;
}

const std::vector<TensorOp1Entry<Builtin>>& HasPrimitivesTraits<Builtin>::tensorOp1s() {
  static const std::vector<TensorOp1Entry<Builtin>> ops{
      {accessNegRatTensor<V>(), evalNegRatTensor<Builtin>},
      {accessNotTensor<V>(), evalNot<Builtin>},
  };
  return ops;
}

const std::vector<TensorOp2Entry<Builtin>>& HasPrimitivesTraits<Builtin>::tensorOp2s() {
  static const std::vector<TensorOp2Entry<Builtin>> ops{
      {accessAddRatTensor<V>(), evalAddRatTensor<Builtin>}, {accessMulRatTensor<V>(), evalMulRatTensor<Builtin>},
      {accessSubRatTensor<V>(), evalSubRatTensor<Builtin>}, {accessDivRatTensor<V>(), evalDivRatTensor<Builtin>},
      {accessMinRatTensor<V>(), evalMinRatTensor<Builtin>}, {accessMaxRatTensor<V>(), evalMaxRatTensor<Builtin>},
      {accessAndTensor<V>(), evalAnd<Builtin>},             {accessOrTensor<V>(), evalOr<Builtin>},
  };
  return ops;
}

}  // namespace quorlan
