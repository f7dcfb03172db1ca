#include "Data/Builtin/Loss/Primitives.hpp"

#include <cstdint>

#include "Data/Builtin/Loss/Instances.hpp"

namespace quorlan {

namespace {
using B = LossBuiltin;
using V = Value<B>;
}  // namespace

const std::vector<TensorLiteralAccessor<B>>& HasPrimitivesTraits<B>::tensorLiterals() {
  static const std::vector<TensorLiteralAccessor<B>> kinds{
      TensorLiteralAccessor<B>::Wrapper<std::int64_t>(
          [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<V>()),
      TensorLiteralAccessor<B>::Wrapper<mpq_class>([](const mpq_class& a, const mpq_class& b) { return a == b; },
                                                  accessRatTensorLiteral<V>()),
  };
  return kinds;
}

const std::vector<TensorOp1Entry<B>>& HasPrimitivesTraits<B>::tensorOp1s() {
  static const std::vector<TensorOp1Entry<B>> ops{{accessNegRatTensor<V>(), evalNegRatTensor<B>}};
  return ops;
}

const std::vector<TensorOp2Entry<B>>& HasPrimitivesTraits<B>::tensorOp2s() {
  static const std::vector<TensorOp2Entry<B>> ops{
      {accessAddRatTensor<V>(), evalAddRatTensor<B>}, {accessMulRatTensor<V>(), evalMulRatTensor<B>},
      {accessSubRatTensor<V>(), evalSubRatTensor<B>}, {accessDivRatTensor<V>(), evalDivRatTensor<B>},
      {accessMinRatTensor<V>(), evalMinRatTensor<B>}, {accessMaxRatTensor<V>(), evalMaxRatTensor<B>},
  };
  return ops;
}

}  // namespace quorlan
