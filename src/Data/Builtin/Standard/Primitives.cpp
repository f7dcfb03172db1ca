/*
 * Connects the generic tensor rules to the standard builtins through three tables: literal kinds,
 * unary operations and binary operations. A literal kind bundles an element equality, an accessor
 * and a peek/make pair, where peek reads the tensor out of a value and make wraps a tensor back
 * into one. An operation entry sets the builtin's accessor beside the function that evaluates it.
 */
#include "Data/Builtin/Standard/Primitives.hpp"

#include <cstdint>

#include <gmpxx.h>

#include "Data/Builtin/Interface/EvalTensor.hpp"
#include "Data/Code/Interface.hpp"

namespace quorlan {

namespace {
using V = Value<Builtin>;

// The result points at the tensor held by the literal, not at a copy, so it must not be kept
// longer than the value that holds the literal.
template <class Literal, class Elem>
const syntax::Tensor<Elem>* peekLiteral(const V& v) {
  const auto* app = v.asVBuiltin();
  // The null test has to come first because the spine is read through `app`.
  if (!app || !app->spine.empty()) return nullptr;
  // Two variants are opened in turn, the builtin's group and then the constructor. A natural
  // tensor literal peeked as a boolean one passes the first, fails the second and falls through to
  // null.
  if (const auto* c = std::get_if<syntax::BuiltinConstructor>(&app->builtin))
    if (const auto* l = std::get_if<Literal>(c)) return &l->value();
  return nullptr;
}

template <class Literal, class Elem>
V makeLiteral(syntax::Tensor<Elem> t) {
  // No arguments are given, which is the form `peekLiteral` accepts, so peeking the result with
  // the same `Literal` finds the tensor again.
  return V::VBuiltin(Builtin{syntax::BuiltinConstructor{Literal{std::move(t)}}});
}
}  // namespace

const syntax::Tensor<bool>* TensorLiteralPeek<Builtin, bool>::peek(const V& v) {
  return peekLiteral<syntax::BoolTensorLiteral, bool>(v);
}
V TensorLiteralPeek<Builtin, bool>::make(syntax::Tensor<bool> t) {
  return makeLiteral<syntax::BoolTensorLiteral>(std::move(t));
}
const syntax::Tensor<std::int64_t>* TensorLiteralPeek<Builtin, std::int64_t>::peek(const V& v) {
  return peekLiteral<syntax::NatTensorLiteral, std::int64_t>(v);
}
V TensorLiteralPeek<Builtin, std::int64_t>::make(syntax::Tensor<std::int64_t> t) {
  return makeLiteral<syntax::NatTensorLiteral>(std::move(t));
}
const syntax::Tensor<mpq_class>* TensorLiteralPeek<Builtin, mpq_class>::peek(const V& v) {
  return peekLiteral<syntax::RatTensorLiteral, mpq_class>(v);
}
V TensorLiteralPeek<Builtin, mpq_class>::make(syntax::Tensor<mpq_class> t) {
  return makeLiteral<syntax::RatTensorLiteral>(std::move(t));
}

const std::vector<TensorLiteralAccessor<Builtin>>& HasPrimitivesTraits<Builtin>::tensorLiterals() {
  // Rationals are compared by `mpq_class` equality, which GMP defines for canonical operands: an
  // uncanonicalised 2/4 does not equal 1/2.
  static const std::vector<TensorLiteralAccessor<Builtin>> kinds{
      TensorLiteralAccessor<Builtin>::Wrapper<bool>([](const bool& a, const bool& b) { return a == b; },
                                                   accessBoolTensorLiteral<V>(),
                                                   TensorLiteralPeek<Builtin, bool>::peek,
                                                   TensorLiteralPeek<Builtin, bool>::make),
      TensorLiteralAccessor<Builtin>::Wrapper<std::int64_t>(
          [](const std::int64_t& a, const std::int64_t& b) { return a == b; }, accessNatTensorLiteral<V>(),
          TensorLiteralPeek<Builtin, std::int64_t>::peek, TensorLiteralPeek<Builtin, std::int64_t>::make),
      TensorLiteralAccessor<Builtin>::Wrapper<mpq_class>([](const mpq_class& a, const mpq_class& b) { return a == b; },
                                                        accessRatTensorLiteral<V>(),
                                                        TensorLiteralPeek<Builtin, mpq_class>::peek,
                                                        TensorLiteralPeek<Builtin, mpq_class>::make),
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
  // The entries share one type, so the compiler would accept an accessor beside another
  // operation's rule; each pair has to be kept matching by hand.
  static const std::vector<TensorOp2Entry<Builtin>> ops{
      {accessAddRatTensor<V>(), evalAddRatTensor<Builtin>}, {accessMulRatTensor<V>(), evalMulRatTensor<Builtin>},
      {accessSubRatTensor<V>(), evalSubRatTensor<Builtin>}, {accessDivRatTensor<V>(), evalDivRatTensor<Builtin>},
      {accessMinRatTensor<V>(), evalMinRatTensor<Builtin>}, {accessMaxRatTensor<V>(), evalMaxRatTensor<Builtin>},
      {accessAndTensor<V>(), evalAnd<Builtin>},             {accessOrTensor<V>(), evalOr<Builtin>},
  };
  return ops;
}

}  // namespace quorlan
