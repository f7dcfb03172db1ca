/*
 * Supplies the tables through which the generic tensor rules work on loss values: the literal
 * kinds and the pointwise operations, each with its accessor. A literal kind also carries a peek
 * and a make function, so a rule can look at a tensor where it lies and wrap its result again.
 * Each table is a function-local static, built on the first call and returned by reference from
 * then on.
 */
#include "Data/Builtin/Loss/Primitives.hpp"

#include <cstdint>

#include "Data/Builtin/Loss/Instances.hpp"

namespace quorlan {

namespace {
using B = LossBuiltin;
using V = Value<B>;

// Returns a pointer to the tensor inside v, not a copy, so it must not outlive v. The result is
// null when v is not a builtin, when the builtin has arguments in its spine, or when it is another
// constructor; a natural literal peeked as a rational one gives null.
template <class Literal, class Elem>
const syntax::Tensor<Elem>* peekLiteral(const V& v) {
  const auto* app = v.asVBuiltin();
  if (!app || !app->spine.empty()) return nullptr;
  if (const auto* c = app->builtin.constructor())
    if (const auto* l = std::get_if<Literal>(c)) return &l->value();
  return nullptr;
}
}  // namespace

const syntax::Tensor<std::int64_t>* TensorLiteralPeek<B, std::int64_t>::peek(const V& v) {
  return peekLiteral<loss::NatTensorLiteral, std::int64_t>(v);
}
// The tensor is taken by value and moved inwards, so a caller that gives up its own tensor pays
// for no copy of the elements.
V TensorLiteralPeek<B, std::int64_t>::make(syntax::Tensor<std::int64_t> t) {
  return V::VBuiltin(LossBuiltin(LossBuiltinConstructor{loss::NatTensorLiteral{std::move(t)}}));
}
const syntax::Tensor<mpq_class>* TensorLiteralPeek<B, mpq_class>::peek(const V& v) {
  return peekLiteral<loss::RatTensorLiteral, mpq_class>(v);
}
V TensorLiteralPeek<B, mpq_class>::make(syntax::Tensor<mpq_class> t) {
  return V::VBuiltin(LossBuiltin(LossBuiltinConstructor{loss::RatTensorLiteral{std::move(t)}}));
}

const std::vector<TensorLiteralAccessor<B>>& HasPrimitivesTraits<B>::tensorLiterals() {
  // GMP equality on mpq_class assumes canonical fractions: 2/4 left unreduced would not equal 1/2.
  static const std::vector<TensorLiteralAccessor<B>> kinds{
      TensorLiteralAccessor<B>::Wrapper<std::int64_t>(
          [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<V>(),
          TensorLiteralPeek<B, std::int64_t>::peek, TensorLiteralPeek<B, std::int64_t>::make),
      TensorLiteralAccessor<B>::Wrapper<mpq_class>([](const mpq_class& a, const mpq_class& b) { return a == b; },
                                                  accessRatTensorLiteral<V>(), TensorLiteralPeek<B, mpq_class>::peek,
                                                  TensorLiteralPeek<B, mpq_class>::make),
  };
  return kinds;
}

const std::vector<TensorOp1Entry<B>>& HasPrimitivesTraits<B>::tensorOp1s() {
  static const std::vector<TensorOp1Entry<B>> ops{{accessNegRatTensor<V>(), evalNegRatTensor<B>}};
  return ops;
}

const std::vector<TensorOp2Entry<B>>& HasPrimitivesTraits<B>::tensorOp2s() {
  // Each accessor is paired with the same rule that functionScheme uses for that operation, so the
  // two places must change together.
  static const std::vector<TensorOp2Entry<B>> ops{
      {accessAddRatTensor<V>(), evalAddRatTensor<B>}, {accessMulRatTensor<V>(), evalMulRatTensor<B>},
      {accessSubRatTensor<V>(), evalSubRatTensor<B>}, {accessDivRatTensor<V>(), evalDivRatTensor<B>},
      {accessMinRatTensor<V>(), evalMinRatTensor<B>}, {accessMaxRatTensor<V>(), evalMaxRatTensor<B>},
  };
  return ops;
}

}  // namespace quorlan
